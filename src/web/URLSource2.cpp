#include "web/URLSource2.h"

#include "web/CookieStore.h"
#include "web/Exchange.h"
#include "web/ExchangeCallbacks.h"
#include "web/StringCtrl.h"

#include <QUrl>
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

const char* const kCorvaneUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; .NET CLR 3.0.04506.648; .NET CLR "
    "3.5.21022; .NET CLR 2.0.50727;)";

namespace {
thread_local RequestFailure t_firstFailure;
thread_local RequestFailure t_lastResult;
thread_local QString t_lastPage;
} // namespace

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ST_URLREQUEST::ST_URLREQUEST(const QString& url, const QString& savePath, uint32_t timeoutMs)
    : strUrl(url), strSavePath(savePath), nTimeout(timeoutMs) {}

ST_URLREQUEST::~ST_URLREQUEST() = default;

void ST_URLREQUEST::Reset() {
    strUrl.clear();
    strHeaders.clear();
    strSkipTo.clear();
    strStopAt.clear();
    strSavePath.clear();
    strNamedBy.clear();
    nTimeout = 20000;
    nMinKB = 0;
    nMaxKB = 0;
}

CURLSource::CURLSource() {
    EnsureCurlInitialised();
}

CURLSource::~CURLSource() = default;

RequestFailure CURLSource::FirstFailureOnThread() {
    return t_firstFailure;
}

void CURLSource::ClearFailuresOnThread() {
    t_firstFailure = RequestFailure();
    t_lastResult = RequestFailure();
}

RequestFailure CURLSource::LastResultOnThread() {
    return t_lastResult;
}

QString CURLSource::LastPageOnThread() {
    return t_lastPage;
}

void CURLSource::NoteFailure(const RequestFailure& failure) {
    m_failure = failure;
    t_lastResult = failure;
    if (failure.Failed() && failure.kind != FailureKind::Stopped && !t_firstFailure.Failed())
        t_firstFailure = failure;
}

bool CURLSource::Request(ST_URLREQUEST& req, unsigned flags) {
    Q_UNUSED(flags) // there is no cache; the flags only matter to Fetch's validation
    // Everything of the last answer goes first: a failure must not leave the previous body.
    body.clear();
    bGzip = false;
    nStatus = 0;
    strSkipTo = req.strSkipTo;
    strStopAt = req.strStopAt;

    ExchangeOptions options;
    options.url = req.strUrl;
    options.headers = req.strHeaders;
    options.skipTo = req.strSkipTo;
    options.stopAt = req.strStopAt;
    options.savePath = req.strSavePath;
    options.timeoutMs = req.nTimeout;
    options.minKB = req.nMinKB;
    options.maxKB = req.nMaxKB;
    options.namedBy = req.strNamedBy;
    WebResponse r = RunExchange(options);

    nStatus = r.status;
    // Headers of the last exchange that got that far.
    if (r.status != 0) strRawHeaders = r.rawHeaders;
    body = std::move(r.body);
    bGzip = r.gzip;
    m_addressRejected = r.addressRejected;
    m_fromProxy = r.fromProxy;
    m_retryAfter = r.retryAfterSeconds;
    m_url = req.strUrl;
    NoteFailure(r.failure);
    if (r.ok && req.strSavePath.isEmpty()) t_lastPage = r.finalUrl;
    return r.ok;
}

void CURLSource::GetText(QString& out, unsigned flags) {
    QByteArray copy;
    if ((flags & TEXT_INFLATE) && bGzip) {
        bool bomb = false;
        InflateBody(copy, body.constData(), body.size(), kTextAnswerCap, &bomb);
        if (bomb) {
            // No page is that large: a small answer that inflates beyond the cap is refused
            // whole, and named, rather than read in part.
            out.clear();
            NoteFailure(RequestFailure{FailureKind::AboveMaximum, QUrl(m_url.trimmed()).host(),
                                       QStringLiteral("above the 32 MiB a page may have (inflated)"), nStatus});
            return;
        }
    } else {
        copy = body;
    }
    // Plain bodies met the markers while they were read; compressed ones meet them now.
    if (bGzip) ApplyMarkers(copy, strSkipTo, strStopAt, 0);
    // A NUL byte is no character of a page: it is dropped rather than ending the text (no GBK or
    // UTF-8 character holds a zero byte, so nothing around it changes).
    copy.removeIf([](char c) { return c == '\0'; });
    out = FromCodePage(copy, (flags & TEXT_UTF8) ? 65001 : 936);
    DecodeEntities(out);
}

QString GetUrlCookie(const QString& url) {
    return CookieStore::Instance().CookieHeaderFor(url);
}
