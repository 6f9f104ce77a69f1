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

WebResponse& Fail(WebResponse& r, FailureKind kind, const QString& host, const QString& reason, long status = 0,
                  int systemError = 0) {
    r.ok = false;
    r.failure = RequestFailure{kind, host, reason, status, systemError};
    return r;
}

} // namespace

struct ExchangeSteps::State {
    explicit State(const ST_URLREQUEST& request) : req(request) {}
    ~State() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    // The answer as it stands, handed over.
    WebResponse Fail(FailureKind kind, const QString& reason, long status = 0, int systemError = 0) {
        ::Fail(r, kind, host, reason, status, systemError);
        return std::move(r);
    }

    const ST_URLREQUEST& req;
    WebResponse r;
    QString address;
    RequestAddress read;
    QString host;
    QString proxy;
    ExchangeState ex;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    long timeoutMs = 1;
    // How the transfer went beside libcurl's result.
    bool stalled = false;
    bool stopped = false;
    bool connected = false;
};

ExchangeSteps::ExchangeSteps(const ST_URLREQUEST& request) : m(std::make_unique<State>(request)) {}

ExchangeSteps::~ExchangeSteps() = default;

const QString& ExchangeSteps::Host() const {
    return m->host;
}

CURL* ExchangeSteps::Easy() const {
    return m->easy;
}

bool ExchangeSteps::CheckAddress() {
    State& s = *m;
    s.r.skipTo = s.req.strSkipTo;
    s.r.stopAt = s.req.strStopAt;
    s.address = s.req.strUrl.trimmed();
    s.read = ReadRequestAddress(s.address);
    s.host = s.read.host;
    s.r.host = s.host;
    if (!s.read.usable) {
        s.r.addressRejected = true;
        ReportBadAddress(s.req.strUrl);
        ::Fail(s.r, FailureKind::BadAddress, s.host, QStringLiteral("not an http address"));
        return false;
    }
    // Before anything travels: neither the server nor a proxy hears of such a request.
    if (LeadsHereFromElsewhere(s.req.strNamedBy, s.host)) {
        qCWarning(lcHttp) << "refused: a page from elsewhere leads to" << s.host << "on this machine or network";
        ::Fail(s.r, FailureKind::LocalAddress, s.host, LocalAddressRefusal(s.host));
        return false;
    }
    return true;
}

bool ExchangeSteps::Prepare(CURL* easy) {
    State& s = *m;
    s.easy = easy;
    if (!s.easy) {
        ::Fail(s.r, FailureKind::Other, s.host, QStringLiteral("no transfer handle"));
        return false;
    }
    s.proxy = ProxyFor(s.read.scheme);
    ExchangeState& ex = s.ex;
    ex.options = &s.req;
    ex.response = &s.r;
    ex.easy = s.easy;
    ex.host = s.host;
    ex.picture = s.req.Picture();
    ex.viaProxy = !s.proxy.isEmpty();
    s.timeoutMs = long(std::max<uint32_t>(s.req.nTimeout, 1));
    s.headers = HeaderList(s.req.strHeaders);
    // Only the program's own proxy is set here; without one libcurl reads the environment.
    SetUp(s.easy, s.read.wire, Proxy().toUtf8(), s.headers, s.timeoutMs, ex);
    curl_easy_setopt(s.easy, CURLOPT_ERRORBUFFER, s.errorText);
    ex.lastActivity = ExchangeClock::now();
    return true;
}

bool ExchangeSteps::Overdue(std::chrono::steady_clock::time_point now) {
    State& s = *m;
    if (!s.connected) {
        // The connection (and TLS) limit is libcurl's connect timeout; the stall clock starts after it.
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(s.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer > 0) {
            s.connected = true;
            s.ex.lastActivity = now;
        }
    }
    if (now - s.ex.lastActivity > std::chrono::milliseconds(s.timeoutMs)) {
        s.stalled = true;
        return true;
    }
    // A picture about to arrive is still finished, as the pool promises for the items it has
    // started; one that takes longer (a huge or endless body) is ended.
    if (StopGraceOver(&s.ex)) {
        s.stopped = true;
        return true;
    }
    return false;
}

