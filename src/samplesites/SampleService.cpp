#include "samplesites/SampleService.h"

#include "samplesites/SampleFaults.h"
#include "samplesites/SampleRoutes.h"
#include "samplesites/SampleWire.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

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

using HeaderList = SampleRoutes::HeaderList;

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

struct SampleService::Impl {
    QString dataDir;
    quint16 port = 0;
    // Also tells whether the service runs: -1 means stopped, and both Start and Stop test it.
    int listenFd = -1;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex; // answers, behaviours, requests
    SampleRoutes::AddressTable<SampleRoutes::Answer> answers;
    SampleRoutes::AddressTable<SampleBehaviour> behaviours;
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
        void Done() {
            if (open) impl->NoteAnswered(host);
            open = false;
        }
    };
    void LoadRoutes();
    std::atomic<int> connectionsAccepted{0};
    std::atomic<int> connectionDelayMs{0};

    void AcceptLoop();
    void Serve(int fd);
    // Answers one request read from `buffer` (and the socket); true when the connection stays
    // open for the next one. Bytes of a following request stay in `buffer`.
    bool ServeOne(int fd, QByteArray& buffer, bool firstOnConnection);
};

void SampleService::Impl::LoadRoutes() {
    const QDir root(dataDir);
    for (const QString& service : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        SampleRoutes::LoadFolder(root.filePath(service), answers);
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
    SampleWire wire(fd, stopping, wakeMutex, wake);
    qsizetype headEnd = -1;
    if (!wire.ReadHead(buffer, headEnd)) return false;

    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 3) {
        wire.SendAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    SampleRequest request;
    request.method = QString::fromLatin1(requestLine[0]);
    const QByteArray target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    // A proxy sees absolute addresses; a plain server sees a path and the Host line.
    if (request.method == QLatin1String("CONNECT")) {
        request.host = HostOf(target);
        request.pathAndQuery = QString::fromLatin1(target);
    } else if (target.startsWith("http://") || target.startsWith("https://")) {
        const QByteArray rest = target.mid(target.indexOf("://") + 3);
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
    const qsizetype fragment = request.pathAndQuery.indexOf(QLatin1Char('#'));
    if (fragment >= 0 && request.method != QLatin1String("CONNECT")) request.pathAndQuery.truncate(fragment);

    // A request body, when there is one, is read in full so that closing never resets the answer.
    const qint64 bodyLength = std::max<qint64>(0, request.Header("Content-Length").toLongLong());
    request.body = buffer.mid(headEnd + 4, qsizetype(std::min<qint64>(bodyLength, buffer.size())));
    buffer.remove(0, headEnd + 4 + request.body.size());
    wire.ReadBody(request.body, bodyLength, buffer);

    request.receivedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    OpenRequest openRequest(this, request.host);
    std::optional<SampleRoutes::Answer> answer;
    SampleBehaviour behaviour;
    int throttledStatus = 0;
    HeaderList throttledHeaders;
    {
        std::lock_guard lock(mutex);
        requests.append(request);
        answer = answers.Find(request.host, request.pathAndQuery);
        behaviour = behaviours.Find(request.host, request.pathAndQuery).value_or(SampleBehaviour());
        if (!SampleFaults::Throttles(requests, request, behaviour, throttledStatus, throttledHeaders))
            throttledStatus = 0;
    }
    if (throttledStatus != 0) {
        openRequest.Done();
        SampleFaults::SendThrottled(wire, throttledStatus, throttledHeaders);
        return false;
    }

    if (request.method == QLatin1String("CONNECT")) {
        // The sample service does not tunnel TLS: a client that wants https must fail here, never
        // fall back to plain HTTP.
        const QByteArray text = "The sample service does not tunnel https.\n";
        wire.SendAll("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: " +
                     QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
        return false;
    }

    SampleFaults::Exchange exchange;
    // What setting up a connection to a distant server costs, once per connection.
    exchange.extraDelayMs = firstOnConnection ? connectionDelayMs.load() : 0;
    exchange.closeRequested =
        request.Header("Connection").toLower().contains("close") || requestLine[2].trimmed() != "HTTP/1.1";
    exchange.head = request.method == QLatin1String("HEAD");
    exchange.answerStarts = [&openRequest] { openRequest.Done(); };
    return SampleFaults::Send(wire, SampleRoutes::ReplyFor(std::move(answer), request), behaviour, exchange);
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
    SampleRoutes::Answer a;
    a.body = body;
    a.contentType = contentType;
    a.headers = headers;
    std::lock_guard lock(d->mutex);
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
