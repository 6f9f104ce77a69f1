#include "web/URLSource2.h"

#include "web/CookieStore.h"
#include "web/HostGate.h"
#include "web/RateLimit.h"
#include "web/StringCtrl.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QUrl>
#include <atomic>
#include <cstdio>

#include <curl/curl.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcHttp, "corvane.web.http", QtWarningMsg)

const char* const kCorvaneUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; .NET CLR 3.0.04506.648; .NET CLR "
    "3.5.21022; .NET CLR 2.0.50727;)";

namespace {

std::mutex g_settingsMutex;
thread_local RequestFailure t_firstFailure;
QString g_proxy;
MessageSink g_messageSink;

using Clock = std::chrono::steady_clock;

// How long a transfer under way may still take after a stop request.
constexpr auto kStopGrace = std::chrono::milliseconds(700);

thread_local const std::function<bool()>* t_stopRequested = nullptr;

bool StopRequested() {
    return t_stopRequested && *t_stopRequested && (*t_stopRequested)();
}

// The file a picture streams into: a temporary name beside the target, renamed when complete,
// so that a failed, refused or stopped download never leaves half a picture under the real name.
// No flush to disk per picture: a pool writes hundreds of them, and the rename alone already
// keeps half files out of sight. Unbuffered: a full disk first shows as a short write without
// an error, and only the next write says why; Qt's buffer would turn that into "Unknown error".
class PictureSink {
public:
    explicit PictureSink(const QString& target) : m_target(target) {}
    ~PictureSink() { Discard(); }

    bool Open() {
        static std::atomic<unsigned> serial{0};
        for (int attempt = 0; attempt < 100 && !m_file.isOpen(); ++attempt) {
            m_file.setFileName(QStringLiteral("%1.%2-%3.part")
                                   .arg(m_target)
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(serial.fetch_add(1)));
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) &&
                !m_file.exists())
                break;
        }
        if (!m_file.isOpen()) {
            m_error = m_file.errorString();
            qCWarning(lcHttp) << "cannot create" << m_target << m_error;
        }
        return m_file.isOpen();
    }
    bool IsOpen() const { return m_file.isOpen(); }
    bool Write(const char* data, qsizetype size) {
        // Writing the rest after a short write is what brings the reason to light.
        qsizetype done = 0;
        while (done < size) {
            const qint64 n = m_file.write(data + done, size - done);
            if (n <= 0) {
                m_error = m_file.errorString();
                qCWarning(lcHttp) << "cannot write" << m_target << m_error;
                return false;
            }
            done += qsizetype(n);
        }
        return true;
    }
    bool Commit() {
        if (!m_file.isOpen() && !Open()) return false;
        m_file.close();
        const bool closed = m_file.error() == QFileDevice::NoError;
        if (!closed || std::rename(QFile::encodeName(m_file.fileName()).constData(),
                                   QFile::encodeName(m_target).constData()) != 0) {
            m_error = !closed ? m_file.errorString() : QString::fromLocal8Bit(std::strerror(errno));
            qCWarning(lcHttp) << "cannot write" << m_target << m_error;
            Discard();
            return false;
        }
        m_committed = true;
        return true;
    }
    void Discard() {
        if (m_committed || m_file.fileName().isEmpty()) return;
        m_file.close();
        m_file.remove();
        m_file.setFileName(QString());
    }
    // Why the file could not be created, written or put in place.
    const QString& Error() const { return m_error; }

private:
    QString m_target;
    QFile m_file;
    QString m_error;
    bool m_committed = false;
};

// Inflates a gzip picture piece by piece as it arrives, so that only the inflated size is
// ever judged and nothing of it is held in memory.
class StreamInflater {
public:
    StreamInflater() { m_ready = inflateInit2(&m_stream, 47) == Z_OK; }
    ~StreamInflater() {
        if (m_ready) inflateEnd(&m_stream);
    }
    // Feeds compressed bytes; `sink` gets every inflated piece and returns false to stop.
    // False when the data is corrupt or the sink refused.
    template <class Sink> bool Feed(const char* data, size_t size, Sink&& sink) {
        if (!m_ready) return false;
        if (m_ended) return true;
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = uInt(size);
        char buffer[16384];
        for (;;) {
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(sizeof buffer - m_stream.avail_out);
            if (produced > 0 && !sink(buffer, produced)) return false;
            if (rc == Z_STREAM_END) {
                m_ended = true; // whatever follows the stream is not part of the picture
                return true;
            }
            if (rc == Z_BUF_ERROR) return true; // everything offered is used: wait for more
            if (rc != Z_OK) return false;
            if (m_stream.avail_in == 0 && m_stream.avail_out != 0) return true;
        }
    }
    bool Ended() const { return m_ended; }

private:
    z_stream m_stream{};
    bool m_ready = false;
    bool m_ended = false;
};

