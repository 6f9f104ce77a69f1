/*
 * Runs a local HTTP server that answers requests for other hosts' addresses from sample files or
 * from bodies set in code, and can delay, throttle, cut short or corrupt the answers as told.
 * Start loads the routes, binds a loopback port and launches an accept thread, which gives a
 * connection its own thread. That thread reads requests one after another, records them, looks up
 * an answer and a behaviour for the address, and sends the result. Tables, recorded requests and
 * open counts share one mutex, the connection list has another, and a stop flag ends the loops.
 */
#include "samplesites/SampleService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

Q_LOGGING_CATEGORY(lcSample, "corvane.samplesites", QtWarningMsg)

#ifndef CORVANE_SAMPLE_DATA_DIR
#define CORVANE_SAMPLE_DATA_DIR "data/samplesites"
#endif

QByteArray SampleRequest::Header(const QByteArray& name) const {
    // The first header of that name wins, in whatever case it was sent. An absent header and one
    // with an empty value both give an empty result.
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return QByteArray();
}

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// What an address answers with, before any behaviour changes it. Route files fill the file form
// and SetResponse the body form; fromFile tells which one counts.
struct Answer {
    QString file;    // sample file to read at request time, or
    QByteArray body; // a body given in code
    bool fromFile = false;
    QByteArray contentType;
    HeaderList headers;
    // Login-only answers: the request must carry this header holding this text, else it
    // gets otherwiseFile (or 403 when that is empty).
    QByteArray neededHeader;
    // Empty means that the header's presence is enough, whatever its value.
    QByteArray neededText;
    QString otherwiseFile;
};

// Whether the text matches a pattern in which every '*' stands for any run of characters.
bool MatchesWildcards(const QString& pattern, const QString& text) {
    // The pieces between the stars must appear in order: the first at the start, the last at the
    // end, the middle ones at their leftmost place after the piece before. The pattern must hold
    // at least one star, since a single piece would be counted as both start and end.
    const QStringList parts = pattern.split(QLatin1Char('*'));
    if (!text.startsWith(parts.front())) return false;
    qsizetype at = parts.front().size();
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        const qsizetype found = text.indexOf(parts.at(i), at);
        if (found < 0) return false;
        at = found + parts.at(i).size();
    }
    // The length test keeps the last piece from overlapping text already used: "/a*a" must not
    // match "/a", where 0 characters are left but 1 is needed.
    return text.size() - at >= parts.back().size() && text.endsWith(parts.back());
}

// Answers and behaviours by host and path-and-query: exact entries first, then the prefix
// entry (a pattern that ends in '*') or wildcard entry (a '*' elsewhere, for addresses that
// carry a random token before the parts that matter) with the most fixed characters.
template <class T> class AddressTable {
public:
    void Set(const QString& host, const QString& pattern, const T& value) {
        const QString h = host.toLower();
        if (pattern.chopped(1).contains(QLatin1Char('*')))
            m_wildcard[h][pattern] = value;
        else if (pattern.endsWith(QLatin1Char('*')))
            m_prefix[h][pattern.chopped(1)] = value;
        else
            m_exact[h][pattern] = value;
    }
    std::optional<T> Find(const QString& host, const QString& pathAndQuery) const {
        const QString h = host.toLower();
        const auto exact = m_exact.constFind(h);
        if (exact != m_exact.cend()) {
            const auto it = exact->constFind(pathAndQuery);
            if (it != exact->cend()) return *it;
        }
        // Points into the maps, so the caller must hold the lock that guards the table until the
        // value has been copied into the result.
        const T* best = nullptr;
        // Starts below zero so that the empty prefix, of length 0, can still win when nothing
        // longer matches.
        qsizetype bestLength = -1;
        const auto prefixes = m_prefix.constFind(h);
        if (prefixes != m_prefix.cend()) {
            for (auto it = prefixes->cbegin(); it != prefixes->cend(); ++it) {
                if (pathAndQuery.startsWith(it.key()) && it.key().size() > bestLength) {
                    best = &it.value();
                    bestLength = it.key().size();
                }
            }
        }
        const auto wildcards = m_wildcard.constFind(h);
        if (wildcards != m_wildcard.cend()) {
            for (auto it = wildcards->cbegin(); it != wildcards->cend(); ++it) {
                const qsizetype fixed = it.key().size() - it.key().count(QLatin1Char('*'));
                if (fixed > bestLength && MatchesWildcards(it.key(), pathAndQuery)) {
                    best = &it.value();
                    bestLength = fixed;
                }
            }
        }
        return best ? std::optional<T>(*best) : std::nullopt;
    }
    void Clear() {
        m_exact.clear();
        m_prefix.clear();
        m_wildcard.clear();
    }

private:
    // Exact entries are looked up by key. The other two kinds are scanned in full, and their
    // sorted maps make the choice between equal candidates repeatable.
    QHash<QString, QHash<QString, T>> m_exact;
    QHash<QString, QMap<QString, T>> m_prefix;
    QHash<QString, QMap<QString, T>> m_wildcard;
};

