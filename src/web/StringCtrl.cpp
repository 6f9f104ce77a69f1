#include "web/StringCtrl.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringMatcher>

#include <cstring>
#include <ctime>

// GetBetween with GB_CONSUME is called once per item while an adapter walks a
// page, so shortening the caller's text must not copy what remains of it.
// QString::remove(0, n) on an unshared string only moves the begin pointer of
// its buffer forward (QArrayDataOps::erase at begin(), Qt 6), so the walk works
// on the caller's text itself: it is "the copy" of the Part and becomes the
// caller's text when consuming. A text that shares its buffer with other
// copies gets a buffer of its own on the first consuming call and is unshared
// from then on; the other copies never change.

namespace {

// Removes the first `count` units. An unshared text only moves its begin
// forward; a shared one gets its own buffer holding just the rest (detaching
// first would copy the dropped part too).
void DropFront(QString& text, qsizetype count)
{
    if (count <= 0)
        return;
    if (text.isDetached())
        text.remove(0, count);
    else
        text = QStringView(text).sliced(count).toString();
}

} // namespace

QString GetBetween(QString& text, const QString& start, const QString& end, unsigned flags)
{
    const qsizetype at = text.indexOf(start);
    if (at < 0)
        return {};
    const qsizetype from = at + start.size();
    const QStringView rest = QStringView(text).sliced(from);

    QString result;
    const qsizetype endAt = rest.indexOf(end);
    if (endAt >= 0)
        result = rest.first(endAt).toString();
    else if (flags & GB_TOEND)
        result = rest.toString();

    if (flags & GB_CONSUME)
        DropFront(text, from);
    return result;
}

qsizetype SkipPast(const QString& marker, bool dropMarker, QString& text)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return -1;
    DropFront(text, at + (dropMarker ? marker.size() : 0));
    return at;
}

qsizetype CutAt(const QString& marker, QString& text)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return -1;
    text.truncate(at);
    return at;
}

QString LeftOf(const QString& text, const QString& marker)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    return text.left(at);
}

qsizetype CountOf(const QString& text, const QString& part)
{
    if (part.isEmpty())
        return 0;
    const QStringMatcher matcher(part);
    qsizetype count = 0;
    for (qsizetype at = matcher.indexIn(text); at >= 0;
         at = matcher.indexIn(text, at + part.size()))
        ++count;
    return count;
}

qsizetype SplitToArray(QStringList& array, const QString& text, const QString& separator)
{
    array.clear();
    const qsizetype n = CountOf(text, separator);
    if (n == 0)
        return 0;

    array.reserve(n + 1);
    const QStringMatcher matcher(separator);
    const QStringView view(text);
    qsizetype pieceStart = 0;
    for (qsizetype at = matcher.indexIn(view, 0); at >= 0;
         at = matcher.indexIn(view, pieceStart)) {
        array.append(view.sliced(pieceStart, at - pieceStart).toString());
        pieceStart = at + separator.size();
    }
    array.append(view.sliced(pieceStart).toString());
    return n;
}

void DecodeEntities(QString& text)
{
    static const struct {
        QStringView entity;
        QChar replacement;
    } entities[] = {
        {u"&quot;", u'"'},   {u"&amp;", u'&'},  {u"&lt;", u'<'},     {u"&gt;", u'>'},
        {u"&nbsp;", u' '},   {u"&hellip;", QChar(0x2026)}, {u"&#39;", u'\''},
    };
    for (const auto& e : entities) {
        if (text.contains(e.entity))
            text.replace(e.entity.toString(), QString(e.replacement));
    }
}

namespace {

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString UnescapeUnicode(const QString& text)
{
    static const QString escape = QStringLiteral("\\u");
    QStringList pieces;
    if (SplitToArray(pieces, text, escape) == 0)
        return text;

    QString result;
    result.reserve(text.size());
    result += pieces.at(0);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (piece.size() < 4) {
            result += piece;
            continue;
        }
        // The four units are read as a hexadecimal number that ends at the
        // first unit which is not a hexadecimal digit (0 when the first is not).
        char16_t code = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            const int digit = HexDigit(piece.at(k));
            if (digit < 0)
                break;
            code = char16_t(code * 16 + digit);
        }
        result += QChar(code);
        result += QStringView(piece).sliced(4);
    }
    return result;
}