// Everything the libcurl callbacks of one exchange share.
struct Exchange {
    CURLSource* source = nullptr;
    const ST_URLREQUEST* request = nullptr;
    QString host; // for log lines: never the query, which may carry a token

    // The answer whose headers are arriving; redirects and interim answers come before the final one.
    QByteArray headerBlock;
    long status = 0;
    bool gzip = false;
    bool hasLocation = false;
    qint64 contentLength = -1;
    bool ignoreBody = false; // body of a redirect that libcurl follows, or of an interim answer

    // A picture goes to its file as it arrives; a text answer is held in `body`.
    bool picture = false;
    std::unique_ptr<PictureSink> sink;
    std::unique_ptr<StreamInflater> inflater;
    quint64 received = 0; // bytes of the final answer's body as sent
    quint64 kept = 0;     // bytes of the picture as saved (inflated when gzip)

    bool limitBroken = false;                  // a size limit failed: the transfer was ended on purpose
    FailureKind refusedAs = FailureKind::None; // which limit, when limitBroken
    QString refusal;                           // and in words
    bool failed = false;                       // the picture could not be written or inflated
    bool corrupt = false;                      // failed because its compressed bytes do not inflate
    bool stoppedAtMarker = false;
    curl_off_t uploaded = 0;
    Clock::time_point lastActivity = Clock::now();
};

quint64 Kilobytes(uint32_t kb) {
    return quint64(kb) * 1024;
}

bool TooLarge(quint64 size, const ST_URLREQUEST& req) {
    return req.nMaxKB != 0 && size > Kilobytes(req.nMaxKB);
}

// The most a picture may have: its maximum size when one is set, else the ceiling.
quint64 PictureLimit(const ST_URLREQUEST& req) {
    return req.nMaxKB != 0 ? std::min<quint64>(Kilobytes(req.nMaxKB), quint64(kPictureCeiling))
                           : quint64(kPictureCeiling);
}

bool HasMarkers(const ST_URLREQUEST& req) {
    return !req.strSkipTo.isEmpty() || !req.strStopAt.isEmpty();
}

// Ends the transfer on purpose (a callback's 0) and keeps why, for the caller's failure note.
size_t Refuse(Exchange* ex, FailureKind kind, const QString& reason) {
    ex->limitBroken = true;
    ex->refusedAs = kind;
    ex->refusal = reason;
    return 0;
}

QString AboveMaximum() {
    return QStringLiteral("above the maximum size");
}

QString BelowMinimum() {
    return QStringLiteral("below the minimum size");
}

QString AbovePictureCeiling() {
    return QStringLiteral("above the 256 MiB a picture may have");
}

QString AbovePageCap() {
    return QStringLiteral("above the 32 MiB a page may have");
}

// Reads the decimal number of a Content-Length value: blanks skipped, stops at the first non-digit.
qint64 ParseLength(const QByteArray& value) {
    qsizetype i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    if (i >= value.size() || value[i] < '0' || value[i] > '9') return -1;
    quint64 n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + quint64(value[i] - '0');
        if (n > quint64(LLONG_MAX / 10)) break;
    }
    return qint64(n);
}