// Gives the type for a route that names none. It goes by the part after the last dot, in lower
// case, so "a.JPG" gives image/jpeg; an unknown or missing suffix is sent as plain bytes.
QByteArray ContentTypeFor(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return "image/jpeg";
    if (ext == QLatin1String("png")) return "image/png";
    if (ext == QLatin1String("gif")) return "image/gif";
    if (ext == QLatin1String("json")) return "application/json";
    if (ext == QLatin1String("js")) return "application/javascript";
    if (ext == QLatin1String("xml")) return "text/xml";
    if (ext == QLatin1String("txt")) return "text/plain";
    if (ext == QLatin1String("html") || ext == QLatin1String("htm")) return "text/html";
    return "application/octet-stream";
}

// The phrase that completes the status line. A behaviour may set a number not listed here, such as
// 418, and the line must still be well formed, hence the neutral default.
const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Compresses a whole body in one call; the result is empty when zlib cannot be set up. Adding 16
// to the window bits makes zlib write a gzip header and trailer instead of its own format.
QByteArray Gzip(const QByteArray& data) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // Sized to zlib's upper bound, so a single deflate call with Z_FINISH can complete the stream
    // without a loop for more output space.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Splits "host[:port]" (or "[v6]:port") and lowers the host.
QString HostOf(const QByteArray& authority) {
    QByteArray host = authority;
    if (host.startsWith('[')) {
        const qsizetype end = host.indexOf(']');
        host = end > 0 ? host.mid(1, end - 1) : host.mid(1);
    } else {
        const qsizetype colon = host.lastIndexOf(':');
        if (colon >= 0) host.truncate(colon);
    }
    return QString::fromLatin1(host).toLower();
}

// One client connection and its thread. The flag is shared with the thread, which raises it as its
// last act, so the accept loop can join finished threads without waiting for busy ones.
struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

// The state behind the service, used by the caller's thread, the accept thread and the connection
// threads. The members mutex, connectionsMutex and wakeMutex guard separate things, and no code
// here holds two of them at once.
struct SampleService::Impl {
    QString dataDir;
    quint16 port = 0;
    // Also tells whether the service runs: -1 means stopped, and both Start and Stop test it.
    int listenFd = -1;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex; // answers, behaviours, requests
    AddressTable<Answer> answers;
    AddressTable<SampleBehaviour> behaviours;
    QList<SampleRequest> requests;

    std::mutex connectionsMutex;
    std::list<Connection> connections;
    // Descriptors that Stop may shut down. A connection removes its own before closing it, so a
    // number the system has since reused is never touched.
    std::set<int> openSockets;
    std::condition_variable wake; // interrupts pauses when the service stops
    std::mutex wakeMutex;

    // Requests open per host (guarded by mutex): now, and the most at once.
    QHash<QString, int> openNow;
    QHash<QString, int> openMost;
    // Counts a request in under its host and under the total, and raises the peak of both. With
    // two requests open on one host and one on another, the peaks are 2, 1 and 3.
    void NoteOpened(const QString& host) {
        std::lock_guard lock(mutex);
        const int n = ++openNow[host];
        openMost[host] = std::max(openMost.value(host), n);
        // The empty host stands for all hosts together.
        const int all = ++openNow[QString()];
        openMost[QString()] = std::max(openMost.value(QString()), all);
    }
    void NoteAnswered(const QString& host) {
        std::lock_guard lock(mutex);
        --openNow[host];
        --openNow[QString()];
    }
    // Counts a request as open for as long as it lives, or until Done.
    struct OpenRequest {
        Impl* impl;
        QString host;
        bool open = true;
        OpenRequest(Impl* i, const QString& h) : impl(i), host(h) { impl->NoteOpened(host); }
        ~OpenRequest() { Done(); }
        // May be called early and is called again by the destructor; the flag makes the second
        // call do nothing, so the counts drop once per request.
        void Done() {
            if (open) impl->NoteAnswered(host);
            open = false;
        }
    };
    // Whether the request is one of the first throttleTimes of its address (counted in `requests`,
    // which already holds it); then status and headers say so. Called under mutex.
    bool Throttles(const SampleRequest& request, const SampleBehaviour& behaviour, int& status,
                   HeaderList& headers) const {
        // A behaviour without a positive count never throttles.
        if (behaviour.throttleTimes <= 0) return false;
        int seen = 0;
        for (const SampleRequest& r : requests)
            if (r.host == request.host && r.pathAndQuery == request.pathAndQuery) ++seen;
        // The current request is already counted. With throttleTimes 2, the first two requests see
        // 1 and 2 and are throttled; the third sees 3 and gets the normal answer. ClearRequests
        // starts this count again.
        if (seen > behaviour.throttleTimes) return false;
        status = behaviour.throttleStatus;
        if (!behaviour.retryAfter.isEmpty())
            headers.append({QByteArray("Retry-After"), behaviour.retryAfter});
        return true;
    }

