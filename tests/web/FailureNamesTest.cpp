// Failures named where they happen: the proxy's own, the certificate's, stalls before and after
// the headers, and the address a redirect led to.
#include "samplesites/SampleService.h"
#include "support/KeptAnswerClient.h"
#include "support/TlsListener.h"
#include "web/CookieStore.h"
#include "web/HostGate.h"
#include "web/URLSource2.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

namespace {

class FailureNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Start());
        SetProxy(service.ProxyUrl());
        HostGate::ResetForTests();
    }
    void TearDown() override {
        SetProxy(QString());
        HostGate::ResetForTests();
    }
    QString ProxyShown() const { return QStringLiteral("127.0.0.1:%1").arg(service.Port()); }

    SampleService service;
};

struct NamedCase {
    const char* label;
    std::function<void(SampleService&)> arrange;
    QString url;
    bool picture;
    FailureKind kind;
    // %1: the sample service's "127.0.0.1:port" (it is the proxy)
    QString reason;
};

TEST_F(FailureNames, EachFailureSaysWhoseItIsAndWhere) {
    const NamedCase cases[] = {
        {"proxy asks for a login",
         [](SampleService& s) {
             s.SetResponse("login.sample.test", "/owner", "<html>squid: access denied</html>");
             SampleBehaviour b;
             b.status = 407;
             s.SetBehaviour("login.sample.test", "/owner", b);
         },
         "http://login.sample.test/owner", false, FailureKind::Proxy, "the proxy asks for a login (%1)"},
        {"proxy's own 503, named in Proxy-Status",
         [](SampleService& s) {
             s.SetResponse("far.sample.test", "/a.jpg", "<html>cannot connect</html>", "text/html",
                           {{"Proxy-Status", "squid; error=connection_refused; details=\"111\""}});
             SampleBehaviour b;
             b.status = 503;
             s.SetBehaviour("far.sample.test", "/a.jpg", b);
         },
         "http://far.sample.test/a.jpg", true, FailureKind::Proxy,
         "the proxy could not get the answer: connection_refused, HTTP 503 (%1)"},
        {"squid's error header",
         [](SampleService& s) {
             s.SetResponse("dns.sample.test", "/", "<html>unknown host</html>", "text/html",
                           {{"X-Squid-Error", "ERR_DNS_FAIL 0"}});
             SampleBehaviour b;
             b.status = 503;
             s.SetBehaviour("dns.sample.test", "/", b);
         },
         "http://dns.sample.test/", false, FailureKind::Proxy,
         "the proxy could not get the answer: ERR_DNS_FAIL 0, HTTP 503 (%1)"},
        {"CONNECT refused", [](SampleService&) {}, "https://secure.sample.test/album", false, FailureKind::Proxy,
         "the proxy refused the tunnel: HTTP 502 (%1)"},
        {"stall before the headers",
         [](SampleService& s) {
             s.SetResponse("slow.sample.test", "/", "late");
             SampleBehaviour b;
             b.delayMs = 4000;
             s.SetBehaviour("slow.sample.test", "/", b);
         },
         "http://slow.sample.test/", false, FailureKind::Timeout, "timed out (no answer for 1 s)"},
        {"stall after the headers",
         [](SampleService& s) {
             s.SetResponse("stall.sample.test", "/", QByteArray(4000, 'x'));
             SampleBehaviour b;
             b.stall = true;
             b.closeAfterBytes = 100;
             s.SetBehaviour("stall.sample.test", "/", b);
         },
         "http://stall.sample.test/", false, FailureKind::Timeout, "timed out (no data for 1 s)"},
        {"a picture failing after a redirect",
         [](SampleService& s) {
             s.SetResponse("first.sample.test", "/p.jpg", "moved", "text/plain",
                           {{"Location", "http://second.sample.test/gone.jpg?token=secret"}});
             SampleBehaviour b;
             b.status = 302;
             s.SetBehaviour("first.sample.test", "/p.jpg", b);
         },
         "http://first.sample.test/p.jpg", true, FailureKind::HttpStatus,
         "HTTP 404 at http://second.sample.test/gone.jpg (redirected)"},
        {"a redirect loop",
         [](SampleService& s) {
             for (const char* from : {"/a", "/b"}) {
                 s.SetResponse("loop.sample.test", from, "moved", "text/plain",
                               {{"Location", QByteArray("http://loop.sample.test/") + (from[1] == 'a' ? "b" : "a")}});
                 SampleBehaviour b;
                 b.status = 302;
                 s.SetBehaviour("loop.sample.test", from, b);
             }
         },
         "http://loop.sample.test/a", false, FailureKind::Other, "too many redirects (20) at http://loop.sample.test/a"},
    };
    QTemporaryDir dir;
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange(service);
        ST_URLREQUEST req(c.url, c.picture ? dir.filePath(QStringLiteral("x.jpg")) : QString(), 1000);
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        EXPECT_FALSE(src.Fetch(req, c.picture ? FETCH_CACHED : FETCH_FRESH));
        EXPECT_EQ(src.answer.failure.kind, c.kind);
        const QString expected = c.reason.contains(QLatin1String("%1")) ? c.reason.arg(ProxyShown()) : c.reason;
        EXPECT_EQ(src.answer.failure.reason, expected);
        EXPECT_EQ(src.answer.failure.host, QUrl(c.url).host());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.jpg"))));
        // The proxy's own answers are not the site asking to slow down.
        EXPECT_LE(HostGate::PausedUntil(QUrl(c.url).host()), HostGate::Clock::now());
    }
}

