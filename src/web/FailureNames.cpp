#include "web/FailureNames.h"

namespace {

QString OfProxy(const QString& what, const QString& proxy) {
    // Both texts go in with one arg call, so a percent sign inside the first is not taken for a
    // placeholder.
    return QStringLiteral("%1 (%2)").arg(what, proxy);
}

} // namespace

QString StallReason(const TransferFacts& facts) {
    // With timeoutSeconds 20, an answer that stalls in its body gives "timed out (no data for 20
    // s)".
    if (facts.finalHeaders) return QStringLiteral("timed out (no data for %1 s)").arg(facts.timeoutSeconds);
    return QStringLiteral("timed out (no answer for %1 s)").arg(facts.timeoutSeconds);
}

QString WithRedirect(const QString& reason, const TransferFacts& facts) {
    if (facts.redirectedTo.isEmpty()) return reason;
    return QStringLiteral("%1 at %2 (redirected)").arg(reason, facts.redirectedTo);
}

QString ProxyAnswerReason(long status, const QString& proxyError, const QString& proxy) {
    const QString shown = proxy.isEmpty() ? QStringLiteral("proxy") : proxy;
    // Tested before the error name, so a 407 reads as a login request even when the proxy also
    // named an error.
    if (status == 407) return OfProxy(QStringLiteral("the proxy asks for a login"), shown);
    if (!proxyError.isEmpty())
        return OfProxy(QStringLiteral("the proxy could not get the answer: %1, HTTP %2").arg(proxyError).arg(status),
                       shown);
    return OfProxy(QStringLiteral("the proxy answered HTTP %1").arg(status), shown);
}

RequestFailure NameTransferFailure(const TransferFacts& facts) {
    RequestFailure f;
    f.host = facts.host;
    const bool viaProxy = !facts.proxy.isEmpty();
    // The proxy's refusal of a tunnel (https through it) is its own answer, whatever code
    // libcurl ended with.
    if (viaProxy && facts.connectCode != 0 && (facts.connectCode < 200 || facts.connectCode >= 300)) {
        f.kind = FailureKind::Proxy;
        f.status = facts.connectCode;
        f.reason = facts.connectCode == 407
                       ? OfProxy(QStringLiteral("the proxy asks for a login"), facts.proxy)
                       : OfProxy(QStringLiteral("the proxy refused the tunnel: HTTP %1").arg(facts.connectCode),
                                 facts.proxy);
        return f;
    }
    switch (facts.code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        f.kind = FailureKind::Proxy;
        f.reason = OfProxy(QStringLiteral("the proxy's host was not found"), facts.proxy);
        return f;
    case CURLE_COULDNT_RESOLVE_HOST:
        f.kind = FailureKind::HostNotFound;
        f.reason = WithRedirect(QStringLiteral("host not found"), facts);
        return f;
    case CURLE_COULDNT_CONNECT:
        if (viaProxy) {
            // Through a proxy every connection is to the proxy.
            f.kind = FailureKind::Proxy;
            f.reason = OfProxy(QStringLiteral("the proxy refused the connection"), facts.proxy);
        } else {
            f.kind = FailureKind::Refused;
            f.reason = WithRedirect(QStringLiteral("connection refused"), facts);
        }
        return f;
    case CURLE_OPERATION_TIMEDOUT:
        f.kind = FailureKind::Timeout;
        if (!facts.connected)
            f.reason = viaProxy ? OfProxy(QStringLiteral("no connection to the proxy within %1 s")
                                              .arg(facts.timeoutSeconds),
                                          facts.proxy)
                                : WithRedirect(QStringLiteral("timed out (no connection within %1 s)")
                                                   .arg(facts.timeoutSeconds),
                                               facts);
        else
            f.reason = WithRedirect(StallReason(facts), facts);
        return f;
    case CURLE_PEER_FAILED_VERIFICATION: {
        f.kind = FailureKind::Untrusted;
        const QString where = facts.redirectedTo.isEmpty() ? facts.host : facts.redirectedTo;
        f.reason = QStringLiteral("certificate not trusted for %1").arg(where);
        return f;
    }
    case CURLE_SSL_CACERT_BADFILE:
        f.kind = FailureKind::Untrusted;
        f.reason = QStringLiteral("the trusted certificates could not be read");
        return f;
    case CURLE_TOO_MANY_REDIRECTS:
        // Said in the program's words, with where the loop stood (libcurl names neither).
        f.kind = FailureKind::Other;
        f.reason = QStringLiteral("too many redirects (%1) at %2")
                       .arg(facts.redirects)
                       .arg(facts.redirectedTo.isEmpty() ? facts.host : facts.redirectedTo);
        return f;
    case CURLE_SSL_CONNECT_ERROR:
        f.kind = FailureKind::Other;
        f.reason = WithRedirect(QStringLiteral("TLS handshake failed"), facts);
        return f;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
        f.kind = FailureKind::Broken;
        f.reason = WithRedirect(QStringLiteral("transfer broken off"), facts);
        return f;
    default:
        f.kind = FailureKind::Other;
        f.reason = WithRedirect(QString::fromUtf8(curl_easy_strerror(facts.code)), facts);
        return f;
    }
}