bool SaysGzip(const QByteArray& contentEncoding) {
    for (const QByteArray& coding : contentEncoding.split(',')) {
        const QByteArray c = coding.trimmed().toLower();
        if (c == "gzip" || c == "x-gzip") return true;
    }
    return false;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t length = size * count;
    ex->lastActivity = Clock::now();
    QByteArray line(data, qsizetype(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);

    if (line.startsWith("HTTP/")) {
        // A new answer begins (after a redirect or an interim 1xx): only the last one counts.
        ex->headerBlock.clear();
        ex->gzip = false;
        ex->hasLocation = false;
        ex->contentLength = -1;
        const QList<QByteArray> parts = line.split(' ');
        ex->status = parts.size() > 1 ? parts[1].toLong() : 0;
    }
    ex->headerBlock += line;
    ex->headerBlock += "\r\n";

    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1);
            // Only the encoding header says how the body is coded; "gzip" elsewhere (a cookie value,
            // a file name) must not turn a plain body into something to inflate.
            if (name == "content-encoding")
                ex->gzip = ex->gzip || SaysGzip(value);
            else if (name == "content-length")
                ex->contentLength = ParseLength(value);
            else if (name == "location")
                ex->hasLocation = true;
        }
        return length;
    }

    // End of one answer's headers.
    const bool interim = ex->status >= 100 && ex->status < 200;
    const bool followedRedirect = ex->status >= 300 && ex->status < 400 && ex->hasLocation;
    ex->ignoreBody = interim || followedRedirect;
    if (ex->ignoreBody) return length;

    CURLSource* src = ex->source;
    src->strRawHeaders = QString::fromLatin1(ex->headerBlock);
    src->bGzip = ex->gzip;
    src->nStatus = ex->status;
    const ST_URLREQUEST& req = *ex->request;
    if (ex->picture && ex->status >= 400) {
        // An error page is never a picture: nothing of it needs to travel.
        return Refuse(ex, FailureKind::HttpStatus, QStringLiteral("HTTP %1").arg(ex->status));
    }
    if (ex->contentLength >= 0) {
        const quint64 announced = quint64(ex->contentLength);
        // A compressed picture is judged by its inflated size, which only its bytes can show; the
        // upper limits hold for the compressed length too (inflating never shrinks a real picture).
        // Refused before a byte of the body travels.
        if (ex->picture && announced > quint64(kPictureCeiling)) {
            qCWarning(lcHttp) << "picture from" << ex->host << "announces" << announced
                              << "bytes, more than the 256 MiB a picture may have: refused";
            return Refuse(ex, FailureKind::AboveMaximum,
                          TooLarge(announced, req) ? AboveMaximum() : AbovePictureCeiling());
        }
        if (!ex->picture && !HasMarkers(req) && announced > quint64(kTextAnswerCap)) {
            qCWarning(lcHttp) << "answer from" << ex->host << "announces" << announced
                              << "bytes, more than the 32 MiB a page may have: refused";
            return Refuse(ex, FailureKind::AboveMaximum,
                          TooLarge(announced, req) ? AboveMaximum() : AbovePageCap());
        }
        if (TooLarge(announced, req)) return Refuse(ex, FailureKind::AboveMaximum, AboveMaximum());
        const bool belowMinimum = !(ex->picture && ex->gzip) && announced < Kilobytes(req.nMinKB);
        if (belowMinimum) return Refuse(ex, FailureKind::BelowMinimum, BelowMinimum());
    }
    if (ex->picture) {
        ex->sink = std::make_unique<PictureSink>(req.strSavePath);
        if (!ex->sink->Open()) {
            ex->failed = true;
            return 0;
        }
        if (ex->gzip) ex->inflater = std::make_unique<StreamInflater>();
    }
    return length;
}

// Drops the body through the end of each skip-to marker that has arrived, then cuts at the
// stop-at marker. `from` is where a new occurrence may start (earlier bytes were searched before).
// Returns true when the stop-at marker was found.
bool ApplyMarkers(QByteArray& body, const QByteArray& skipTo, const QByteArray& stopAt, qsizetype from) {
    bool erased = false;
    if (!skipTo.isEmpty()) {
        for (qsizetype at = body.indexOf(skipTo, from); at >= 0; at = body.indexOf(skipTo)) {
            body.remove(0, at + skipTo.size());
            erased = true;
        }
    }
    if (!stopAt.isEmpty()) {
        const qsizetype at = body.indexOf(stopAt, erased ? 0 : from);
        if (at >= 0) {
            body.truncate(at);
            return true;
        }
    }
    return false;
}

