#include "web/Exchange.h"

#include "web/Address.h"
#include "web/ClientSettings.h"
#include "web/ConnectionPool.h"
#include "web/CookieStore.h"
#include "web/ExchangeCallbacks.h"
#include "web/FailureNames.h"
#include "web/HostGate.h"
#include "web/TransferStop.h"
#include "web/WebLog.h"

#include <algorithm>
#include <optional>

namespace {

// What libcurl receives (and hands to the body callback) at most in one piece.
constexpr long kReceiveBufferBytes = 128 * 1024;

// The easy handle with everything one exchange asks of libcurl.
void SetUp(CURL* easy, const QByteArray& wire, const QByteArray& proxy, curl_slist* headers, long timeoutMs,
           ExchangeState& ex) {
    curl_easy_setopt(easy, CURLOPT_URL, wire.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kCorvaneUserAgent);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The caller's Accept-Encoding line goes out verbatim and the body stays as the server sent it.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // A picture of 100 KB in one or two reads instead of seven: each read of libcurl's default
    // 16 KB costs a poll, a receive and a write of its own.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

    // One wait limit for the connection and for every pause of the transfer.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000);

    curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Instance().ShareHandle());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    ApplyTrust(easy);

    if (!proxy.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
        // The program's own setting covers every address, whatever no_proxy says.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    // The answer of a proxy to CONNECT is not the site's answer.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_prereq_callback prereq = BeforeEachRequest;
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, prereq);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &ex);
}

// The thread's easy handle, emptied before each exchange by curl_easy_reset: every option is set
// again and nothing of the last transfer is read, but libcurl no longer allocates, zeroes and
// frees its handle and receive buffer for every picture.
struct ThreadEasy {
    CURL* easy = nullptr;
    ThreadEasy() = default;
    ThreadEasy(const ThreadEasy&) = delete;
    ThreadEasy& operator=(const ThreadEasy&) = delete;
    ~ThreadEasy() {
        if (!easy) return;
        curl_easy_reset(easy); // drops what the last exchange pointed it to
        curl_easy_cleanup(easy);
    }
};

CURL* FreshEasy() {
    thread_local ThreadEasy mine;
    if (mine.easy)
        curl_easy_reset(mine.easy);
    else
        mine.easy = curl_easy_init();
    return mine.easy;
}

struct Outcome {
    CURLcode code = CURLE_OK;
    bool stalled = false;
    bool stopped = false;
    bool connected = false;
};

// Drives the transfer in its own multi handle (borrowed from the pool) so that a pause is
// measured exactly: libcurl's low-speed check averages over several seconds, which lets a stall
// in mid-body run long.
Outcome Drive(CURLM* multi, CURL* easy, ExchangeState& ex, std::chrono::milliseconds limit) {
    Outcome out;
    curl_multi_add_handle(multi, easy);
    ex.lastActivity = ExchangeClock::now();
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            out.code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) out.code = msg->data.result;
            }
            break;
        }
        if (!out.connected) {
            // The connection (and TLS) limit is libcurl's connect timeout; the stall clock starts after it.
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer > 0) {
                out.connected = true;
                ex.lastActivity = ExchangeClock::now();
            }
        }
        if (ExchangeClock::now() - ex.lastActivity > limit) {
            out.stalled = true;
            break;
        }
        // A picture about to arrive is still finished, as the pool promises for the items it has
        // started; one that takes longer (a huge or endless body) is ended.
        if (StopGraceOver(&ex)) {
            out.stopped = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // A completed exchange leaves its connection in the multi handle's cache; a cut one is closed.
    curl_multi_remove_handle(multi, easy);
    return out;
}

WebResponse& Fail(WebResponse& r, FailureKind kind, const QString& host, const QString& reason, long status = 0,
                  int systemError = 0) {
    r.ok = false;
    r.failure = RequestFailure{kind, host, reason, status, systemError};
    return r;
}

} // namespace