    void LoadRoutes();
    void LoadRouteFile(const QString& serviceFolder);
    std::atomic<int> connectionsAccepted{0};
    std::atomic<int> connectionDelayMs{0};

    void AcceptLoop();
    void Serve(int fd);
    // Answers one request read from `buffer` (and the socket); true when the connection stays
    // open for the next one. Bytes of a following request stay in `buffer`.
    bool ServeOne(int fd, QByteArray& buffer, bool firstOnConnection);

    // Sleeps unless the service stops first; false when it stopped.
    bool Pause(int ms) {
        // The wait returns the value of the stop flag, so the negation is true when the full time
        // has passed. Stop sets the flag under wakeMutex, which keeps its wake-up from falling
        // between the check and the wait.
        std::unique_lock lock(wakeMutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }

    bool SendAll(int fd, const char* data, qsizetype size) {
        while (size > 0) {
            if (stopping) return false;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // the signal could end the whole process. A send may take part of the data, so the
            // loop moves on by what was accepted.
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }
    bool SendAll(int fd, const QByteArray& data) { return SendAll(fd, data.constData(), data.size()); }

    // Waits until the client closes its side (or the service stops, or `maxMs` pass when not -1).
    // A gzip stream of `count` zero bytes, deflated piece by piece as it goes out, so that the
    // service never holds what the stream inflates to.
    bool SendGzipZeros(int fd, qint64 count) {
        z_stream stream;
        std::memset(&stream, 0, sizeof stream);
        if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        // One block of 1 MiB serves as input over and over. A count of 2.5 MiB is fed as 1, 1 and
        // 0.5 MiB, and memory use stays the same for any count.
        static const QByteArray zeros(1 << 20, '\0');
        QByteArray out(1 << 16, Qt::Uninitialized);
        bool ok = true;
        int rc = Z_OK;
        while (ok && rc != Z_STREAM_END && !stopping) {
            // New input is handed over once zlib has used up the last block, since a block may
            // need several rounds of the output buffer.
            if (stream.avail_in == 0 && count > 0) {
                const qint64 n = std::min<qint64>(count, zeros.size());
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
                stream.avail_in = uInt(n);
                count -= n;
            }
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            // Once the last block is handed over, count is 0 and Z_FINISH is passed on every
            // further call until zlib reports the end of the stream, as it requires.
            rc = deflate(&stream, count > 0 ? Z_NO_FLUSH : Z_FINISH);
            const qsizetype produced = out.size() - qsizetype(stream.avail_out);
            if (produced > 0) ok = SendAll(fd, out.constData(), produced);
        }
        deflateEnd(&stream);
        // False when sending failed or the service stopped before the gzip trailer went out.
        return ok && rc == Z_STREAM_END;
    }

    void WaitForClientToLeave(int fd, int maxMs = -1) {
        char scratch[4096];
        const auto start = std::chrono::steady_clock::now();
        while (!stopping) {
            if (maxMs >= 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(maxMs))
                return;
            pollfd p{fd, POLLIN, 0};
            // The short timeout lets the loop notice a stop or the time limit while the client is
            // silent, so maxMs may be overrun by up to about 100 ms.
            const int r = ::poll(&p, 1, 100);
            if (r < 0 && errno != EINTR) return;
            if (r > 0) {
                // Whatever the client still sends is read and thrown away; end of stream or an
                // error ends the wait.
                const ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
                if (n <= 0) return;
            }
        }
    }

    // Reads until the blank line that ends the request head; false on a closed or silent client.
    bool ReadHead(int fd, QByteArray& buffer, qsizetype& headEnd) {
        char chunk[8192];
        for (;;) {
            // Searched before any read, because the buffer may already hold the next request,
            // received together with the one before.
            headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd >= 0) return true;
            // A head that has not ended within 1 MiB is given up, which bounds the memory a
            // connection can take here.
            if (buffer.size() > 1024 * 1024 || stopping) return false;
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 200);
            // A timeout just loops back to the stop check, so an idle connection that is kept open
            // can wait as long as the service runs.
            if (r == 0) continue;
            if (r < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, n);
        }
    }
};