// One piece of a picture: into its file, inflated first when it came gzip-encoded.
size_t PictureBody(Exchange* ex, const char* data, size_t length) {
    const quint64 limit = PictureLimit(*ex->request);
    ex->received += length;
    bool overLimit = false;
    bool writeFailed = false;
    auto keep = [&](const char* piece, qsizetype size) {
        ex->kept += quint64(size);
        if (ex->kept > limit) {
            overLimit = true;
            return false;
        }
        writeFailed = !ex->sink->Write(piece, size);
        return !writeFailed;
    };
    bool ok;
    if (ex->inflater) {
        // Compressed bytes beyond the limit cannot become a picture within it either.
        overLimit = ex->received > limit;
        ok = !overLimit && ex->inflater->Feed(data, length, keep);
    } else {
        ok = keep(data, qsizetype(length));
    }
    if (ok) return length;
    if (overLimit) {
        const bool ceiling = limit == quint64(kPictureCeiling) && !TooLarge(limit + 1, *ex->request);
        if (ceiling)
            qCWarning(lcHttp) << "picture from" << ex->host
                              << "grows beyond the 256 MiB a picture may have: refused";
        return Refuse(ex, FailureKind::AboveMaximum, ceiling ? AbovePictureCeiling() : AboveMaximum());
    }
    ex->failed = true;
    ex->corrupt = !writeFailed;
    return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t length = size * count;
    RateLimit::Take(int64_t(length), StopRequested); // the run's cap on received bytes, if any
    ex->lastActivity = Clock::now();
    if (ex->ignoreBody) return length;
    if (ex->picture) return PictureBody(ex, data, length);

    CURLSource* src = ex->source;
    const qsizetype before = src->body.size();
    if (quint64(before) + length > quint64(kTextAnswerCap)) {
        qCWarning(lcHttp) << "answer from" << ex->host << "grows beyond the 32 MiB a page may have: refused";
        return Refuse(ex, FailureKind::AboveMaximum,
                      TooLarge(quint64(before) + length, *ex->request) ? AboveMaximum() : AbovePageCap());
    }
    src->body.append(data, qsizetype(length));
    // Compressed bytes are never searched here; GetText applies the markers after inflation.
    if (!src->bGzip) {
        const qsizetype longestMarker = std::max(src->strSkipTo.size(), src->strStopAt.size());
        const qsizetype from = std::max<qsizetype>(0, before - longestMarker + 1);
        if (ApplyMarkers(src->body, src->strSkipTo, src->strStopAt, from)) {
            // The caller has what it wants: end the transfer without reading the rest.
            ex->stoppedAtMarker = true;
            return 0;
        }
    }
    if (TooLarge(quint64(src->body.size()), *ex->request))
        return Refuse(ex, FailureKind::AboveMaximum, AboveMaximum());
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(user);
    // An upload in progress is activity too; downloads are seen by the data callbacks.
    if (ulnow != ex->uploaded) {
        ex->uploaded = ulnow;
        ex->lastActivity = Clock::now();
    }
    return 0;
}

// The address as it goes on the wire: the host in its ASCII form, path and query as the caller
// wrote them except for blanks, control characters and non-ASCII text, which are percent-encoded.
// Browsers send queries this way; encoding more would change what servers see.
QByteArray WireAddress(const QString& text, const QUrl& parsed) {
    QString rest = text;
    const qsizetype schemeEnd = rest.indexOf(QStringLiteral("://"));
    rest = rest.mid(schemeEnd + 3);
    qsizetype pathStart = -1;
    for (qsizetype i = 0; i < rest.size() && pathStart < 0; ++i) {
        const QChar c = rest.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) pathStart = i;
    }
    rest = pathStart < 0 ? QString() : rest.mid(pathStart);
    const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0) rest.truncate(fragment);

    QByteArray out = parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : rest.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool IsUsableAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void ReportBadAddress(const QString& address) {
    // The message was designed for a 400-character buffer (with its terminating NUL); a longer
    // address is shortened with an ellipsis rather than cut without a sign.
    constexpr qsizetype kBufferChars = 400;
    const QString prefix = QStringLiteral("网址解析出错：");
    const qsizetype room = kBufferChars - 1 - prefix.size();
    QString shown = address;
    if (shown.size() > room) shown = shown.left(room - 1) + QChar(0x2026);
    ShowClientMessage(prefix + shown);
}

curl_slist* HeaderList(const QString& headers) {
    curl_slist* list = nullptr;
    for (QString line : headers.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) continue;
        list = curl_slist_append(list, line.toUtf8().constData());
    }
    return list;
}