WebResponse RunExchange(const ST_URLREQUEST& req) {
    WebResponse r;
    r.skipTo = req.strSkipTo;
    r.stopAt = req.strStopAt;
    const QString address = req.strUrl.trimmed();
    const RequestAddress read = ReadRequestAddress(address);
    const QString& host = read.host;
    r.host = host;
    if (!read.usable) {
        r.addressRejected = true;
        ReportBadAddress(req.strUrl);
        return Fail(r, FailureKind::BadAddress, host, QStringLiteral("not an http address"));
    }
    const QByteArray& wire = read.wire;
    // Before anything travels: neither the server nor a proxy hears of such a request.
    if (LeadsHereFromElsewhere(req.strNamedBy, host)) {
        qCWarning(lcHttp) << "refused: a page from elsewhere leads to" << host << "on this machine or network";
        return Fail(r, FailureKind::LocalAddress, host, LocalAddressRefusal(host));
    }

    // Per-host limits and a host's 429/503 pause hold every request; a stop ends the wait.
    const HostSlot hostSlot(host, [] { return StopRequestedOnThread(); });
    if (!hostSlot.Acquired()) return Fail(r, FailureKind::Stopped, host, QStringLiteral("stopped"));

    CURL* easy = FreshEasy();
    CURLM* multi = easy ? ConnectionPool::Instance().Take() : nullptr;
    if (!multi) return Fail(r, FailureKind::Other, host, QStringLiteral("no transfer handle"));
    const QString proxy = ProxyFor(read.scheme);
    ExchangeState ex;
    ex.options = &req;
    ex.response = &r;
    ex.easy = easy;
    ex.host = host;
    ex.picture = req.Picture();
    ex.viaProxy = !proxy.isEmpty();
    const long timeoutMs = long(std::max<uint32_t>(req.nTimeout, 1));
    curl_slist* headers = HeaderList(req.strHeaders);
    // Only the program's own proxy is set here; without one libcurl reads the environment.
    SetUp(easy, wire, Proxy().toUtf8(), headers, timeoutMs, ex);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);

    const Outcome out = Drive(multi, easy, ex, std::chrono::milliseconds(timeoutMs));
    ConnectionPool::Instance().Give(multi);

    TransferFacts facts;
    facts.code = out.code;
    facts.host = host;
    // Only a failure names the proxy: spelling it out for every picture is wasted work.
    const bool clean = !out.stopped && !out.stalled && !ex.limitBroken && !ex.failed && out.code == CURLE_OK;
    if (!clean || r.fromProxy) facts.proxy = ShownProxy(proxy);
    facts.timeoutSeconds = (timeoutMs + 999) / 1000;
    facts.connected = out.connected;
    facts.anyHeader = ex.anyHeader;
    facts.finalHeaders = ex.finalHeaders;
    long connectCode = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    facts.connectCode = connectCode;
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    r.finalUrl = effective ? QString::fromUtf8(effective) : address;
    facts.redirects = redirects;
    if (redirects > 0) facts.redirectedTo = ShownAddress(r.finalUrl);
    // Retry-After as libcurl read it: seconds, or an HTTP date as seconds from now (below 0 when
    // gone by). 0 is also what an unreadable value gives, so only a number makes 0 a wait of 0.
    curl_off_t retryAfter = 0;
    curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retryAfter);
    if (retryAfter != 0)
        r.retryAfterSeconds = std::max<qint64>(0, qint64(retryAfter));
    else if (ex.retryAfterNumber)
        r.retryAfterSeconds = 0;
    // The handle keeps pointers to the header list, the error buffer and `ex` until its next
    // reset; nothing of it runs in between.
    curl_slist_free_all(headers);

    // A picture's temporary file goes with ex.sink unless it is committed below.
    if (out.stopped || ex.stopped) return Fail(r, FailureKind::Stopped, host, QStringLiteral("stopped"));
    if (out.stalled) {
        qCDebug(lcHttp) << "no data within" << timeoutMs << "ms";
        return Fail(r, FailureKind::Timeout, host, WithRedirect(StallReason(facts), facts));
    }
    if (!ex.stoppedAtMarker && ex.limitBroken)
        return Fail(r, ex.refusedAs, host, WithRedirect(ex.refusal, facts), r.status >= 400 ? r.status : 0);
    if (!ex.stoppedAtMarker && ex.failed) {
        if (ex.corrupt) return Fail(r, FailureKind::Broken, host, WithRedirect(QStringLiteral("broken gzip body"), facts));
        return Fail(r, FailureKind::WriteError, host, ex.sink ? ex.sink->Error() : QString(), 0,
                    ex.sink ? ex.sink->SystemError() : 0);
    }
    if (!ex.socketRefusal.isEmpty() && out.code != CURLE_OK)
        return Fail(r, FailureKind::LocalAddress, host, WithRedirect(ex.socketRefusal, facts));
    if (!ex.stoppedAtMarker && out.code != CURLE_OK) {
        qCDebug(lcHttp) << "transfer failed:" << curl_easy_strerror(out.code) << errorText;
        const RequestFailure named = NameTransferFailure(facts);
        return Fail(r, named.kind, host, named.reason, named.status);
    }
    // The proxy's own answer (a login it wants, a host it cannot reach) is no page of the site.
    if (r.fromProxy) {
        const QString reason = ProxyAnswerReason(r.status, QString::fromLatin1(ex.proxyError), facts.proxy);
        return Fail(r, FailureKind::Proxy, host, reason, r.status);
    }
    // Named only for an answer that fails with it: most answers are pictures that arrive.
    const auto status = [&r] { return QStringLiteral("HTTP %1").arg(r.status); };
    if (ex.picture) {
        if (r.status >= 400) return Fail(r, FailureKind::HttpStatus, host, WithRedirect(status(), facts), r.status);
        // The file holds the picture as it will stay (inflated), and that is what the limits judge.
        if (ex.inflater && !ex.inflater->Ended())
            return Fail(r, FailureKind::Broken, host, WithRedirect(QStringLiteral("gzip body cut short"), facts));
        if (ex.kept < Kilobytes(req.nMinKB)) return Fail(r, FailureKind::BelowMinimum, host, BelowMinimum());
        if (TooLarge(ex.kept, req)) return Fail(r, FailureKind::AboveMaximum, host, AboveMaximum());
        // No final answer reached the body stage (headers only): an empty picture.
        if (!ex.sink) ex.sink = std::make_unique<PictureSink>(req.strSavePath);
        if (!ex.sink->Commit())
            return Fail(r, FailureKind::WriteError, host, ex.sink->Error(), 0, ex.sink->SystemError());
        r.ok = true;
        return r;
    }
    // A text answer with an error status is handed over all the same (adapters read error
    // pages), and still named.
    r.ok = true;
    if (r.status >= 400) {
        r.failure = RequestFailure{FailureKind::HttpStatus, host, WithRedirect(status(), facts), r.status};
        if (!req.strSavePath.isEmpty()) {
            r.ok = false; // an error page is never a picture, whatever its size
            return r;
        }
    }
    const quint64 size = quint64(r.body.size());
    if (size < Kilobytes(req.nMinKB)) return Fail(r, FailureKind::BelowMinimum, host, BelowMinimum());
    if (TooLarge(size, req)) return Fail(r, FailureKind::AboveMaximum, host, AboveMaximum());
    if (!req.strSavePath.isEmpty()) {
        // Saved with markers: the cut text, held in memory within the page cap.
        QByteArray content;
        if (!r.gzip)
            content = r.body;
        else if (!InflateBody(content, r.body.constData(), r.body.size(), kPictureCeiling))
            return Fail(r, FailureKind::Broken, host, QStringLiteral("broken gzip body"));
        PictureSink sink(req.strSavePath);
        if (!sink.Open() || !sink.Write(content.constData(), content.size()) || !sink.Commit())
            return Fail(r, FailureKind::WriteError, host, sink.Error(), 0, sink.SystemError());
    }
    return r;
}
