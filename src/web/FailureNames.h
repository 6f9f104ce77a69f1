#pragma once
// Failures named where they happen: whose they are (the server's, the proxy's, the
// certificate's), how long nothing came, and which address failed after a redirect.

#include "web/RequestFailure.h"

#include <QString>
#include <curl/curl.h>

// What is known of a transfer that ended without a usable answer.
struct TransferFacts {
    CURLcode code = CURLE_OK;
    QString host;         // the host first asked
    QString proxy;        // "host:port" of the proxy in use, empty without one
    QString redirectedTo; // the address that failed, when a redirect led there
    long connectCode = 0; // the proxy's answer to CONNECT
    long redirects = 0;   // followed before it ended
    long timeoutSeconds = 0;
    bool connected = false;    // a connection (to the server or the proxy) stood
    bool anyHeader = false;    // an answer had begun
    bool finalHeaders = false; // the final answer's headers were complete
};

// "timed out (no answer for 10 s)" before the headers, "timed out (no data for 10 s)" after.
QString StallReason(const TransferFacts& facts);
// The reason, followed by the address a redirect led to when there was one.
QString WithRedirect(const QString& reason, const TransferFacts& facts);
// Kind and reason of a transfer libcurl ended with an error.
RequestFailure NameTransferFailure(const TransferFacts& facts);
// An answer the proxy wrote itself: 407, or one with its error in Proxy-Status / X-Squid-Error.
QString ProxyAnswerReason(long status, const QString& proxyError, const QString& proxy);
