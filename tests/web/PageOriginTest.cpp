// Addresses a page names are judged before anything travels: a page from elsewhere cannot make
// the program connect to this machine or its network, in any form of the address; the user's own
// address stays allowed. And what a throttled page and its Retry-After lead to.
#include "samplesites/SampleService.h"
#include "web/Address.h"
#include "web/HostGate.h"
#include "web/URLSource2.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

const QString kPublicPage = QStringLiteral("http://owner.sample.test/album");

// A port that accepts connections and answers nothing: whatever connects to it waits in its
// queue, where a look tells whether anything came.
class Listener {
public:
    explicit Listener(int family) {
        m_fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return;
        sockaddr_storage addr{};
        socklen_t size;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            size = sizeof(sockaddr_in6);
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof(sockaddr_in);
        }
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 || listen(m_fd, 16) != 0) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &size);
        m_port = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                    : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    }
    ~Listener() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Ready() const { return m_fd >= 0; }
    int Port() const { return m_port; }
    // The connections that came since the last look.
    int Connections() {
        int n = 0;
        for (int c; (c = accept(m_fd, nullptr, nullptr)) >= 0; ++n)
            close(c);
        return n;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A name of this machine that only the resolver knows as loopback (no literal form shows it).
QString LoopbackName() {
    char own[256] = {};
    gethostname(own, sizeof own - 1);
    for (const QString& name : {QString::fromLocal8Bit(own), QStringLiteral("ip6-localhost")}) {
        if (name.isEmpty() || IsLocalHostLiteral(name)) continue;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.toLatin1().constData(), nullptr, &hints, &found) != 0) continue;
        const bool loopback =
            found && ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr) >> 24 == 127;
        freeaddrinfo(found);
        if (loopback) return name;
    }
    return QString();
}

class PageOrigin : public ::testing::Test {
protected:
    void SetUp() override {
        HostGate::ResetForTests();
        DropKeptConnections();
    }
    void TearDown() override {
        SetProxy(QString());
        HostGate::ResetForTests();
        DropKeptConnections();
    }
    QTemporaryDir dir;
};

TEST_F(PageOrigin, WithoutAProxyNoConnectionIsMadeToThisMachineForAPageFromElsewhere) {
    SetProxy(QString());
    qunsetenv("http_proxy");
    qunsetenv("all_proxy");
    qunsetenv("ALL_PROXY");
    Listener v4(AF_INET);
    ASSERT_TRUE(v4.Ready());
    Listener v6(AF_INET6);
    const QString port = QString::number(v4.Port());
    QStringList hosts = {QStringLiteral("127.0.0.1"),  QStringLiteral("localhost"),
                         QStringLiteral("127.1"),      QStringLiteral("2130706433"),
                         QStringLiteral("0x7f000001"), QStringLiteral("[::ffff:127.0.0.1]")};
    const QString name = LoopbackName();
    if (!name.isEmpty()) hosts << name; // only the resolved address tells, before connecting

    int n = 0;
    for (const QString& host : hosts) {
        for (const bool picture : {false, true}) {
            SCOPED_TRACE(host.toStdString() + (picture ? " picture" : " page"));
            // The user's own address reaches the listener: it is a working port.
            ST_URLREQUEST own(QStringLiteral("http://%1:%2/x").arg(host, port),
                              picture ? dir.filePath(QStringLiteral("own%1.jpg").arg(++n)) : QString(), 300);
            CURLSource().Fetch(own, picture ? FETCH_CACHED : FETCH_FRESH);
            EXPECT_EQ(v4.Connections(), 1);

            ST_URLREQUEST named(own.strUrl, own.strSavePath, 300);
            named.strNamedBy = kPublicPage;
            named.nRetryDelay = 0;
            const WebResponse r = CURLSource().Fetch(named, picture ? FETCH_CACHED : FETCH_FRESH);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.failure.kind, FailureKind::LocalAddress) << r.failure.reason.toStdString();
            EXPECT_TRUE(r.failure.reason.startsWith(
                QStringLiteral("refused: %1 is on this machine or its local network").arg(r.host)))
                << r.failure.reason.toStdString();
            EXPECT_EQ(v4.Connections(), 0) << "not even a connection";
            DropKeptConnections();
        }
    }
    if (v6.Ready()) {
        ST_URLREQUEST named(QStringLiteral("http://[::1]:%1/x").arg(v6.Port()), QString(), 300);
        named.strNamedBy = kPublicPage;
        named.nRetryDelay = 0;
        EXPECT_EQ(CURLSource().Fetch(named).failure.kind, FailureKind::LocalAddress);
        EXPECT_EQ(v6.Connections(), 0);
    }
}