void SampleService::Impl::LoadRoutes() {
    // Folders are read in name order. When two of them route the same host and pattern, the later
    // folder's entry replaces the earlier one.
    const QDir root(dataDir);
    for (const QString& service : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        LoadRouteFile(root.filePath(service));
}

void SampleService::Impl::LoadRouteFile(const QString& serviceFolder) {
    QFile file(QDir(serviceFolder).filePath(QStringLiteral("routes.tsv")));
    // A folder without a readable routes.tsv adds no routes and is passed over without a warning.
    if (!file.open(QIODevice::ReadOnly)) return;
    int lineNumber = 0;
    for (QByteArray line : file.readAll().split('\n')) {
        ++lineNumber;
        // Only line endings are removed. Trimming the whole line would drop leading or trailing
        // tabs and with them the empty columns that keep the later ones in place.
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        // Tab-separated columns: host, path pattern, file, content type, extra headers, needed
        // header, file to send otherwise. The first three are required; a line lacking one is
        // reported and skipped, and the rest of the file still loads.
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 3 || f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty()) {
            qCWarning(lcSample) << file.fileName() << "line" << lineNumber << "needs host, path and file";
            continue;
        }
        Answer a;
        a.fromFile = true;
        // The path is only stored here. The file is opened when a request comes, so a changed
        // sample takes effect without a restart.
        a.file = QDir(serviceFolder).filePath(QString::fromUtf8(f[2]));
        a.contentType = f.size() > 3 && !f[3].isEmpty() ? f[3] : ContentTypeFor(a.file);
        if (f.size() > 4) {
            // Header lines are joined by the two characters backslash and n.
            QByteArray joined = f[4];
            for (const QByteArray& header : joined.replace("\\n", "\n").split('\n')) {
                const qsizetype colon = header.indexOf(':');
                if (colon > 0)
                    a.headers.append({header.left(colon).trimmed(), header.mid(colon + 1).trimmed()});
            }
        }
        if (f.size() > 5 && !f[5].isEmpty()) {
            // "Cookie: uid=" asks for a Cookie header that contains "uid=". Without a colon the
            // column is just a header name, and any value of that header will do.
            const qsizetype colon = f[5].indexOf(':');
            a.neededHeader = colon > 0 ? f[5].left(colon).trimmed() : f[5].trimmed();
            a.neededText = colon > 0 ? f[5].mid(colon + 1).trimmed() : QByteArray();
            if (f.size() > 6 && !f[6].isEmpty())
                a.otherwiseFile = QDir(serviceFolder).filePath(QString::fromUtf8(f[6]));
        }
        answers.Set(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), a);
    }
}

void SampleService::Impl::AcceptLoop() {
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        // Waits in steps of 100 ms so that the loop sees the stop flag even when no client
        // connects.
        const int r = ::poll(&p, 1, 100);
        if (r <= 0) continue;
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connectionsAccepted.fetch_add(1);

        // Held while the entry is added and its thread started, so the new thread cannot remove
        // its socket from openSockets before the set-up here is complete.
        std::lock_guard lock(connectionsMutex);
        // Reap the connections that are done so that a long benchmark does not pile up threads.
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->finished->load()) {
                // Joining under the lock cannot block for long: the thread raises its flag after
                // it has released this same lock and closed its socket, and does nothing more
                // after that.
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        openSockets.insert(fd);
        Connection& c = connections.emplace_back();
        // The thread gets its own copy of the shared pointer, so the flag outlives the list entry,
        // which Stop moves to another list.
        auto finished = c.finished;
        c.thread = std::thread([this, fd, finished] {
            Serve(fd);
            {
                std::lock_guard inner(connectionsMutex);
                openSockets.erase(fd);
            }
            ::close(fd);
            finished->store(true);
        });
    }
}

void SampleService::Impl::Serve(int fd) {
    // Connections stay open between well-delimited answers, as a real server's do, so that a
    // client's reuse of them shows in the count of connections accepted.
    QByteArray buffer;
    // The buffer lives across the calls because a read may bring in bytes of the next request. All
    // the work is in the condition; the loop ends with the first answer that must close the
    // connection.
    for (bool first = true; ServeOne(fd, buffer, first); first = false) {
    }
}

