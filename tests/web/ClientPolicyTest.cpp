// What Fetch and one exchange decide beyond the designed client: error answers keep their
// connection and a picture's last attempt costs no pause, a page is no picture, a NUL does not
// end a text, a page from elsewhere cannot send the program to this machine.
#include "samplesites/SampleService.h"
#include "support/KeptAnswerClient.h"
#include "web/HostGate.h"
#include "web/URLSource2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

// Each test gets its own service and folder. The service is set as the proxy, so requests for the
// made-up .test hosts reach it without a name lookup.
class ClientPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Start());
        SetProxy(service.ProxyUrl());
        // Host pauses and kept connections outlive a test. A pause left behind would delay the
        // next test, and an old connection would falsify its connection count.
        HostGate::ResetForTests();
        DropKeptConnections();
    }
    void TearDown() override {
        SetProxy(QString());
        HostGate::ResetForTests();
    }
    QString File(const QString& name) const { return dir.filePath(name); }

    SampleService service;
    QTemporaryDir dir;
};

TEST_F(ClientPolicy, AMissingPictureFailsAtOnceAndKeepsItsConnection) {
    const QByteArray png("\x89PNG\r\n\x1a\n0123456789", 18);
    service.SetResponse("pics.sample.test", "/a.png", png, "image/png");
    service.SetResponse("pics.sample.test", "/b.png", png, "image/png");
    KeptAnswerClient src;
    ST_URLREQUEST first("http://pics.sample.test/a.png", File("a.png"));
    ASSERT_TRUE(src.Fetch(first, FETCH_CACHED));
    service.ResetConnectionCount();

    ST_URLREQUEST missing("http://pics.sample.test/missing.png", File("missing.png"));
    missing.nRetryDelay = 1;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(src.Fetch(missing, FETCH_CACHED));
    EXPECT_LT(timer.elapsed(), 900) << "no retry pause after the last attempt";
    EXPECT_EQ(src.answer.failure.kind, FailureKind::HttpStatus);
    EXPECT_EQ(src.answer.failure.reason, QStringLiteral("HTTP 404"));
    EXPECT_FALSE(QFile::exists(File("missing.png")));

    ST_URLREQUEST next("http://pics.sample.test/b.png", File("b.png"));
    EXPECT_TRUE(src.Fetch(next, FETCH_CACHED));
    EXPECT_EQ(service.ConnectionsAccepted(), 0) << "the 404 answer's connection served both requests";
}

TEST_F(ClientPolicy, AnHtmlOrXmlPageIsNoPicture) {
    struct Case {
        const char* label;
        QByteArray body;
        QByteArray type;
        bool saved;
        QString reason;
    };
    const Case cases[] = {
        {"soft 404", "<html><body>not found</body></html>", "text/html", false, "not a picture (text/html)"},
        {"xml after blanks and a BOM", "\r\n \xEF\xBB\xBF<?xml version=\"1.0\"?><Error/>", "application/xml", false,
         "not a picture (application/xml)"},
        {"a picture labelled as a page", "\x89PNG\r\n\x1a\nrest", "text/html", true, ""},
        {"markup labelled as a picture", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml", true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = QStringLiteral("/p%1.jpg").arg(++n);
        service.SetResponse("pics.sample.test", path, c.body, c.type);
        const QString target = File(QStringLiteral("p%1.jpg").arg(n));
        ST_URLREQUEST req("http://pics.sample.test" + path, target);
        KeptAnswerClient src;
        EXPECT_EQ(src.Fetch(req, FETCH_CACHED), c.saved);
        EXPECT_EQ(QFile::exists(target), c.saved);
        if (!c.saved) {
            EXPECT_EQ(src.answer.failure.kind, FailureKind::NotPicture);
            EXPECT_EQ(src.answer.failure.reason, c.reason);
        }
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).size(), 0);
    }
}

TEST_F(ClientPolicy, ANulByteDoesNotEndTheText) {
    QByteArray page("<li>album 1</li>");
    page += '\0';
    page += "<li>album 2</li>";
    page += QByteArray(3, '\0');
    page += "<li>\xE7\x9B\xB8\xE5\x86\x8C 3</li>";
    service.SetResponse("pages.sample.test", "/owner", page);
    ST_URLREQUEST req("http://pages.sample.test/owner");
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    QString text;
    text = src.answer.Text(TEXT_INFLATE | TEXT_UTF8);
    EXPECT_EQ(text, QStringLiteral("<li>album 1</li><li>album 2</li><li>相册 3</li>"));
}