// The transfer in its own multi handle (borrowed from the pool) so that a pause is measured
// exactly: libcurl's low-speed check averages over several seconds, which lets a stall in
// mid-body run long.
bool ExchangeSteps::Step(CURLM* multi, CURLcode* code) {
    *code = CURLE_OK;
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
        *code = CURLE_FAILED_INIT;
        return true;
    }
    if (running == 0) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) *code = msg->data.result;
        }
        return true;
    }
    return Overdue(ExchangeClock::now());
}

CURLcode ExchangeSteps::Drive(CURLM* multi) {
    CURL* easy = m->easy;
    CURLcode code = CURLE_OK;
    curl_multi_add_handle(multi, easy);
    m->ex.lastActivity = ExchangeClock::now();
    while (!Step(multi, &code))
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    // A completed exchange leaves its connection in the multi handle's cache; a cut one is closed.
    curl_multi_remove_handle(multi, easy);
    return code;
}

WebResponse ExchangeSteps::Answer() {
    return std::move(m->r);
}

WebResponse ExchangeSteps::StoppedBeforeStart() {
    return m->Fail(FailureKind::Stopped, QStringLiteral("stopped"));
}

WebResponse ExchangeSteps::NoHandle() {
    return m->Fail(FailureKind::Other, QStringLiteral("no transfer handle"));
}

