#pragma once
// The HTTP client: one complete exchange per Request, on libcurl.
// Every caller builds its own ST_URLREQUEST and CURLSource and drops them when done.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

enum FetchFlags : unsigned {
    FETCH_FRESH = 0,
    FETCH_INFLATE_TO_CHECK = 1, // a gzip body is inflated before validation (nMinLength, strBadText)
    // What the download workers pass (the name is older than the client: there is no cache).
    FETCH_CACHED = FETCH_INFLATE_TO_CHECK | 2,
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

    // Empties the address, headers, markers, save path and namer; timeout 20000, no size limits.
    // strBadText, nMinLength, nTries and nRetryDelay keep their values.
    void Reset();

    QString strUrl;
    QString strHeaders;        // extra header lines, CR LF between lines
    QByteArray strSkipTo;      // drop the body up to and including this marker
    QByteArray strStopAt;      // cut the body here and stop reading
    QByteArray strBadText;     // an answer containing this counts as a failed attempt
    QString strSavePath;       // when set, a successful body is written to this file (see Request)
    // The page that named this address (empty: the user did). When that page is not on this
    // machine or its network, a picture there is refused; redirects are judged the same way
    // by the address that sent them.
    QString strNamedBy;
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
    AboveCeiling, // a picture larger than the 256 MiB any picture may have (no maximum of the user's)
    WriteError, // the file could not be created, written or renamed
    Other,
    Proxy,        // the proxy failed or answered itself (refused, not found, login, tunnel, its error page)
    Untrusted,    // the server's certificate is not trusted
    NotPicture,   // a picture answered with an HTML or XML page
    LocalAddress, // a page from elsewhere led to this machine or its network
    Stopped,      // the thread's stop ended it (not a failure of the request: never the thread's first)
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
    // The last body as text (entities decoded); see TextFlags. A NUL byte does not end it.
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
    // How the last exchange made on the calling thread ended (kind None when it gave what was
    // asked for), so that a caller seeing an unexpected page can tell an error page from it.
    static RequestFailure LastResultOnThread();
    // The address (after redirects) of the last text answer the calling thread received: the
    // page that names what a lister hands over next.
    static QString LastPageOnThread();

private:
    bool m_addressRejected = false; // the last Request could not read its address
    bool m_fromProxy = false;       // the last answer was the proxy's own
    qint64 m_retryAfter = 0;        // seconds the last answer's Retry-After asked for
    QString m_url;                  // the last exchange's address (its host is read only when a failure names it)
    RequestFailure m_failure;
    void NoteFailure(const RequestFailure& failure);
};

// What a server can make the client hold or write. Text answers (no save path) are kept in
// memory up to kTextAnswerCap; a picture streams to its file and is refused beyond its
// nMaxKB, or beyond kPictureCeiling when nMaxKB is 0. Inflated sizes count, not the wire's.
inline constexpr qint64 kTextAnswerCap = qint64(32) << 20;
inline constexpr qint64 kPictureCeiling = qint64(256) << 20;

// zlib inflation of a gzip or zlib stream; true only when the stream ended properly.
// Inflation stops (false, and *overLimit true when given) once `out` would grow beyond `limit` bytes.
bool InflateBody(QByteArray& out, const char* data, qsizetype size, qint64 limit = kTextAnswerCap,
                 bool* overLimit = nullptr);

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

// Trust: a certificate authority (PEM file) trusted beside the store, which is the one named by
// CURL_CA_BUNDLE, else SSL_CERT_FILE / SSL_CERT_DIR, else the system's. Empty path: none.
// False (with a reason) when the file cannot be read or holds no certificate.
bool SetExtraCaFile(const QString& path, QString* error = nullptr);
// Whether a file would do for SetExtraCaFile, without applying it.
bool CheckCaFile(const QString& path, QString* error = nullptr);
QString ExtraCaFile();
// The certificate files requests trust beyond the system store (the environment's, the extra
// one), for the login window, which must trust the same.
QStringList TrustedCaFiles();
// Reads the environment again and forgets the extra file (tests).
void ResetTrustForTests();

// Whether a failed attempt waits its request's nRetryDelay before the next one (on by
// default). Only a harness that feeds the program made-up answers at full speed turns the
// waits off; the attempts themselves stay as many as the request asks.
void SetRetryPauses(bool on);

// Where the client's messages ("网址解析出错：%s") go; the application registers one.
using MessageSink = std::function<void(const QString& text, const QString& caption)>;
void SetMessageSink(MessageSink sink);
// Shows a message through the registered sink (or the debug log when none is registered).
void ShowClientMessage(const QString& text, const QString& caption = QStringLiteral("Corvane"));