TEST_F(FailureNames, AProxy503IsNotRetriedAsThrottling) {
    service.SetResponse("far.sample.test", "/b.jpg", "<html>cannot connect</html>", "text/html",
                        {{"Proxy-Status", "squid; error=destination_unavailable"}});
    SampleBehaviour b;
    b.status = 503;
    service.SetBehaviour("far.sample.test", "/b.jpg", b);
    QTemporaryDir dir;
    ST_URLREQUEST req("http://far.sample.test/b.jpg", dir.filePath(QStringLiteral("b.jpg")));
    KeptAnswerClient src;
    EXPECT_FALSE(src.Fetch(req, FETCH_CACHED));
    EXPECT_EQ(service.RequestCount("far.sample.test", "/b.jpg"), 1);
    // The site's own 503 (no proxy error) still is.
    HostGate::SetWaitScaleForTests(0.001);
    service.SetResponse("busy.sample.test", "/c.jpg", "busy");
    b.throttleTimes = 1;
    b.throttleStatus = 503;
    b.status = 0;
    service.SetBehaviour("busy.sample.test", "/c.jpg", b);
    ST_URLREQUEST again("http://busy.sample.test/c.jpg", dir.filePath(QStringLiteral("c.jpg")));
    EXPECT_TRUE(src.Fetch(again, FETCH_CACHED)) << src.answer.failure.reason.toStdString();
    EXPECT_EQ(service.RequestCount("busy.sample.test", "/c.jpg"), 2);
    HostGate::SetWaitScaleForTests(1);
}

TEST_F(FailureNames, TheProxyIsNamedWithoutItsPassword) {
    // Nothing listens on port 1 of the loopback address.
    SetProxy(QStringLiteral("http://someone:secret@127.0.0.1:1"));
    ST_URLREQUEST req("http://photo.sample.test/owner");
    req.nRetryDelay = 0;
    KeptAnswerClient src;
    EXPECT_FALSE(src.Fetch(req));
    EXPECT_EQ(src.answer.failure.kind, FailureKind::Proxy);
    EXPECT_EQ(src.answer.failure.reason, QStringLiteral("the proxy refused the connection (127.0.0.1:1)"));
    EXPECT_EQ(src.answer.failure.host, QStringLiteral("photo.sample.test"));
}

TEST_F(FailureNames, AnUntrustedCertificateNamesItsHost) {
    QTemporaryDir dir;
    TlsListener tls;
    ASSERT_TRUE(tls.Start(dir.path())) << tls.Error().toStdString();
    SetProxy(QString());
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    ResetTrustForTests();
    ST_URLREQUEST req(tls.Url(QStringLiteral("cert.pem")), QString(), 5000);
    req.nRetryDelay = 0;
    KeptAnswerClient src;
    EXPECT_FALSE(src.Fetch(req));
    EXPECT_EQ(src.answer.failure.kind, FailureKind::Untrusted);
    EXPECT_EQ(src.answer.failure.reason, QStringLiteral("certificate not trusted for 127.0.0.1"));
}

} // namespace
