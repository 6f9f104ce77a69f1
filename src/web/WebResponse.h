#pragma once
// The response value: what one Fetch gave back. Nothing of it stays behind in the client.

#include "web/RequestFailure.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

enum TextFlags : unsigned {
    TEXT_INFLATE = 1, // inflate the body when the answer was gzip-encoded
    TEXT_UTF8 = 2,    // decode as UTF-8 instead of GBK
};

struct WebResponse {
    bool ok = false;        // an answer that may be used (a text answer whatever its status; a
                            // picture saved under its name)
    long status = 0;        // of the final answer (0 when none arrived)
    QByteArray rawHeaders;  // the final answer's header lines as sent, CR LF after each
    QByteArray body;        // a text answer after the markers; empty for a picture
    bool gzip = false;      // Content-Encoding said gzip
    QByteArray contentType; // as sent, without parameters, lower case
    // What the answer's Retry-After asks for, as libcurl read it (seconds, or an HTTP date;
    // 0 for a date gone by); nothing when it sent none or one that is neither.
    std::optional<qint64> retryAfterSeconds;
    bool fromProxy = false;       // the proxy answered itself (407, Proxy-Status, its own error header)
    bool addressRejected = false; // the address could not be read: no attempt will help
    QString host;                 // of the address asked for
    QString finalUrl;             // after redirects
    RequestFailure failure;       // why it is not what was asked for (kind None when it is)
    // The request's markers: a gzip body meets them only once it is inflated (Text).
    QByteArray skipTo;
    QByteArray stopAt;
    // A saved answer (a picture, or a text with a save path): the bytes its file holds.
    quint64 savedBytes = 0;

    // The body as text (entities decoded); see TextFlags. A NUL byte does not end it. A body that
    // would inflate beyond the 32 MiB a page may have gives no text, and `failure` says so.
    QString Text(unsigned flags = TEXT_INFLATE);
};
