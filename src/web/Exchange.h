#pragma once
// One HTTP exchange: the options it is made with and the response value it gives.
// CURLSource::Request is a thin layer over RunExchange; nothing of one exchange stays set for
// the next.

#include "web/URLSource2.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

struct ExchangeOptions {
    QString url;
    QString headers;     // extra header lines, CR LF between lines
    QByteArray skipTo;   // drop the body up to and including this marker
    QByteArray stopAt;   // cut the body here and stop reading
    QString savePath;    // a picture: streamed to this file (see CURLSource::Request)
    uint32_t timeoutMs = 20000;
    uint32_t minKB = 0;
    uint32_t maxKB = 0;  // 0 = no upper limit
    QString namedBy;     // the page that named this address (empty: the user did)

    bool Picture() const { return !savePath.isEmpty() && skipTo.isEmpty() && stopAt.isEmpty(); }
};

struct WebResponse {
    bool ok = false;         // what Request returns: an answer that may be used
    long status = 0;         // of the final answer (0 when none arrived)
    QString rawHeaders;      // the final answer's header lines, CR LF after each
    QByteArray body;         // a text answer after the markers; empty for a picture
    bool gzip = false;       // Content-Encoding said gzip
    QByteArray contentType;  // as sent, without parameters, lower case
    qint64 retryAfterSeconds = 0; // what the answer's Retry-After asks, 0 when nothing
    bool fromProxy = false;  // the proxy answered itself (407, Proxy-Status, its own error header)
    bool addressRejected = false; // the address could not be read: no attempt will help
    QString finalUrl;        // after redirects
    RequestFailure failure;  // why it is not what was asked for (kind None when it is)
};

WebResponse RunExchange(const ExchangeOptions& options);

// Whether the calling thread's stop has been asked for (TransferStopScope).
bool StopRequestedOnThread();
