#include "web/WebResponse.h"

#include "web/Inflater.h"
#include "web/Markers.h"
#include "web/StringCtrl.h"
#include "web/ThreadResults.h"

QString WebResponse::Text(unsigned flags) {
    QByteArray copy;
    if ((flags & TEXT_INFLATE) && gzip) {
        bool bomb = false;
        InflateBody(copy, body.constData(), body.size(), kTextAnswerCap, &bomb);
        if (bomb) {
            // No page is that large: a small answer that inflates beyond the cap is refused
            // whole, and named, rather than read in part.
            failure = RequestFailure{FailureKind::AboveMaximum, host,
                                     QStringLiteral("above the 32 MiB a page may have (inflated)"), status};
            ThreadResults::Note(failure);
            return QString();
        }
    } else {
        copy = body;
    }
    // Plain bodies met the markers while they were read; compressed ones meet them now.
    if (gzip) ApplyMarkers(copy, skipTo, stopAt, 0);
    // A NUL byte is no character of a page: it is dropped rather than ending the text (no GBK or
    // UTF-8 character holds a zero byte, so nothing around it changes).
    copy.removeIf([](char c) { return c == '\0'; });
    QString out = FromCodePage(copy, (flags & TEXT_UTF8) ? 65001 : 936);
    DecodeEntities(out);
    return out;
}
