// The text utilities every adapter cuts its values with, on arbitrary page text and markers.
// Besides crashes and undefined behaviour it checks the promises the adapters build on.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "web/StringCtrl.h"

#include <QStringList>
#include <cstdlib>

namespace {} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> p = FuzzPieces(data, size, 4);
    // Pages come as GBK or UTF-8; both decoders see every input.
    const QString text = FromCodePage(p[0], 936);
    const QString utf8 = FromCodePage(p[0], 65001);
    const QString start = FromCodePage(p[1], 65001);
    const QString end = FromCodePage(p[2], 65001);
    const QString extra = FromCodePage(p[3], 936);
    Require(!text.contains(QChar(0)) && !utf8.contains(QChar(0)));

    for (unsigned flags = 0; flags < 4; ++flags) {
        QString walked = text;
        const QString value = GetBetween(walked, start, end, flags);
        Require(walked.size() <= text.size());
        Require(value.size() <= text.size());
        if (!(flags & 1)) Require(walked == text);
    }
    // A consuming walk always ends: every call shortens the text or finds nothing.
    QString walk = utf8;
    for (int guard = 0; guard <= utf8.size() + 1; ++guard) {
        const qsizetype before = walk.size();
        GetBetween(walk, start, end, 1);
        if (walk.size() == before) break;
        Require(walk.size() < before);
    }

    QString skipped = text;
    const qsizetype at = SkipPast(start, size & 1, skipped);
    Require(at < 0 ? skipped == text : text.mid(at).endsWith(skipped));
    QString cut = text;
    const qsizetype cutAt = CutAt(end, cut);
    Require(cutAt < 0 ? cut == text : cut.size() == cutAt);
    LeftOf(text, start);

    if (!start.isEmpty()) {
        QStringList pieces;
        const qsizetype n = SplitToArray(pieces, text, start);
        Require(n == CountOf(text, start));
        Require(n == 0 ? pieces.isEmpty() : pieces.size() == n + 1);
        if (n > 0) Require(pieces.join(start) == text);
    }

    QString decoded = text;
    DecodeEntities(decoded);
    Require(decoded.size() <= text.size());
    UnescapeUnicode(utf8);
    StripTags(text);
    QString replaced = text;
    ReplaceList(replaced, start, end);
    UrlDecodeUtf8(extra);
    ToGbk(utf8);
    QzoneGtk(extra);
    return 0;
}
