#pragma once
// Text operations every adapter uses to cut values out of page texts.
// Positions count UTF-16 units; searches are exact and case-sensitive.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

enum GetBetweenFlags : unsigned {
    GB_CONSUME = 1, // the caller's text keeps only what follows the start marker
    GB_TOEND = 2,   // no end marker: the value is everything after the start marker
};

// Text between the first `start` and the next `end`; see GB_* flags.
QString GetBetween(QString& text, const QString& start, const QString& end, unsigned flags = 0);
// Drops everything before `marker` (and the marker too when dropMarker); returns its position or -1.
qsizetype SkipPast(const QString& marker, bool dropMarker, QString& text);
// Shortens `text` to what stands before `marker`; returns its position or -1.
qsizetype CutAt(const QString& marker, QString& text);
// What stands before `marker`, or an empty text when it does not occur.
QString LeftOf(const QString& text, const QString& marker);
// Cuts `text` at every separator; returns the number of separators (array holds n+1 pieces, or none).
qsizetype SplitToArray(QStringList& array, const QString& text, const QString& separator);
// Non-overlapping occurrences of `part` (0 for an empty part).
qsizetype CountOf(const QString& text, const QString& part);
// Replaces the seven entities the services use, in their fixed order.
void DecodeEntities(QString& text);
// Decodes "\uXXXX" escapes.
QString UnescapeUnicode(const QString& text);
// Removes every "<...>" tag text.
QString StripTags(const QString& text);
// The user's replacement rule: "a|b" -> "1|2" entry by entry, or whole text for whole text.
void ReplaceList(QString& text, const QString& from, const QString& to);
// Percent-decoding of a GBK-encoded text whose bytes are UTF-8.
QString UrlDecodeUtf8(const QString& text);
// Code page 936 bytes (no terminating NUL in the array).
QByteArray ToGbk(const QString& text);
// Bytes in code page 936 (GBK) or 65001 (UTF-8) to text; ends at the first NUL.
QString FromCodePage(const char* bytes, qsizetype count, int codePage);
inline QString FromCodePage(const QByteArray& bytes, int codePage) {
    return FromCodePage(bytes.constData(), bytes.size(), codePage);
}
// Cache-busting token "0.xxxxxxxxxxxxxxxx\n", reseeded from the clock each call.
QString MakeRandomToken();
// The g_tk value of a Qzone skey.
uint32_t QzoneGtk(const QString& skey);