WebResponse ExchangeSteps::Conclude(CURLcode code) {
    State& s = *m;
    WebResponse& r = s.r;
    ExchangeState& ex = s.ex;
    const ST_URLREQUEST& req = s.req;
    const QString& host = s.host;
    CURL* easy = s.easy;
    const long timeoutMs = s.timeoutMs;

    TransferFacts facts;
    facts.code = code;
    facts.host = host;
    // Only a failure names the proxy: spelling it out for every picture is wasted work.
    const bool clean = !s.stopped && !s.stalled && !ex.limitBroken && !ex.failed && code == CURLE_OK;
    if (!clean || r.fromProxy) facts.proxy = ShownProxy(s.proxy);
    facts.timeoutSeconds = (timeoutMs + 999) / 1000;
    facts.connected = s.connected;
    facts.anyHeader = ex.anyHeader;
    facts.finalHeaders = ex.finalHeaders;
    long connectCode = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    facts.connectCode = connectCode;
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    r.finalUrl = effective ? QString::fromUtf8(effective) : s.address;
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
    curl_easy_cleanup(easy);
    s.easy = nullptr;
    ex.easy = nullptr;
    curl_slist_free_all(s.headers);
    s.headers = nullptr;

    // A picture's temporary file goes with ex.sink unless it is committed below.
    if (s.stopped || ex.stopped) return s.Fail(FailureKind::Stopped, QStringLiteral("stopped"));
    if (s.stalled) {
        qCDebug(lcHttp) << "no data within" << timeoutMs << "ms";
        return s.Fail(FailureKind::Timeout, WithRedirect(StallReason(facts), facts));
    }
    if (!ex.stoppedAtMarker && ex.limitBroken)
        return s.Fail(ex.refusedAs, WithRedirect(ex.refusal, facts), r.status >= 400 ? r.status : 0);
    if (!ex.stoppedAtMarker && ex.failed) {
        if (ex.corrupt) return s.Fail(FailureKind::Broken, WithRedirect(QStringLiteral("broken gzip body"), facts));
        return s.Fail(FailureKind::WriteError, ex.sink ? ex.sink->Error() : QString(), 0,
                      ex.sink ? ex.sink->SystemError() : 0);
    }
    if (!ex.socketRefusal.isEmpty() && code != CURLE_OK)
        return s.Fail(FailureKind::LocalAddress, WithRedirect(ex.socketRefusal, facts));
    if (!ex.stoppedAtMarker && code != CURLE_OK) {
        qCDebug(lcHttp) << "transfer failed:" << curl_easy_strerror(code) << s.errorText;
        const RequestFailure named = NameTransferFailure(facts);
        return s.Fail(named.kind, named.reason, named.status);
    }
    // The proxy's own answer (a login it wants, a host it cannot reach) is no page of the site.
    if (r.fromProxy) {
        const QString reason = ProxyAnswerReason(r.status, QString::fromLatin1(ex.proxyError), facts.proxy);
        return s.Fail(FailureKind::Proxy, reason, r.status);
    }
    // Named only for an answer that fails with it: most answers are pictures that arrive.
    const auto status = [&r] { return QStringLiteral("HTTP %1").arg(r.status); };
    if (ex.picture) {
        if (r.status >= 400) return s.Fail(FailureKind::HttpStatus, WithRedirect(status(), facts), r.status);
        // The file holds the picture as it will stay (inflated), and that is what the limits judge.
        if (ex.inflater && !ex.inflater->Ended())
            return s.Fail(FailureKind::Broken, WithRedirect(QStringLiteral("gzip body cut short"), facts));
        if (ex.kept < Kilobytes(req.nMinKB)) return s.Fail(FailureKind::BelowMinimum, BelowMinimum());
        if (TooLarge(ex.kept, req)) return s.Fail(FailureKind::AboveMaximum, AboveMaximum());
        // No final answer reached the body stage (headers only): an empty picture.
        if (!ex.sink) ex.sink = std::make_unique<PictureSink>(req.strSavePath);
        if (req.beforeRename) req.beforeRename();
        if (!ex.sink->Commit()) return s.Fail(FailureKind::WriteError, ex.sink->Error(), 0, ex.sink->SystemError());
        r.savedBytes = ex.kept;
        r.ok = true;
        return std::move(r);
    }
    // A text answer with an error status is handed over all the same (adapters read error
    // pages), and still named.
    r.ok = true;
    if (r.status >= 400) {
        r.failure = RequestFailure{FailureKind::HttpStatus, host, WithRedirect(status(), facts), r.status};
        if (!req.strSavePath.isEmpty()) {
            r.ok = false; // an error page is never a picture, whatever its size
            return std::move(r);
        }
    }
    const quint64 size = quint64(r.body.size());
    if (size < Kilobytes(req.nMinKB)) return s.Fail(FailureKind::BelowMinimum, BelowMinimum());
    if (TooLarge(size, req)) return s.Fail(FailureKind::AboveMaximum, AboveMaximum());
    if (!req.strSavePath.isEmpty()) {
        // Saved with markers: the cut text, held in memory within the page cap.
        QByteArray content;
        if (!r.gzip)
            content = r.body;
        else if (!InflateBody(content, r.body.constData(), r.body.size(), kPictureCeiling))
            return s.Fail(FailureKind::Broken, QStringLiteral("broken gzip body"));
        PictureSink sink(req.strSavePath);
        if (!sink.Open() || !sink.Write(content.constData(), content.size()))
            return s.Fail(FailureKind::WriteError, sink.Error(), 0, sink.SystemError());
        if (req.beforeRename) req.beforeRename();
        if (!sink.Commit()) return s.Fail(FailureKind::WriteError, sink.Error(), 0, sink.SystemError());
        r.savedBytes = quint64(content.size());
    }
    return std::move(r);
}

WebResponse RunExchange(const ST_URLREQUEST& req) {
    ExchangeSteps exchange(req);
    if (!exchange.CheckAddress()) return exchange.Answer();
    // Per-host limits and a host's 429/503 pause hold every request; a stop ends the wait.
    const HostSlot hostSlot(exchange.Host(), [] { return StopRequestedOnThread(); });
    if (!hostSlot.Acquired()) return exchange.StoppedBeforeStart();
    if (!exchange.Prepare(curl_easy_init())) return exchange.Answer();
    CURLM* multi = ConnectionPool::Instance().Take();
    if (!multi) return exchange.NoHandle();
    const CURLcode code = exchange.Drive(multi);
    ConnectionPool::Instance().Give(multi);
    return exchange.Conclude(code);
}