QString StripTags(const QString& text)
{
    static const QString open = QStringLiteral("<");
    static const QString close = QStringLiteral(">");
    QString result = text;
    QString work = text;
    for (;;) {
        const QString tag = GetBetween(work, open, close, GB_CONSUME);
        if (tag.isEmpty())
            break;
        result.remove(open + tag + close);
    }
    return result;
}

void ReplaceList(QString& text, const QString& from, const QString& to)
{
    if (from.count(u'|') == to.count(u'|')) {
        const QStringList fromEntries = from.split(u'|');
        const QStringList toEntries = to.split(u'|');
        for (qsizetype i = 0; i < fromEntries.size(); ++i) {
            if (!fromEntries.at(i).isEmpty())
                text.replace(fromEntries.at(i), toEntries.at(i));
        }
    } else if (!from.isEmpty()) {
        text.replace(from, to);
    }
}

QString UrlDecodeUtf8(const QString& text)
{
    const QByteArray encoded = ToGbk(text);
    QByteArray decoded;
    decoded.reserve(encoded.size());
    const qsizetype size = encoded.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = encoded.at(i);
        if (c != '%') {
            decoded.append(c);
            continue;
        }
        const int high = i + 1 < size ? HexDigit(QChar(uchar(encoded.at(i + 1)))) : -1;
        const int low = i + 2 < size ? HexDigit(QChar(uchar(encoded.at(i + 2)))) : -1;
        if (high < 0 || low < 0)
            break; // decoding stops at a "%" without two hexadecimal digits
        decoded.append(char(high * 16 + low));
        i += 2;
    }
    return FromCodePage(decoded, 65001);
}

namespace {

// Qt's ICU converters keep an incomplete sequence at the end of the input
// (a GBK lead byte, a lone high surrogate) as pending state and drop it in
// stateless mode. The conversions below therefore run statefully and finish
// with a NUL, which turns such a sequence into a replacement and is cut off
// again: the designed conversions end at the first NUL anyway.
constexpr char16_t kNulUnit[1] = {u'\0'};
constexpr char kNulByte[1] = {'\0'};

} // namespace

QByteArray ToGbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return {};
    // Characters without a GBK code become "?", as with the designed conversion.
    QByteArray bytes = encoder.encode(text);
    bytes += encoder.encode(QStringView(kNulUnit, 1));
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

QString FromCodePage(const char* bytes, qsizetype count, int codePage)
{
    if (!bytes)
        return {};
    if (count < 0)
        count = qsizetype(std::strlen(bytes)); // a NUL-terminated byte string
    if (count == 0)
        return {};
    // A byte-order mark stays in the text as U+FEFF, as the designed conversion keeps it.
    const QStringConverter::Flags flags = QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder;
    switch (codePage) {
    case 0:   // the system ANSI code page is GBK (design, section 3)
    case 936:
        decoder = QStringDecoder("GBK", flags);
        break;
    case 65001:
        decoder = QStringDecoder(QStringConverter::Utf8, flags);
        break;
    default:
        return {};
    }
    if (!decoder.isValid())
        return {};
    QString result = decoder.decode(QByteArrayView(bytes, count));
    result += decoder.decode(QByteArrayView(kNulByte, 1));
    const qsizetype nul = result.indexOf(QChar(u'\0'));
    if (nul >= 0)
        result.truncate(nul);
    return result;
}

QString MakeRandomToken()
{
    // The C runtime generator of the designed platform (seed, x * 214013 +
    // 2531011, bits 16..30), kept here so that the process-wide rand() state
    // is not touched: the same second gives the same token, as designed.
    uint32_t state = uint32_t(std::time(nullptr));
    state = state * 214013u + 2531011u;
    const int r = int((state >> 16) & 0x7fff);
    return QString::asprintf("%0.16f\n", r / 32767.0);
}

uint32_t QzoneGtk(const QString& skey)
{
    uint32_t hash = 5381;
    for (const QChar c : skey)
        hash = hash * 33u + c.unicode();
    return hash & 0x7fffffffu;
}