// Kept connections. Every transfer runs in a multi handle lent from this pool, and the
// connections it opened stay in that handle's cache when the transfer ends, so the next
// transfer that borrows the handle reuses them (and their TLS sessions) instead of opening
// new ones. A handle is used by one thread at a time, which is all libcurl asks of it; the
// pool hands out the handle returned last, so T busy workers keep about T connections per
// host. libcurl's shared connection cache would do the same across threads, but it is not
// safe for concurrent use.
class MultiPool {
public:
    static MultiPool& Instance() {
        static MultiPool pool;
        return pool;
    }
    CURLM* Take() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                CURLM* multi = m_idle.back();
                m_idle.pop_back();
                return multi;
            }
        }
        CURLM* multi = curl_multi_init();
        // A handle serves one transfer at a time; a few hosts' connections stay open for the next.
        if (multi) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 4L);
        return multi;
    }
    void Give(CURLM* multi) {
        std::lock_guard lock(m_mutex);
        if (m_idle.size() < kMaxIdle) {
            m_idle.push_back(multi);
            return;
        }
        curl_multi_cleanup(multi);
    }
    // Closes every kept connection (tests, and settings that change where requests go).
    void Drop() {
        std::vector<CURLM*> idle;
        {
            std::lock_guard lock(m_mutex);
            idle.swap(m_idle);
        }
        for (CURLM* multi : idle)
            curl_multi_cleanup(multi);
    }

private:
    // More handles than workers ever run at once would only hold idle sockets.
    static constexpr size_t kMaxIdle = 32;
    // The cookie store's share handle is made first so that it outlives every kept handle.
    MultiPool() { CookieStore::Instance(); }
    ~MultiPool() { Drop(); }
    std::mutex m_mutex;
    std::vector<CURLM*> m_idle;
};

} // namespace

void DropKeptConnections() {
    MultiPool::Instance().Drop();
}

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---------------------------------------------------------------------------------------------

ST_URLREQUEST::ST_URLREQUEST(const QString& url, const QString& savePath, uint32_t timeoutMs)
    : strUrl(url), strSavePath(savePath), nTimeout(timeoutMs) {}

ST_URLREQUEST::~ST_URLREQUEST() {
    Reset();
}

void ST_URLREQUEST::Reset() {
    strUrl.clear();
    strHeaders.clear();
    strSkipTo.clear();
    strStopAt.clear();
    strSavePath.clear();
    strVerb = QStringLiteral("GET");
    nTimeout = 20000;
    delete[] pPostData;
    pPostData = nullptr;
    nMinKB = 0;
    nMaxKB = 0;
}

// ---------------------------------------------------------------------------------------------

CURLSource::CURLSource() {
    EnsureCurlInitialised();
}

CURLSource::~CURLSource() = default;

RequestFailure CURLSource::FirstFailureOnThread() {
    return t_firstFailure;
}

void CURLSource::ClearFailuresOnThread() {
    t_firstFailure = RequestFailure();
}

bool CURLSource::NoteFailure(FailureKind kind, const QString& host, const QString& reason, long status) {
    m_failure.kind = kind;
    m_failure.host = host;
    m_failure.reason = reason;
    m_failure.status = status;
    if (!t_firstFailure.Failed()) t_firstFailure = m_failure;
    return false;
}

namespace {

// The reason of a transfer libcurl ended with an error, for people.
FailureKind KindOfCurlError(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FailureKind::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return FailureKind::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return FailureKind::Timeout;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
        return FailureKind::Broken;
    default:
        return FailureKind::Other;
    }
}

QString ReasonOfCurlError(CURLcode code, FailureKind kind) {
    switch (kind) {
    case FailureKind::HostNotFound:
        return QStringLiteral("host not found");
    case FailureKind::Refused:
        return QStringLiteral("connection refused");
    case FailureKind::Timeout:
        return QStringLiteral("timed out");
    case FailureKind::Broken:
        return QStringLiteral("transfer broken off");
    default:
        return QString::fromUtf8(curl_easy_strerror(code));
    }
}

} // namespace

namespace {
std::atomic<bool> g_retryPauses{true};
} // namespace

void SetRetryPauses(bool on) {
    g_retryPauses.store(on, std::memory_order_relaxed);
}