TEST_F(PageOrigin, ThroughTheSampleServiceNoLocalAddressOfAPageFromElsewhereIsAskedFor) {
    SampleService service;
    ASSERT_TRUE(service.Start());
    SetProxy(service.ProxyUrl());
    const char* hosts[] = {"127.0.0.1:9", "localhost:9", "100.64.0.1",      "100.127.255.254",
                           "10.0.0.1",    "192.168.1.1", "169.254.169.254", "198.18.0.1",
                           "192.0.0.8",   "240.0.0.1",   "[::1]",           "[fd00::1]",
                           "[100::1]",    "[2001:2::1]", "nas.local",       "router.home.arpa"};
    for (const char* host : hosts) {
        SCOPED_TRACE(host);
        ST_URLREQUEST req(QStringLiteral("http://%1/albums.js").arg(QLatin1String(host)));
        req.strNamedBy = kPublicPage;
        req.nRetryDelay = 0;
        const WebResponse r = CURLSource().Fetch(req);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure.kind, FailureKind::LocalAddress) << r.failure.reason.toStdString();
    }
    EXPECT_TRUE(service.Requests().isEmpty()) << "the proxy heard of none of them";

    // Public addresses a public page names, and a local page's own addresses, are asked for.
    service.SetResponse("next.sample.test", "/page2", "page two", "text/html");
    ST_URLREQUEST next(QStringLiteral("http://next.sample.test/page2"));
    next.strNamedBy = kPublicPage;
    EXPECT_TRUE(CURLSource().Fetch(next).ok);
    service.SetResponse("100.64.0.1", "/page2", "page two", "text/html");
    ST_URLREQUEST shared(QStringLiteral("http://100.64.0.1/page2"));
    shared.strNamedBy = QStringLiteral("http://100.64.0.1/page1");
    EXPECT_TRUE(CURLSource().Fetch(shared).ok);
    EXPECT_EQ(service.Requests().size(), 2);
}

TEST_F(PageOrigin, AThreadsRequestsAreNamedByThePageItReadLastOrByItsScope) {
    SampleService service;
    ASSERT_TRUE(service.Start());
    SetProxy(service.ProxyUrl());
    service.SetResponse("owner.sample.test", "/album", "the album list", "text/html");
    std::thread lister([] {
        EXPECT_TRUE(CURLSource::LastPageOnThread().isEmpty()) << "a new thread has read nothing";
        ST_URLREQUEST list(kPublicPage);
        EXPECT_TRUE(CURLSource().Fetch(list).ok);
        EXPECT_EQ(CURLSource::LastPageOnThread(), kPublicPage);
        {
            const NamedByScope scope(QStringLiteral("http://other.sample.test/"));
            EXPECT_EQ(CURLSource::LastPageOnThread(), QStringLiteral("http://other.sample.test/"));
        }
        EXPECT_EQ(CURLSource::LastPageOnThread(), kPublicPage);
    });
    lister.join();
}

// --- a throttled page ---

class ThrottledPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Start());
        SetProxy(service.ProxyUrl());
        HostGate::ResetForTests();
        CURLSource::ClearFailuresOnThread();
        service.SetResponse("list.sample.test", "/albums", "the albums", "text/html");
    }
    void TearDown() override {
        SetProxy(QString());
        HostGate::ResetForTests();
    }
    void Throttle(int times, const QByteArray& retryAfter, int status = 429) {
        SampleBehaviour b;
        b.throttleTimes = times;
        b.throttleStatus = status;
        b.retryAfter = retryAfter;
        service.SetBehaviour("list.sample.test", "/albums", b);
    }
    SampleService service;
};

TEST_F(ThrottledPage, IsAskedAgainAfterTheHostsPauseLikeAPicture) {
    HostGate::SetWaitScaleForTests(0.1); // Retry-After: 1 waits 100 ms
    for (const int status : {429, 503}) {
        SCOPED_TRACE(status);
        service.ClearRequests();
        Throttle(2, "1", status);
        ST_URLREQUEST req(QStringLiteral("http://list.sample.test/albums"));
        QElapsedTimer timer;
        timer.start();
        WebResponse r = CURLSource().Fetch(req);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.Text(), QStringLiteral("the albums"));
        EXPECT_FALSE(r.failure.Failed());
        EXPECT_EQ(service.RequestCount("list.sample.test", "/albums"), 3);
        EXPECT_GE(timer.elapsed(), 190) << "two pauses of the host";
        HostGate::ResetForTests();
        HostGate::SetWaitScaleForTests(0.1);
    }
    EXPECT_FALSE(CURLSource::FirstFailureOnThread().Failed()) << "the answers in between are no failure";
}

TEST_F(ThrottledPage, GivesUpAfterFiveRetriesAndSaysSo) {
    HostGate::SetWaitScaleForTests(0.01);
    Throttle(100, QByteArray());
    ST_URLREQUEST req(QStringLiteral("http://list.sample.test/albums"));
    req.nRetryDelay = 0;
    const WebResponse r = CURLSource().Fetch(req);
    EXPECT_TRUE(r.ok) << "the page still goes to its adapter";
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.failure.reason, QStringLiteral("HTTP 429 (gave up after 5 retries)"));
    EXPECT_EQ(service.RequestCount("list.sample.test", "/albums"), 6);
    EXPECT_EQ(CURLSource::FirstFailureOnThread().reason,
              QStringLiteral("HTTP 429 (gave up after 5 retries)"));
}

TEST_F(ThrottledPage, AStopEndsTheWaitWithinASecond) {
    Throttle(100, "60");
    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    TransferStopScope scope([&stop] { return stop.load(); });
    ST_URLREQUEST req(QStringLiteral("http://list.sample.test/albums"));
    QElapsedTimer timer;
    timer.start();
    const WebResponse r = CURLSource().Fetch(req);
    stopper.join();
    EXPECT_LT(timer.elapsed(), 1300);
    EXPECT_EQ(r.failure.kind, FailureKind::Stopped);
    EXPECT_EQ(service.RequestCount("list.sample.test", "/albums"), 1);
}

TEST_F(ThrottledPage, RetryAfterIsWhatLibcurlReadOfIt) {
    const QString soon = QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(30),
                                               QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    const QString past = QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT");
    struct Case {
        QByteArray value;
        std::optional<qint64> low, high;
    };
    const Case cases[] = {
        {"7", 7, 7},
        {"0", 0, 0},
        {soon.toLatin1(), 28, 30},
        {past.toLatin1(), 0, 0},
        {"soon", {}, {}},
        {QByteArray(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        HostGate::ResetForTests();
        HostGate::SetWaitScaleForTests(0.001);
        service.ClearRequests();
        Throttle(100, c.value);
        ST_URLREQUEST req(QStringLiteral("http://list.sample.test/albums"));
        const WebResponse r = CURLSource().Fetch(req);
        ASSERT_EQ(r.status, 429);
        ASSERT_EQ(r.retryAfterSeconds.has_value(), c.low.has_value());
        if (c.low) {
            EXPECT_GE(*r.retryAfterSeconds, *c.low);
            EXPECT_LE(*r.retryAfterSeconds, *c.high);
        }
    }
}

} // namespace