bool SampleService::Impl::ServeOne(int fd, QByteArray& buffer, bool firstOnConnection) {
    qsizetype headEnd = -1;
    if (!ReadHead(fd, buffer, headEnd)) return false;

    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // Trimming takes off the carriage return. A request line needs method, target and version, so
    // "GET /" alone gets a 400.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 3) {
        SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    SampleRequest request;
    request.method = QString::fromLatin1(requestLine[0]);
    const QByteArray target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Split at the first colon, so "Host: demo:80" keeps "demo:80" as its value.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    // A proxy sees absolute addresses; a plain server sees a path and the Host line.
    if (request.method == QLatin1String("CONNECT")) {
        // A tunnel request has no path, so its whole target is recorded in that place: "demo:443"
        // gives host "demo" and path "demo:443".
        request.host = HostOf(target);
        request.pathAndQuery = QString::fromLatin1(target);
    } else if (target.startsWith("http://") || target.startsWith("https://")) {
        const QByteArray rest = target.mid(target.indexOf("://") + 3);
        // The host ends at the earliest of the three characters, or at the end of the text.
        // "demo:80?x=1" gives host "demo" and path "/?x=1", the slash being added so that patterns
        // can rely on it.
        qsizetype pathStart = rest.size();
        for (const char c : {'/', '?', '#'}) {
            const qsizetype at = rest.indexOf(c);
            if (at >= 0 && at < pathStart) pathStart = at;
        }
        request.host = HostOf(rest.left(pathStart));
        QByteArray path = rest.mid(pathStart);
        if (!path.startsWith('/')) path.prepend('/');
        request.pathAndQuery = QString::fromLatin1(path);
    } else {
        request.host = HostOf(request.Header("Host"));
        request.pathAndQuery = QString::fromLatin1(target);
    }
    // A fragment is not part of what a server looks up, so it is cut off before the address is
    // recorded and matched.
    const qsizetype fragment = request.pathAndQuery.indexOf(QLatin1Char('#'));
    if (fragment >= 0 && request.method != QLatin1String("CONNECT")) request.pathAndQuery.truncate(fragment);

    // A request body, when there is one, is read in full so that closing never resets the answer.
    const qint64 bodyLength = std::max<qint64>(0, request.Header("Content-Length").toLongLong());
    // Takes what arrived together with the head, then removes head and body from the buffer so
    // that it starts at the next request.
    request.body = buffer.mid(headEnd + 4, qsizetype(std::min<qint64>(bodyLength, buffer.size())));
    buffer.remove(0, headEnd + 4 + request.body.size());
    while (request.body.size() < bodyLength && !stopping) {
        char chunk[8192];
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        const qsizetype wanted = qsizetype(bodyLength - request.body.size());
        // Bytes beyond the announced length belong to the next request. With 6 bytes wanted and 8
        // received, 6 go to the body and 2 back to the buffer.
        request.body.append(chunk, std::min<qsizetype>(n, wanted));
        if (n > wanted) buffer.append(chunk + wanted, n - wanted);
    }

    // Steady time has no fixed starting date, so these values are good for the distance between
    // requests, not for telling the time of day.
    request.receivedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    // From here on the request counts as open. The destructor counts it out on the paths that
    // return before Done is called.
    OpenRequest openRequest(this, request.host);
    std::optional<Answer> answer;
    SampleBehaviour behaviour;
    int throttledStatus = 0;
    HeaderList throttledHeaders;
    {
        // One lock covers recording and lookup, since Throttles expects the request to be in the
        // list already. Answer and behaviour are copied out, so the file reads, pauses and sends
        // below run without holding up other connections.
        std::lock_guard lock(mutex);
        requests.append(request);
        answer = answers.Find(request.host, request.pathAndQuery);
        behaviour = behaviours.Find(request.host, request.pathAndQuery).value_or(SampleBehaviour());
        if (!Throttles(request, behaviour, throttledStatus, throttledHeaders)) throttledStatus = 0;
    }
    // Throttling comes before everything else: the sample, the delays and the other settings of
    // the behaviour play no part in this answer, and the connection is closed after it.
    if (throttledStatus != 0) {
        const QByteArray text = "Too many requests, slow down.\n";
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(throttledStatus) + ' ' + Reason(throttledStatus) +
            "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size()) + "\r\n";
        for (const auto& h : throttledHeaders)
            head += h.first + ": " + h.second + "\r\n";
        openRequest.Done();
        SendAll(fd, head + "Connection: close\r\n\r\n" + text);
        ::shutdown(fd, SHUT_WR);
        WaitForClientToLeave(fd, 5000);
        return false;
    }

    if (request.method == QLatin1String("CONNECT")) {
        // The sample service does not tunnel TLS: a client that wants https must fail here, never
        // fall back to plain HTTP.
        const QByteArray text = "The sample service does not tunnel https.\n";
        SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: " +
                        QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
        return false;
    }

    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/html";
    HeaderList extraHeaders;
    // One header line with the needed name and text is enough. Otherwise the substitute file is
    // sent under the content type and extra headers of the normal answer, or, if there is none,
    // the answer is dropped and 403 remains.
    if (answer && !answer->neededHeader.isEmpty()) {
        bool carried = false;
        for (const auto& h : request.headers)
            if (h.first.compare(answer->neededHeader, Qt::CaseInsensitive) == 0 &&
                h.second.contains(answer->neededText))
                carried = true;
        if (!carried) {
            if (answer->otherwiseFile.isEmpty()) {
                answer.reset();
                status = 403;
            } else {
                answer->file = answer->otherwiseFile;
            }
        }
    }
    if (answer) {
        contentType = answer->contentType;
        extraHeaders = answer->headers;
        if (answer->fromFile) {
            QFile file(answer->file);
            if (file.open(QIODevice::ReadOnly)) {
                body = file.readAll();
            } else {
                qCWarning(lcSample) << "sample file missing:" << answer->file;
                // The extra headers of the route are still sent with this 404, as they were taken
                // over before the file was opened.
                status = 404;
                contentType = "text/plain";
                body = "Sample file missing.\n";
            }
        } else {
            body = answer->body;
        }
    } else if (status == 403) {
        contentType = "text/plain";
        body = "This sample needs a login.\n";
    } else {
        status = 404;
        contentType = "text/plain";
        body = "No sample for this address.\n";
    }
    // Replaces the number alone; the body found above stays. A sample page can thus be sent with
    // status 500, and an address without a sample can answer 200 with the "No sample" text.
    if (behaviour.status != 0) status = behaviour.status;
    if (behaviour.gzip || behaviour.brokenGzip) {
        body = Gzip(body);
        if (behaviour.brokenGzip && body.size() >= 8) {
            // The data inflates, but the trailer's checksum is wrong: the stream never ends well.
            for (qsizetype i = body.size() - 8; i < body.size() - 4; ++i)
                body[i] = char(~body[i]);
        }
        extraHeaders.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    }

    // What setting up a connection to a distant server costs, once per connection.
    const int connectionDelay = firstOnConnection ? connectionDelayMs.load() : 0;
    // Both delays are served in one pause: with 50 ms for the connection and 200 for the
    // behaviour, the first request waits 250 ms and later ones on that connection 200. If the
    // service stops meanwhile, nothing is sent.
    if (connectionDelay + behaviour.delayMs > 0 && !Pause(connectionDelay + behaviour.delayMs)) return false;

    // Only an answer whose end the client can tell leaves the connection usable.
    const bool closeRequested =
        request.Header("Connection").toLower().contains("close") || requestLine[2].trimmed() != "HTTP/1.1";
    // A stalled, cut or endless answer, or one with no length or a set length, leaves the client
    // unable to tell where the next answer would start. HEAD requests are closed as well.
    const bool keepOpen = !closeRequested && !behaviour.stall && behaviour.closeAfterBytes < 0 &&
                          !behaviour.endless && !behaviour.noContentLength && behaviour.gzipZeros <= 0 &&
                          behaviour.announcedLength < 0 && request.method != QLatin1String("HEAD");

    if (behaviour.gzipZeros > 0 && !behaviour.gzip && !behaviour.brokenGzip)
        extraHeaders.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));

    // Counted as answered before the first byte goes out. A client that sends its next request on
    // seeing this answer would otherwise appear to have two open at once.
    openRequest.Done();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    // A set length is sent even if it disagrees with the body. The endless, unmeasured and
    // gzip-zeros forms carry no length otherwise, so the closing of the connection marks their
    // end.
    if (behaviour.announcedLength >= 0)
        head += "Content-Length: " + QByteArray::number(behaviour.announcedLength) + "\r\n";
    else if (!behaviour.endless && !behaviour.noContentLength && behaviour.gzipZeros <= 0)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& h : extraHeaders)
        head += h.first + ": " + h.second + "\r\n";
    head += keepOpen ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!SendAll(fd, head)) return false;
    // A HEAD answer has the same head as the full one, length included, but no body.
    if (request.method == QLatin1String("HEAD")) return false;
    // Without a byte limit a stall goes silent right after the head; with one, it sends that many
    // body bytes first and goes silent further down.
    if (behaviour.stall && behaviour.closeAfterBytes < 0) {
        WaitForClientToLeave(fd);
        return false;
    }

    // The generated stream takes the place of the body prepared above, which is not sent.
    if (behaviour.gzipZeros > 0) {
        SendGzipZeros(fd, behaviour.gzipZeros);
        ::shutdown(fd, SHUT_WR);
        WaitForClientToLeave(fd, 5000);
        return false;
    }

    // Body bytes left before the cut, or -1 for no limit. The lambda below changes it by
    // reference, so the count carries on from the body into the endless filler.
    qint64 allowance = behaviour.closeAfterBytes >= 0 ? behaviour.closeAfterBytes : -1;
    const qsizetype piece = behaviour.chunkBytes > 0 ? behaviour.chunkBytes : (1 << 16);
    auto sendPieces = [&](const QByteArray& data) -> bool {
        for (qsizetype at = 0; at < data.size(); at += piece) {
            qsizetype n = std::min(piece, data.size() - at);
            // With a limit of 100, pieces of 64 and a body of 200, it sends 64 and then 36 bytes,
            // the allowance reaches 0 and the result is false.
            if (allowance >= 0) n = std::min<qsizetype>(n, allowance);
            if (n > 0 && !SendAll(fd, data.constData() + at, n)) return false;
            if (allowance >= 0) {
                allowance -= n;
                if (allowance == 0) return false; // cut off mid-body, as the behaviour asks
            }
            // The pause falls between pieces, not after the last one, so a body that fits in one
            // piece is not slowed by it.
            if (behaviour.chunkDelayMs > 0 && at + n < data.size() && !Pause(behaviour.chunkDelayMs))
                return false;
        }
        return true;
    };
    if (!sendPieces(body)) {
        if (behaviour.stall && allowance == 0) WaitForClientToLeave(fd);
        return false;
    }
    if (behaviour.announcedLength > body.size()) {
        // The promised length, in filler, for as long as the client keeps reading.
        const QByteArray filler(1 << 16, 'f');
        // A body of 10 bytes announced as 1000 is followed by 990 bytes of filler. These go out at
        // full speed, without the chunk size or delay.
        for (qint64 left = behaviour.announcedLength - body.size(); left > 0;) {
            const qsizetype n = qsizetype(std::min<qint64>(left, filler.size()));
            if (!SendAll(fd, filler.constData(), n)) return false;
            left -= n;
        }
    }
    if (behaviour.endless) {
        // The text is 58 bytes long. When a chunk size is set it is sent once per round, so the
        // pauses have their effect; otherwise 256 copies, 14,848 bytes, go out together to save
        // calls.
        const QByteArray filler = QByteArray("endless sample body 0123456789 abcdefghijklmnopqrstuvwxyz\n")
                                      .repeated(behaviour.chunkBytes > 0 ? 1 : 256);
        // Ends when sending fails because the client has gone, when the byte limit is used up, or
        // when the service stops.
        for (;;) {
            if (behaviour.chunkDelayMs > 0 && !Pause(behaviour.chunkDelayMs)) return false;
            if (!sendPieces(filler)) return false;
        }
    }

    if (keepOpen) return true;
    // Closing gracefully: our side first, then give the client time to finish reading, so that
    // closing never resets an answer it has not read yet.
    ::shutdown(fd, SHUT_WR);
    WaitForClientToLeave(fd, 5000);
    return false;
}

