#pragma once
// The bundled sample service: an HTTP server on 127.0.0.1 that the program uses as
// its HTTP proxy, answering for the served services' hosts from sample files.
//
// Sample sets live in data/samplesites/<service>/ with a routes.tsv:
//   host <TAB> path-and-query <TAB> file [<TAB> content-type [<TAB> header lines joined by "\n" literal
//     [<TAB> needed request header [<TAB> file otherwise]]]]
// '#' starts a comment line. A path-and-query ending in '*' matches every request whose
// path-and-query starts with the text before it; a '*' elsewhere stands for any run of
// characters (a random token in the query). Exact routes win, then the matching pattern
// with the most fixed characters.
// A needed request header "Name: text" answers the file only to a request whose header of that
// name (any of them, name case-insensitive) contains the text, as a login-only page does; any
// other request gets the "file otherwise" (status 200), or 403 when there is none.
// The file is relative to the service folder. Unknown addresses get 404 with a short body;
// CONNECT (https through the proxy) is recorded and refused with 502, since nothing is tunnelled.
// Connections are kept open between answers that carry their length (HTTP/1.1 keep-alive).
// The data folder can be moved with the environment variable CORVANE_SAMPLE_DATA_DIR.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

struct SampleRequest {
    QString method;       // "GET", "CONNECT", ...
    QString host;         // without port
    QString pathAndQuery; // "/a/b?c=d"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;                                 // request body, when one was sent
    qint64 receivedMs = 0;                           // when its head had arrived: steady clock, milliseconds
    QByteArray Header(const QByteArray& name) const; // case-insensitive, empty when absent
};

struct SampleBehaviour {
    int delayMs = 0;             // wait before answering
    bool stall = false;          // send the headers (and closeAfterBytes of the body, when set),
                                 // then nothing until the client gives up
    qint64 closeAfterBytes = -1; // close the connection after this many body bytes
    int status = 0;              // answer with this status instead of 200 (body still sent)
    bool gzip = false;           // gzip the body and say so in Content-Encoding
    bool brokenGzip = false;     // say gzip and send a corrupt stream
    bool endless = false;        // a body that never ends (no Content-Length)
    bool noContentLength = false;
    int chunkBytes = 0;   // send the body in pieces of this size (0 = at once)
    int chunkDelayMs = 0; // pause between pieces
    // Announce this Content-Length and keep sending filler after the body until it is reached
    // or the client leaves (-1 = the body's own length).
    qint64 announcedLength = -1;
    // Instead of the body: a gzip stream of this many zero bytes, compressed while it is sent
    // (a few hundred KB on the wire for 300 MiB inflated), without a Content-Length.
    qint64 gzipZeros = 0;
    // The first throttleTimes requests of the address get throttleStatus (with a Retry-After line
    // holding retryAfter, when set) and a short body; later ones the usual answer.
    int throttleTimes = 0;
    int throttleStatus = 429;
    QByteArray retryAfter;
};

class SampleService {
public:
    // dataDir: the folder holding the service folders (default: the project's data/samplesites).
    explicit SampleService(const QString& dataDir = QString());
    ~SampleService();

    // Loads every service folder's routes and listens on 127.0.0.1 at an ephemeral port.
    bool Start();
    void Stop();
    quint16 Port() const;
    QString ProxyUrl() const; // "http://127.0.0.1:<port>"

    // Adds or replaces one answer in code (tests).
    void SetResponse(const QString& host, const QString& pathAndQuery, const QByteArray& body,
                     const QByteArray& contentType = "text/html",
                     const QList<QPair<QByteArray, QByteArray>>& headers = {});
    void SetBehaviour(const QString& host, const QString& pathAndQuery, const SampleBehaviour& behaviour);
    void ClearBehaviours();

    // Connections accepted since the start (or the last reset). Answers whose end the client
    // can tell keep their connection open for the next request, as a real server's do.
    int ConnectionsAccepted() const;
    void ResetConnectionCount();
    // The first answer on every new connection waits this much longer (what TCP and TLS set-up
    // cost against a distant server).
    void SetConnectionDelay(int ms);

    // Every request received, in arrival order.
    QList<SampleRequest> Requests() const;
    void ClearRequests();
    // How many requests for this host and path-and-query arrived.
    int RequestCount(const QString& host, const QString& pathAndQuery) const;
    // The most requests to one host that were open at once (from the arrival of a request's head
    // until its answer starts), since the start or the last ClearRequests. An empty host: the
    // most requests open at once to all hosts together.
    int MaxOpenRequests(const QString& host) const;

    static QString DefaultDataDir();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