bool CURLSource::Fetch(ST_URLREQUEST& req, unsigned flags) {
    if (req.nTries == 0) return false;
    int throttled = 0; // 429/503 answers so far; they do not use up the request's tries
    for (unsigned attempt = 1;; ++attempt) {
        const bool answered = Request(req, flags);
        if (nStatus == 429 || nStatus == 503) {
            // The host asks us to slow down: nobody sends it anything until its wait is over.
            // (A harness that turned the retry pauses off gets no throttling pauses either.)
            if (g_retryPauses.load(std::memory_order_relaxed))
                HostGate::PauseHost(m_failure.host, ThrottleWait(strRawHeaders, throttled));
            // A picture is asked for again after the wait; a page goes to its adapter as it is.
            if (!answered && !req.strSavePath.isEmpty()) {
                if (throttled < kThrottleRetries && !StopRequested()) {
                    ++throttled;
                    --attempt;
                    continue;
                }
                if (throttled >= kThrottleRetries)
                    m_failure.reason =
                        QStringLiteral("HTTP %1 (gave up after %2 retries)").arg(nStatus).arg(throttled);
                return false;
            }
        }
        if (answered) {
            if (req.nMinLength == 0 && req.strBadText.isEmpty()) return true;
            QByteArray checked;
            if ((flags & 1) && bGzip)
                InflateBody(checked, body.constData(), body.size());
            else
                checked = body;
            const bool longEnough = req.nMinLength == 0 || checked.size() > qsizetype(req.nMinLength);
            if (longEnough && (req.strBadText.isEmpty() || !checked.contains(req.strBadText))) return true;
        } else if (m_addressRejected) {
            // Another attempt cannot make the address readable; one message is enough.
            return false;
        } else if (StopRequested()) {
            // A stop wants the thread back now: no pause, no further attempt.
            return false;
        }
        if (g_retryPauses.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(std::chrono::seconds(req.nRetryDelay));
        if (attempt >= req.nTries) return false;
    }
}

bool CURLSource::Request(ST_URLREQUEST& req, unsigned flags) {
    Q_UNUSED(flags) // there is no cache; the flags only matter to Fetch's validation
    body.clear();
    bGzip = false;
    nStatus = 0;
    strSkipTo = req.strSkipTo;
    strStopAt = req.strStopAt;
    m_addressRejected = false;
    m_failure = RequestFailure();

    const QString address = req.strUrl.trimmed();
    const QUrl parsed(address, QUrl::TolerantMode);
    if (!IsUsableAddress(parsed)) {
        m_addressRejected = true;
        ReportBadAddress(req.strUrl);
        return NoteFailure(FailureKind::BadAddress, parsed.host(), QStringLiteral("not an http address"));
    }
    const QByteArray wire = WireAddress(address, parsed);

    // Per-host limits and a host's 429/503 pause hold every request; a stop ends the wait.
    const HostSlot hostSlot(parsed.host(), [] { return StopRequested(); });
    if (!hostSlot.Acquired())
        return NoteFailure(FailureKind::Other, parsed.host(), QStringLiteral("stopped"));

    CURL* easy = curl_easy_init();
    if (!easy) return NoteFailure(FailureKind::Other, parsed.host(), QStringLiteral("no transfer handle"));

    Exchange ex;
    ex.source = this;
    ex.request = &req;
    ex.host = parsed.host();
    // Markers only make sense on a text held in memory; every caller that saves sets none.
    ex.picture = !req.strSavePath.isEmpty() && !HasMarkers(req);

    curl_easy_setopt(easy, CURLOPT_URL, wire.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kCorvaneUserAgent);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The caller's Accept-Encoding line goes out verbatim and the body stays as the server sent it.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);

    // One wait limit for the connection and for every pause of the transfer.
    const long timeoutMs = long(std::max<uint32_t>(req.nTimeout, 1));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000);

    curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Instance().ShareHandle());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    CookieStore::Instance().PrepareRequests(easy);

    const QByteArray proxy = Proxy().toUtf8();
    if (!proxy.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
        // The program's own setting covers every address, whatever no_proxy says.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    // The answer of a proxy to CONNECT is not the site's answer.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    curl_slist* headers = HeaderList(req.strHeaders);
    if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    QByteArray verb = req.strVerb.trimmed().toUpper().toLatin1();
    if (verb.isEmpty()) verb = "GET";
    if (req.pPostData) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(std::strlen(req.pPostData)));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, req.pPostData);
        if (verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
    } else if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
    }

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);

    // Driven by a multi handle of its own (borrowed from the pool) so that a pause of the transfer is
    // measured exactly: libcurl's low-speed check averages over several seconds, which lets a stall in
    // mid-body run long.
    CURLM* multi = MultiPool::Instance().Take();
    if (!multi) {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        return NoteFailure(FailureKind::Other, parsed.host(), QStringLiteral("no transfer handle"));
    }
    curl_multi_add_handle(multi, easy);
    CURLcode code = CURLE_OK;
    bool stalled = false;
    bool stopped = false;
    std::optional<Clock::time_point> stopSeen;
    bool connected = false;
    const auto limit = std::chrono::milliseconds(timeoutMs);
    ex.lastActivity = Clock::now();
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) code = msg->data.result;
            }
            break;
        }
        if (!connected) {
            // The connection (and TLS) limit is libcurl's connect timeout; the stall clock starts after it.
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer > 0) {
                connected = true;
                ex.lastActivity = Clock::now();
            }
        }
        if (Clock::now() - ex.lastActivity > limit) {
            stalled = true;
            break;
        }
        if (StopRequested()) {
            // A picture about to arrive is still finished, as the pool promises for the items it
            // has started; one that takes longer (a huge or endless body) is ended.
            if (!stopSeen) stopSeen = Clock::now();
            if (Clock::now() - *stopSeen >= kStopGrace) {
                stopped = true;
                break;
            }
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // A completed exchange leaves its connection in the multi handle's cache; a cut one is closed.
    curl_multi_remove_handle(multi, easy);
    MultiPool::Instance().Give(multi);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);

    bool ok;
    if (stopped) {
        qCDebug(lcHttp) << "transfer stopped on request";
        ok = false;
    } else if (stalled) {
        qCDebug(lcHttp) << "no data within" << timeoutMs << "ms";
        ok = false;
    } else if (ex.stoppedAtMarker) {
        ok = true;
    } else if (ex.limitBroken) {
        qCDebug(lcHttp) << "size limit broken";
        ok = false;
    } else if (ex.failed) {
        ok = false;
    } else {
        ok = code == CURLE_OK;
        if (!ok) qCDebug(lcHttp) << "transfer failed:" << curl_easy_strerror(code) << errorText;
    }
    const QString host = parsed.host();
    if (!ok) {
        // A picture's temporary file goes with ex.sink. A stopped one was not tried, whatever
        // its note says.
        if (stopped) return NoteFailure(FailureKind::Other, host, QStringLiteral("stopped"));
        if (stalled)
            return NoteFailure(FailureKind::Timeout, host,
                               QStringLiteral("timed out (no data for %1 s)").arg((timeoutMs + 999) / 1000));
        if (ex.limitBroken) return NoteFailure(ex.refusedAs, host, ex.refusal, nStatus >= 400 ? nStatus : 0);
        if (ex.failed) {
            if (ex.corrupt) return NoteFailure(FailureKind::Broken, host, QStringLiteral("broken gzip body"));
            return NoteFailure(FailureKind::WriteError, host, ex.sink ? ex.sink->Error() : QString());
        }
        const FailureKind kind = KindOfCurlError(code);
        return NoteFailure(kind, host, ReasonOfCurlError(code, kind));
    }
    if (nStatus >= 400 && req.strSavePath.isEmpty())
        NoteFailure(FailureKind::HttpStatus, host, QStringLiteral("HTTP %1").arg(nStatus), nStatus);

    if (ex.picture) {
        // The file holds the picture as it will stay (inflated), and that is what the limits judge.
        if (ex.inflater && !ex.inflater->Ended())
            return NoteFailure(FailureKind::Broken, host, QStringLiteral("gzip body cut short"));
        if (ex.kept < Kilobytes(req.nMinKB))
            return NoteFailure(FailureKind::BelowMinimum, host, BelowMinimum());
        if (TooLarge(ex.kept, req)) return NoteFailure(FailureKind::AboveMaximum, host, AboveMaximum());
        if (!ex.sink) {
            // No final answer reached the body stage (HEAD, or headers only): an empty picture.
            if (nStatus >= 400)
                return NoteFailure(FailureKind::HttpStatus, host, QStringLiteral("HTTP %1").arg(nStatus),
                                   nStatus);
            ex.sink = std::make_unique<PictureSink>(req.strSavePath);
        }
        if (!ex.sink->Commit()) return NoteFailure(FailureKind::WriteError, host, ex.sink->Error());
        return true;
    }

    // An error page is never a picture, whatever its size.
    if (!req.strSavePath.isEmpty() && nStatus >= 400)
        return NoteFailure(FailureKind::HttpStatus, host, QStringLiteral("HTTP %1").arg(nStatus), nStatus);
    const quint64 size = quint64(body.size());
    if (size < Kilobytes(req.nMinKB)) return NoteFailure(FailureKind::BelowMinimum, host, BelowMinimum());
    if (TooLarge(size, req)) return NoteFailure(FailureKind::AboveMaximum, host, AboveMaximum());

    if (!req.strSavePath.isEmpty()) {
        // Saved with markers: the cut text, held in memory within the page cap.
        QByteArray content;
        if (!bGzip)
            content = body;
        else if (!InflateBody(content, body.constData(), body.size(), kPictureCeiling))
            return NoteFailure(FailureKind::Broken, host, QStringLiteral("broken gzip body"));
        PictureSink sink(req.strSavePath);
        if (!sink.Open() || !sink.Write(content.constData(), content.size()) || !sink.Commit())
            return NoteFailure(FailureKind::WriteError, host, sink.Error());
        return true;
    }
    return true;
}

