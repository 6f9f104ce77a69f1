#pragma once
// The HTTP client: one complete exchange per Request, on libcurl.
// Every caller builds its own ST_URLREQUEST and CURLSource and drops them when done.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

enum FetchFlags : unsigned {
    FETCH_FRESH = 0,
    FETCH_CACHED = 3, // download workers: a gzip body is inflated before validation
};

enum TextFlags : unsigned {
    TEXT_INFLATE = 1, // inflate the body when the answer was gzip-encoded
    TEXT_UTF8 = 2,    // decode as UTF-8 instead of GBK
};

struct ST_URLREQUEST {
    ST_URLREQUEST(const QString& url = QString(), const QString& savePath = QString(),
                  uint32_t timeoutMs = 20000);
    ~ST_URLREQUEST();
    ST_URLREQUEST(const ST_URLREQUEST&) = delete;
    ST_URLREQUEST& operator=(const ST_URLREQUEST&) = delete;

    // Empties the address, headers, markers and save path; verb GET, timeout 20000, no size limits.
    // strBadText, nMinLength, nTries and nRetryDelay keep their values.
    void Reset();

    QString strUrl;
    QString strVerb = QStringLiteral("GET");
    QString strHeaders;        // extra header lines, CR LF between lines
    QByteArray strSkipTo;      // drop the body up to and including this marker
    QByteArray strStopAt;      // cut the body here and stop reading
    QByteArray strBadText;     // an answer containing this counts as a failed attempt
    QString strSavePath;       // when set, a successful body is written to this file (see Request)
    char* pPostData = nullptr; // owned (allocated with new char[]), NUL-terminated; freed by Reset
    uint32_t nTimeout = 20000; // ms: connection and every stall of the transfer
    uint32_t nMinKB = 0;
    uint32_t nMaxKB = 0;     // 0 = no upper limit
    uint32_t nMinLength = 0; // validation: body must be longer than this
    uint8_t nTries = 1;
    uint8_t nRetryDelay = 1; // seconds after each failed attempt
};

// Why an exchange did not give what was asked for. Download workers sort their pictures by
// it; the listing names the first one when a site gave nothing.
enum class FailureKind : uint8_t {
    None,
    BadAddress,
    HostNotFound,
    Refused,
    Timeout,
    HttpStatus, // an answer with status 400 or above
    Broken,     // the connection ended before the body was complete
    BelowMinimum,
    AboveMaximum,
    WriteError, // the file could not be created, written or renamed
    Other,
};

struct RequestFailure {
    FailureKind kind = FailureKind::None;
    QString host;   // never the path or query, which may carry a token
    QString reason; // short text for people: "HTTP 404", "timed out after 10 s", ...
    long status = 0;
    int systemError = 0; // errno of a WriteError (0 when unknown): the caller tells a bad name from a full disk
    bool Failed() const { return kind != FailureKind::None; }
};

class CURLSource {
public:
    CURLSource();
    ~CURLSource();

    // One or more attempts of Request with validation.
    bool Fetch(ST_URLREQUEST& req, unsigned flags = FETCH_FRESH);
    // Exactly one exchange. True whatever the HTTP status, so that adapters read error pages too;
    // with strSavePath the file is written only for a status below 400, a gzip body is inflated
    // first, and it appears under its name only when complete (false when it cannot be written).
    // An address that is not http(s) with a host is reported through the message sink.
    bool Request(ST_URLREQUEST& req, unsigned flags = FETCH_FRESH);
    // The last body as text (entities decoded); see TextFlags.
    void GetText(QString& out, unsigned flags = TEXT_INFLATE);

    // HTTP status of the last exchange (0 when none arrived).
    long nStatus = 0;
    QString strRawHeaders;
    QByteArray body;
    QByteArray strSkipTo;
    QByteArray strStopAt;
    bool bGzip = false; // the final answer said Content-Encoding: gzip

    // Why the last Request failed (kind None when it gave what was asked for). A text answer
    // with an error status is handed over all the same, and still reported here.
    const RequestFailure& LastFailure() const { return m_failure; }
    // The first failure of any exchange made on the calling thread since the last clear, so
    // that code which only sees the end of a job (the listing) can say why it came back empty.
    static RequestFailure FirstFailureOnThread();
    static void ClearFailuresOnThread();

private:
    bool m_addressRejected = false; // the last Request could not read its address
    RequestFailure m_failure;
    bool NoteFailure(FailureKind kind, const QString& host, const QString& reason, long status = 0,
                     int systemError = 0);
};

// What a server can make the client hold or write. Text answers (no save path) are kept in
// memory up to kTextAnswerCap; a picture streams to its file and is refused beyond its
// nMaxKB, or beyond kPictureCeiling when nMaxKB is 0. Inflated sizes count, not the wire's.
inline constexpr qint64 kTextAnswerCap = qint64(32) << 20;
inline constexpr qint64 kPictureCeiling = qint64(256) << 20;

// zlib inflation of a gzip or zlib stream; true only when the stream ended properly.
// Inflation stops (false) once `out` would grow beyond `limit` bytes.
bool InflateBody(QByteArray& out, const char* data, qsizetype size, qint64 limit = kTextAnswerCap);

// While one of these lives, a transfer the calling thread makes that has not completed 0.7 s
// after `stopRequested` returned true is ended (the exchange fails and leaves no file), and
// Fetch makes no further attempt. A picture about to arrive is thus still finished, a huge or
// endless one does not hold the stop. The download workers hold one on the pool's stop flag.
class TransferStopScope {
public:
    explicit TransferStopScope(std::function<bool()> stopRequested);
    ~TransferStopScope();
    TransferStopScope(const TransferStopScope&) = delete;
    TransferStopScope& operator=(const TransferStopScope&) = delete;

private:
    std::function<bool()> m_stopRequested;
    const std::function<bool()>* m_outer;
};

// "name=value; name=value" of the cookie store for an address.
QString GetUrlCookie(const QString& url);

// The designed user agent, sent with every request.
extern const char* const kCorvaneUserAgent;

// libcurl's process-wide set-up; every user of libcurl in the program calls this first (cheap after once).
void EnsureCurlInitialised();

// Closes the connections kept open for reuse. Requests open new ones as needed.
void DropKeptConnections();

// Process-wide proxy for every request ("http://127.0.0.1:8080"); empty = the environment.
void SetProxy(const QString& proxy);
QString Proxy();

// Whether a failed attempt waits its request's nRetryDelay before the next one (on by
// default). Only a harness that feeds the program made-up answers at full speed turns the
// waits off; the attempts themselves stay as many as the request asks.
void SetRetryPauses(bool on);

// Where the client's messages ("网址解析出错：%s") go; the application registers one.
using MessageSink = std::function<void(const QString& text, const QString& caption)>;
void SetMessageSink(MessageSink sink);
// Shows a message through the registered sink (or the debug log when none is registered).
void ShowClientMessage(const QString& text, const QString& caption = QStringLiteral("Corvane"));