// ---------------------------------------------------------------------------------------------

SampleService::SampleService(const QString& dataDir) : d(std::make_unique<Impl>()) {
    // Only settles the folder. Routes are read and the port is opened in Start.
    d->dataDir = dataDir.isEmpty() ? DefaultDataDir() : dataDir;
}

SampleService::~SampleService() {
    // The threads use the private state, so they must have ended before it is destroyed.
    Stop();
}

QString SampleService::DefaultDataDir() {
    // The environment variable comes first, then an installed folder beside the program, then the
    // path set at build time.
    const QString fromEnvironment = qEnvironmentVariable("CORVANE_SAMPLE_DATA_DIR");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    // An installed program finds the sample pages in <prefix>/share/corvane beside its
    // <prefix>/bin; a program in its build folder reads them from the sources.
    if (QCoreApplication::instance()) {
        // A program in /opt/x/bin looks in /opt/x/share/corvane/samplesites. The folder of the
        // program is known only once an application object exists, hence the check above.
        const QString installed =
            QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                .absoluteFilePath(QStringLiteral("../share/corvane/samplesites")));
        if (QFileInfo(installed).isDir()) return installed;
    }
    return QStringLiteral(CORVANE_SAMPLE_DATA_DIR);
}

bool SampleService::Start() {
    // Calling it again while the service runs changes nothing and does not reload the routes.
    if (d->listenFd >= 0) return true;
    {
        std::lock_guard lock(d->mutex);
        // Runs on each real start, so a route replaces an answer set earlier through SetResponse
        // for the same host and pattern. Answers meant to override a route must be set after
        // Start.
        d->LoadRoutes();
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to the loopback address, so other machines cannot connect. Port 0 lets the system pick
    // a free one, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    d->port = ntohs(address.sin_port);
    d->listenFd = fd;
    // Must be cleared before the thread starts: after an earlier Stop it is still set, and the
    // accept loop would end at once.
    d->stopping = false;
    d->acceptThread = std::thread([this] { d->AcceptLoop(); });
    return true;
}

void SampleService::Stop() {
    if (d->listenFd < 0) return;
    {
        // The flag is set under the mutex that Pause waits with, so a pause either sees it
        // beforehand or is waiting and gets the wake-up.
        std::lock_guard lock(d->wakeMutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    // The accept thread ends first. After that no connection can be added, and closing the
    // listening socket cannot disturb a poll on it.
    d->acceptThread.join();
    ::close(d->listenFd);
    d->listenFd = -1;
    std::list<Connection> connections;
    {
        std::lock_guard lock(d->connectionsMutex);
        // Wake every connection blocked in send or receive.
        for (const int fd : d->openSockets)
            ::shutdown(fd, SHUT_RDWR);
        // The list is moved out and joined after the lock is released: a connection thread needs
        // this lock to remove its socket, so joining while holding it would never finish.
        connections.swap(d->connections);
    }
    for (Connection& c : connections)
        c.thread.join();
}

quint16 SampleService::Port() const {
    // Zero before the first successful Start. Stop does not reset it, so the last port stays
    // readable.
    return d->port;
}

QString SampleService::ProxyUrl() const {
    // For use as an HTTP proxy setting, by which requests for any host reach the service with
    // their full address. It holds a usable port only after Start.
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void SampleService::SetResponse(const QString& host, const QString& pathAndQuery, const QByteArray& body,
                                const QByteArray& contentType,
                                const QList<QPair<QByteArray, QByteArray>>& headers) {
    Answer a;
    a.body = body;
    a.contentType = contentType;
    a.headers = headers;
    std::lock_guard lock(d->mutex);
    // Works while the service runs and counts from the next lookup; a request already past its
    // lookup keeps the answer it copied. The path may be a pattern with stars.
    d->answers.Set(host, pathAndQuery, a);
}

void SampleService::SetBehaviour(const QString& host, const QString& pathAndQuery,
                                 const SampleBehaviour& behaviour) {
    std::lock_guard lock(d->mutex);
    // Kept apart from the answers, so a behaviour may cover many addresses with one pattern, or an
    // address that has no sample at all.
    d->behaviours.Set(host, pathAndQuery, behaviour);
}

void SampleService::ClearBehaviours() {
    std::lock_guard lock(d->mutex);
    // Later requests get plain answers again; the samples and the recorded requests stay.
    d->behaviours.Clear();
}

int SampleService::ConnectionsAccepted() const {
    // Counts connections as they are accepted, whether or not a request follows. Fewer connections
    // than requests shows that the client reused some.
    return d->connectionsAccepted.load();
}

void SampleService::ResetConnectionCount() {
    // Resets the number only. Connections that are open stay open, and requests on them are not
    // counted as new connections.
    d->connectionsAccepted = 0;
}

void SampleService::SetConnectionDelay(int ms) {
    // Negative values count as no delay. The value is read when a connection's first request is
    // answered, so it also applies to an accepted connection that has not got that far.
    d->connectionDelayMs = std::max(0, ms);
}

QList<SampleRequest> SampleService::Requests() const {
    std::lock_guard lock(d->mutex);
    // Returns a copy taken under the lock, so the caller can go through it while new requests
    // arrive.
    return d->requests;
}

void SampleService::ClearRequests() {
    std::lock_guard lock(d->mutex);
    d->requests.clear();
    // The peaks are dropped but the current counts are kept: requests still open will be
    // subtracted later, and clearing those counts would take them below zero.
    d->openMost.clear();
}

int SampleService::RequestCount(const QString& host, const QString& pathAndQuery) const {
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const SampleRequest& r : d->requests)
        if (r.host == host.toLower() && r.pathAndQuery == pathAndQuery) ++n;
    return n;
}

int SampleService::MaxOpenRequests(const QString& host) const {
    std::lock_guard lock(d->mutex);
    // An empty host gives the peak over all hosts together, and a host with no requests since the
    // last clearing gives 0.
    return d->openMost.value(host.toLower());
}