TEST_F(ClientPolicy, AGzipBombAsAPageIsRefusedWithItsReason) {
    SampleBehaviour bomb;
    bomb.gzipZeros = qint64(300) << 20;
    service.SetResponse("bomb.sample.test", "/owner", "unused");
    service.SetBehaviour("bomb.sample.test", "/owner", bomb);
    ST_URLREQUEST req("http://bomb.sample.test/owner", QString(), 10000);
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    CURLSource::ClearFailuresOnThread();
    QString text = QStringLiteral("old");
    text = src.answer.Text(TEXT_INFLATE);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(src.answer.failure.kind, FailureKind::AboveMaximum);
    EXPECT_EQ(src.answer.failure.reason, QStringLiteral("above the 32 MiB a page may have (inflated)"));
    EXPECT_EQ(CURLSource::FirstFailureOnThread().host, QStringLiteral("bomb.sample.test"));
}

TEST_F(ClientPolicy, APageFromElsewhereCannotLeadToThisMachine) {
    const QString local = QStringLiteral("127.0.0.1");
    service.SetResponse(local, "/secret", "local secret", "image/png");
    service.SetResponse("public.sample.test", "/go.jpg", "moved", "text/plain",
                        {{"Location", "http://127.0.0.1:8080/secret"}});
    SampleBehaviour redirect;
    redirect.status = 302;
    service.SetBehaviour("public.sample.test", "/go.jpg", redirect);
    struct Case {
        const char* label;
        QString url;
        QString namedBy;
        bool picture;
        bool allowed;
    };
    const Case cases[] = {
        {"a redirect from a public host, page", "http://public.sample.test/go.jpg", "", false, false},
        {"a redirect from a public host, picture", "http://public.sample.test/go.jpg", "", true, false},
        {"a picture a public page names", "http://127.0.0.1:8080/secret", "http://owner.sample.test/album", true,
         false},
        {"a picture in hex", "http://0x7f000001:8080/secret", "http://owner.sample.test/album", true, false},
        {"a picture the user named", "http://127.0.0.1:8080/secret", "", true, true},
        {"a picture a local page names", "http://127.0.0.1:8080/secret", "http://127.0.0.1:8080/album", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        service.ClearRequests();
        const QString target = c.picture ? File(QStringLiteral("l%1.png").arg(++n)) : QString();
        ST_URLREQUEST req(c.url, target);
        req.strNamedBy = c.namedBy;
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        const bool ok = src.Fetch(req, c.picture ? FETCH_CACHED : FETCH_FRESH);
        EXPECT_EQ(service.RequestCount(local, "/secret"), c.allowed ? 1 : 0);
        if (c.allowed) {
            EXPECT_TRUE(ok) << src.answer.failure.reason.toStdString();
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(src.answer.failure.kind, FailureKind::LocalAddress);
        EXPECT_TRUE(src.answer.failure.reason.startsWith(
            QStringLiteral("refused: 127.0.0.1 is on this machine or its local network")))
            << src.answer.failure.reason.toStdString();
        if (c.picture) {
            EXPECT_FALSE(QFile::exists(target));
        }
    }
}

TEST_F(ClientPolicy, AStopEndsAHostPauseAndTheRetryPause) {
    // A host paused after a 429 for a minute: the thread's stop ends the wait within a second.
    HostGate::PauseHost(QStringLiteral("paused.sample.test"), std::chrono::seconds(60));
    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    TransferStopScope scope([&stop] { return stop.load(); });
    ST_URLREQUEST req("http://paused.sample.test/");
    req.nTries = 3;
    req.nRetryDelay = 30;
    KeptAnswerClient src;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(src.Fetch(req));
    stopper.join();
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(src.answer.failure.kind, FailureKind::Stopped);
    EXPECT_EQ(service.RequestCount("paused.sample.test", "/"), 0);
    EXPECT_FALSE(CURLSource::FirstFailureOnThread().kind == FailureKind::Stopped);
}

} // namespace