void CURLSource::GetText(QString& out, unsigned flags) {
    QByteArray copy;
    if ((flags & TEXT_INFLATE) && bGzip)
        InflateBody(copy, body.constData(), body.size());
    else
        copy = body;
    // Plain bodies met the markers while they were read; compressed ones meet them now.
    if (bGzip) ApplyMarkers(copy, strSkipTo, strStopAt, 0);
    // The text ends at the first NUL (no GBK or UTF-8 character holds a zero byte): decoding
    // what follows it would only cost memory, which a bomb of zeros makes a lot of.
    const qsizetype nul = copy.indexOf('\0');
    if (nul >= 0) copy.truncate(nul);
    out = FromCodePage(copy, (flags & TEXT_UTF8) ? 65001 : 936);
    DecodeEntities(out);
}

bool InflateBody(QByteArray& out, const char* data, qsizetype size, qint64 limit) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // 15 + 32: a gzip or a zlib header, whichever the stream has.
    if (inflateInit2(&stream, 47) != Z_OK) return false;
    qsizetype offered = 0;
    char buffer[8192];
    int rc;
    do {
        if (stream.avail_in == 0 && offered < size) {
            const qsizetype piece = std::min<qsizetype>(size - offered, UINT_MAX);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + offered));
            stream.avail_in = uInt(piece);
            offered += piece;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        if (out.size() + produced > limit) {
            // A small answer that would inflate beyond what any page has is a bomb, not a page.
            out.append(buffer, qsizetype(std::max<qint64>(0, limit - out.size())));
            qCWarning(lcHttp) << "compressed answer inflates beyond" << limit << "bytes: cut there";
            rc = Z_BUF_ERROR;
            break;
        }
        out.append(buffer, produced);
    } while (rc == Z_OK);
    inflateEnd(&stream);
    return rc == Z_STREAM_END;
}

TransferStopScope::TransferStopScope(std::function<bool()> stopRequested)
    : m_stopRequested(std::move(stopRequested)), m_outer(t_stopRequested) {
    t_stopRequested = &m_stopRequested;
}

TransferStopScope::~TransferStopScope() {
    t_stopRequested = m_outer;
}

QString GetUrlCookie(const QString& url) {
    return CookieStore::Instance().CookieHeaderFor(url);
}

void SetProxy(const QString& proxy) {
    std::lock_guard lock(g_settingsMutex);
    g_proxy = proxy.trimmed();
}

QString Proxy() {
    std::lock_guard lock(g_settingsMutex);
    return g_proxy;
}

void SetMessageSink(MessageSink sink) {
    std::lock_guard lock(g_settingsMutex);
    g_messageSink = std::move(sink);
}

void ShowClientMessage(const QString& text, const QString& caption) {
    MessageSink sink;
    {
        std::lock_guard lock(g_settingsMutex);
        sink = g_messageSink;
    }
    if (sink)
        sink(text, caption);
    else
        qCWarning(lcHttp).noquote() << caption << text;
}
