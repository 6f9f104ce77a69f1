// The HTTP client against the in-process sample service, which it uses as its proxy.
#include "samplesites/SampleService.h"
#include "support/KeptAnswerClient.h"
#include "web/CookieStore.h"
#include "web/URLSource2.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString SamplePicturePath() {
    return QDir(SampleService::DefaultDataDir()).filePath(QStringLiteral("_test/tiny.png"));
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct ShownMessage {
    QString text;
    QString caption;
};

class URLSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = new SampleService();
        ASSERT_TRUE(service->Start());
        SetProxy(service->ProxyUrl());
        SetMessageSink([](const QString& text, const QString& caption) {
            std::lock_guard lock(messagesMutex);
            messages.append({text, caption});
        });
    }
    static void TearDownTestSuite() {
        SetMessageSink(nullptr);
        SetProxy(QString());
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        service->ClearRequests();
        service->ClearBehaviours();
        CookieStore::Instance().Clear();
        std::lock_guard lock(messagesMutex);
        messages.clear();
    }

    static QList<SampleRequest> RequestsTo(const QString& host) {
        QList<SampleRequest> out;
        for (const SampleRequest& r : service->Requests()) {
            if (r.host == host) out.append(r);
        }
        return out;
    }
    static QList<ShownMessage> Messages() {
        std::lock_guard lock(messagesMutex);
        return messages;
    }

    static inline SampleService* service = nullptr;
    static inline std::mutex messagesMutex;
    static inline QList<ShownMessage> messages;
};

TEST_F(URLSourceTest, NoTriesMeansNoExchange) {
    service->SetResponse("plain.sample.test", "/a", "hello");
    ST_URLREQUEST req("http://plain.sample.test/a");
    req.nTries = 0;
    KeptAnswerClient src;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(src.Fetch(req));
    EXPECT_LT(timer.elapsed(), 500);
    EXPECT_TRUE(service->Requests().isEmpty());
}

TEST_F(URLSourceTest, GbkPageIsDecodedAndRequestHeadersGoOutVerbatim) {
    ST_URLREQUEST req("http://pics.sample.test/gbk/page.html", QString(), 30000);
    req.strHeaders = "Accept-Encoding: gzip, deflate\r\nReferer: http://pics.sample.test/";
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    EXPECT_EQ(src.answer.status, 200);
    EXPECT_TRUE(src.answer.rawHeaders.startsWith("HTTP/1.1 200")) << src.answer.rawHeaders.toStdString();
    EXPECT_TRUE(src.answer.rawHeaders.endsWith("\r\n\r\n"));
    EXPECT_FALSE(src.answer.gzip);

    QString text;
    text = src.answer.Text(TEXT_INFLATE);
    EXPECT_TRUE(text.contains(QStringLiteral("<title>相册列表</title>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("我的\"相册\" & 照片 …'"))) << text.toStdString();

    const QList<SampleRequest> sent = RequestsTo("pics.sample.test");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].pathAndQuery, "/gbk/page.html");
    EXPECT_EQ(sent[0].Header("User-Agent"), QByteArray(kCorvaneUserAgent));
    EXPECT_EQ(sent[0].Header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(sent[0].Header("Referer"), "http://pics.sample.test/");
}

TEST_F(URLSourceTest, NothingOfOneExchangeGoesOutWithTheNextOnTheSameThread) {
    service->SetResponse("plain.sample.test", "/first", "first");
    service->SetResponse("plain.sample.test", "/second", "second");
    ST_URLREQUEST first("http://plain.sample.test/first");
    first.strHeaders = "X-Only-First: yes\r\nReferer: http://elsewhere.sample.test/";
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(first));
    ST_URLREQUEST second("http://plain.sample.test/second");
    ASSERT_TRUE(src.Fetch(second));
    EXPECT_EQ(src.answer.Text(TEXT_INFLATE), QStringLiteral("second"));

    const QList<SampleRequest> sent = RequestsTo("plain.sample.test");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].Header("X-Only-First"), "yes");
    EXPECT_EQ(sent[1].pathAndQuery, "/second");
    EXPECT_TRUE(sent[1].Header("X-Only-First").isEmpty());
    EXPECT_TRUE(sent[1].Header("Referer").isEmpty());
    EXPECT_EQ(sent[1].Header("User-Agent"), QByteArray(kCorvaneUserAgent));
}

TEST_F(URLSourceTest, Utf8TextAndAddressEncoding) {
    service->SetResponse("plain.sample.test", "/q?a=1|2&b=x%20y&c=%E4%B8%AD&d=%C4%E3",
                         QStringLiteral("名字&amp;lt;").toUtf8());
    ST_URLREQUEST req("http://plain.sample.test/q?a=1|2&b=x y&c=中&d=%C4%E3#part");
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    EXPECT_EQ(src.answer.status, 200);
    QString text;
    text = src.answer.Text(TEXT_INFLATE | TEXT_UTF8);
    EXPECT_EQ(text, QStringLiteral("名字<"));
}

TEST_F(URLSourceTest, MarkersCutThePlainBodyWhileItIsRead) {
    struct Case {
        const char* what;
        QByteArray body;
        int chunkBytes;
        QByteArray skipTo;
        QByteArray stopAt;
        QByteArray expected;
    };
    const Case cases[] = {
        {"skip-to twice in one read", "a<S>b<S>c-tail", 0, "<S>", "", "c-tail"},
        {"skip-to split across reads", "head<SKIP>body", 6, "<SKIP>", "", "body"},
        {"skip-to in a later read", "aaaaaa<S>bb", 4, "<S>", "", "bb"},
        {"stop-at", "keep this<END>drop<END>", 0, "", "<END>", "keep this"},
        {"stop-at split across reads", "keep<END>drop", 6, "", "<END>", "keep"},
        {"skip-to then stop-at", "x<S>y<E>z", 0, "<S>", "<E>", "y"},
        {"markers absent", "nothing here", 0, "<S>", "<E>", "nothing here"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QStringLiteral("/markers/%1").arg(++n);
        service->SetResponse("markers.sample.test", path, c.body);
        SampleBehaviour pieces;
        pieces.chunkBytes = c.chunkBytes;
        pieces.chunkDelayMs = c.chunkBytes ? 80 : 0;
        service->SetBehaviour("markers.sample.test", path, pieces);

        ST_URLREQUEST req("http://markers.sample.test" + path);
        req.strSkipTo = c.skipTo;
        req.strStopAt = c.stopAt;
        KeptAnswerClient src;
        ASSERT_TRUE(src.Fetch(req));
        EXPECT_EQ(src.answer.body, c.expected);
        QString text;
        text = src.answer.Text(TEXT_INFLATE);
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
    }
}

TEST_F(URLSourceTest, StopAtAbandonsAnEndlessBody) {
    service->SetResponse("endless.sample.test", "/stream", "<html>wanted<STOP>");
    SampleBehaviour endless;
    endless.endless = true;
    service->SetBehaviour("endless.sample.test", "/stream", endless);

    ST_URLREQUEST req("http://endless.sample.test/stream", QString(), 5000);
    req.strStopAt = "<STOP>";
    KeptAnswerClient src;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(src.Fetch(req));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(src.answer.body, "<html>wanted");
}

TEST_F(URLSourceTest, GzipBodyStaysCompressedAndMeetsTheMarkersInGetText) {
    const QByteArray plain = "<p>head</p><S>wanted text<E>rest of the page";
    service->SetResponse("gzip.sample.test", "/page", plain);
    SampleBehaviour gzip;
    gzip.gzip = true;
    service->SetBehaviour("gzip.sample.test", "/page", gzip);

    ST_URLREQUEST req("http://gzip.sample.test/page");
    req.strHeaders = "Accept-Encoding: gzip, deflate";
    req.strSkipTo = "<S>";
    req.strStopAt = "<E>";
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    EXPECT_TRUE(src.answer.gzip);
    EXPECT_TRUE(src.answer.body.startsWith("\x1f\x8b")) << "the client must not decode the body itself";
    QByteArray inflated;
    EXPECT_TRUE(InflateBody(inflated, src.answer.body.constData(), src.answer.body.size()));
    EXPECT_EQ(inflated, plain);

    QString text;
    text = src.answer.Text(TEXT_INFLATE);
    EXPECT_EQ(text, "wanted text");

    // A broken stream gives what could be inflated before the damage.
    SampleBehaviour broken;
    broken.brokenGzip = true;
    service->SetBehaviour("gzip.sample.test", "/page", broken);
    ASSERT_TRUE(src.Fetch(req));
    inflated.clear();
    EXPECT_FALSE(InflateBody(inflated, src.answer.body.constData(), src.answer.body.size()));
    text = src.answer.Text(TEXT_INFLATE);
    EXPECT_EQ(text, "wanted text");

    const QList<SampleRequest> sent = RequestsTo("gzip.sample.test");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].Header("Accept-Encoding"), "gzip, deflate");
}

TEST_F(URLSourceTest, GzipInAnotherHeaderDoesNotMakeThePlainBodyCompressed) {
    service->SetResponse("cookiegzip.sample.test", "/", "plain text body", "text/html",
                         {{"Set-Cookie", "pref=gzip; Path=/"}, {"X-Note", "gzip"}});
    ST_URLREQUEST req("http://cookiegzip.sample.test/");
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    EXPECT_TRUE(src.answer.rawHeaders.contains("gzip"));
    EXPECT_FALSE(src.answer.gzip);
    QString text;
    text = src.answer.Text(TEXT_INFLATE);
    EXPECT_EQ(text, "plain text body");
}

TEST_F(URLSourceTest, SizeLimitsInKilobytes) {
    struct Case {
        int size;
        uint32_t minKB;
        uint32_t maxKB;
        bool announced; // Content-Length sent
        bool expected;
    };
    const Case cases[] = {
        {1023, 1, 0, true, false},  {1024, 1, 0, true, true},       {1023, 1, 0, false, false},
        {1024, 1, 0, false, true},  {1024, 0, 1, true, true},       {1025, 0, 1, true, false},
        {1025, 0, 1, false, false}, {300 * 1024, 0, 0, true, true}, {0, 0, 0, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " min " << c.minKB << " max " << c.maxKB
                                        << (c.announced ? " with" : " without") << " Content-Length");
        const QString path = QStringLiteral("/size/%1").arg(++n);
        service->SetResponse("size.sample.test", path, QByteArray(c.size, 'x'), "application/octet-stream");
        SampleBehaviour b;
        b.noContentLength = !c.announced;
        service->SetBehaviour("size.sample.test", path, b);
        ST_URLREQUEST req("http://size.sample.test" + path);
        req.nMinKB = c.minKB;
        req.nMaxKB = c.maxKB;
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        EXPECT_EQ(src.Fetch(req), c.expected);
    }
}

TEST_F(URLSourceTest, AnnouncedLengthIsRefusedBeforeTheBody) {
    // The server announces its length and then sends nothing: only a check of the header can end
    // this before the timeout.
    service->SetResponse("size.sample.test", "/announced", QByteArray(4096, 'x'));
    SampleBehaviour silent;
    silent.stall = true;
    service->SetBehaviour("size.sample.test", "/announced", silent);
    for (const auto& [minKB, maxKB] : {std::pair<uint32_t, uint32_t>{0, 1}, {8, 0}}) {
        ST_URLREQUEST req("http://size.sample.test/announced", QString(), 10000);
        req.nMinKB = minKB;
        req.nMaxKB = maxKB;
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(src.Fetch(req));
        EXPECT_LT(timer.elapsed(), 2000);
    }
}

TEST_F(URLSourceTest, GrowingBodyIsStoppedAtTheUpperLimit) {
    service->SetResponse("endless.sample.test", "/big", "start");
    SampleBehaviour endless;
    endless.endless = true;
    service->SetBehaviour("endless.sample.test", "/big", endless);
    ST_URLREQUEST req("http://endless.sample.test/big", QString(), 5000);
    req.nMaxKB = 64;
    req.nRetryDelay = 0;
    KeptAnswerClient src;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(src.Fetch(req));
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(URLSourceTest, ValidationDecidesWhetherAnAttemptCounts) {
    const QByteArray repetitive(600, 'a'); // compresses to far fewer than 100 bytes
    struct Case {
        const char* what;
        QByteArray body;
        bool gzip;
        uint32_t minLength;
        QByteArray badText;
        unsigned flags;
        bool expected;
        int attempts;
    };
    const Case cases[] = {
        {"too short", "short", false, 10, "", FETCH_FRESH, false, 2},
        {"long enough", "long enough body", false, 10, "", FETCH_FRESH, true, 1},
        {"error marker", "sorry, server busy", false, 0, "busy", FETCH_FRESH, false, 2},
        {"no error marker", "all good here", false, 0, "busy", FETCH_FRESH, true, 1},
        {"inflated before validation", repetitive, true, 100, "", FETCH_CACHED, true, 1},
        {"compressed size validated", repetitive, true, 100, "", FETCH_FRESH, false, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QStringLiteral("/check/%1").arg(++n);
        service->SetResponse("check.sample.test", path, c.body);
        SampleBehaviour b;
        b.gzip = c.gzip;
        service->SetBehaviour("check.sample.test", path, b);
        service->ClearRequests();
        ST_URLREQUEST req("http://check.sample.test" + path);
        req.nTries = 2;
        req.nRetryDelay = 0;
        req.nMinLength = c.minLength;
        req.strBadText = c.badText;
        KeptAnswerClient src;
        EXPECT_EQ(src.Fetch(req, c.flags), c.expected);
        EXPECT_EQ(service->Requests().size(), c.attempts);
    }
}

TEST_F(URLSourceTest, EveryFailedAttemptIsFollowedByTheRetryDelay) {
    service->SetResponse("retry.sample.test", "/", "tiny");
    ST_URLREQUEST req("http://retry.sample.test/");
    req.nTries = 3;
    req.nRetryDelay = 1;
    req.nMinLength = 100;
    KeptAnswerClient src;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(src.Fetch(req));
    EXPECT_GE(timer.elapsed(), 3000);
    EXPECT_LT(timer.elapsed(), 4500);
    EXPECT_EQ(RequestsTo("retry.sample.test").size(), 3);
}

TEST_F(URLSourceTest, TimeoutBoundsEveryPauseNotTheWholeTransfer) {
    struct Case {
        const char* what;
        SampleBehaviour behaviour;
        uint32_t timeoutMs;
        bool expected;
        qint64 minElapsedMs;
        qint64 maxElapsedMs;
    };
    SampleBehaviour stallAfterHeaders;
    stallAfterHeaders.stall = true;
    SampleBehaviour stallMidBody;
    stallMidBody.stall = true;
    stallMidBody.closeAfterBytes = 100;
    SampleBehaviour slowStart;
    slowStart.delayMs = 300;
    SampleBehaviour slowPieces; // 1.2 s in all, longer than the limit, but no single pause reaches it
    slowPieces.chunkBytes = 170;
    slowPieces.chunkDelayMs = 600;
    const Case cases[] = {
        {"stall after the headers", stallAfterHeaders, 500, false, 450, 1500},
        {"stall in mid-body", stallMidBody, 500, false, 450, 1500},
        {"answer after a short delay", slowStart, 2000, true, 250, 1500},
        {"pieces with short pauses", slowPieces, 1000, true, 1100, 2500},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QStringLiteral("/slow/%1").arg(++n);
        service->SetResponse("slow.sample.test", path, QByteArray(500, 'z'));
        service->SetBehaviour("slow.sample.test", path, c.behaviour);
        ST_URLREQUEST req("http://slow.sample.test" + path, QString(), c.timeoutMs);
        req.nRetryDelay = 0; // the time measured is the exchange's own
        KeptAnswerClient src;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(src.Fetch(req), c.expected);
        EXPECT_GE(timer.elapsed(), c.minElapsedMs);
        EXPECT_LT(timer.elapsed(), c.maxElapsedMs);
        if (c.expected) {
            EXPECT_EQ(src.answer.body.size(), 500);
        }
    }
}

TEST_F(URLSourceTest, PictureIsSavedByteExact) {
    const QByteArray original = ReadFile(SamplePicturePath());
    ASSERT_FALSE(original.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString plainTarget = dir.filePath("plain.png");
    ST_URLREQUEST req("http://pics.sample.test/img/tiny.png", plainTarget, 30000);
    req.nMinKB = 1;
    req.nMaxKB = 1024;
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req, FETCH_CACHED));
    EXPECT_EQ(ReadFile(plainTarget), original);

    // Sent gzip-encoded: the file holds the picture, not the compressed stream.
    SampleBehaviour gzip;
    gzip.gzip = true;
    service->SetBehaviour("pics.sample.test", "/img/tiny.png", gzip);
    const QString gzipTarget = dir.filePath("gzip.png");
    req.strSavePath = gzipTarget;
    ASSERT_TRUE(src.Fetch(req, FETCH_CACHED));
    EXPECT_TRUE(src.answer.gzip);
    EXPECT_NE(src.answer.body, original);
    EXPECT_EQ(ReadFile(gzipTarget), original);

    EXPECT_EQ(FilesIn(dir.path()), QStringList({"gzip.png", "plain.png"}));
}

TEST_F(URLSourceTest, FailedOrRefusedAnswersLeaveNoFile) {
    struct Case {
        const char* what;
        QString path;
        SampleBehaviour behaviour;
    };
    SampleBehaviour cut;
    cut.closeAfterBytes = 1000;
    SampleBehaviour serverError;
    serverError.status = 500;
    SampleBehaviour broken;
    broken.brokenGzip = true;
    const Case cases[] = {
        {"connection closed mid-body", "/img/tiny.png", cut},
        {"status 500", "/img/tiny.png", serverError},
        {"unknown address (404)", "/img/none.png", {}},
        {"broken gzip", "/img/tiny.png", broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service->ClearBehaviours();
        service->SetBehaviour("pics.sample.test", c.path, c.behaviour);
        QTemporaryDir dir;
        ST_URLREQUEST req("http://pics.sample.test" + c.path, dir.filePath("picture.png"), 5000);
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        EXPECT_FALSE(src.Fetch(req, FETCH_CACHED));
        EXPECT_TRUE(FilesIn(dir.path()).isEmpty()) << FilesIn(dir.path()).join(' ').toStdString();
    }
}

// What the caller writes in the hook (the folder's record) is in place before the picture is,
// and only a picture that is kept calls it.
TEST_F(URLSourceTest, TheRenameHookRunsOnceJustBeforeAKeptPictureIsInPlace) {
    struct Case {
        const char* what;
        QString path;
        uint32_t minKB;
        bool fileThere;
        int calls;
    };
    const Case cases[] = {
        {"a new file", "/img/tiny.png", 0, false, 1},
        {"over a file of the name", "/img/tiny.png", 0, true, 1},
        {"unknown address (404)", "/img/none.png", 0, false, 0},
        {"below the minimum", "/img/tiny.png", 1024, true, 0},
    };
    const QByteArray original = ReadFile(SamplePicturePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString target = dir.filePath("picture.png");
        if (c.fileThere) {
            ASSERT_TRUE(WriteFile(target, "an older file"));
        }
        ST_URLREQUEST req("http://pics.sample.test" + c.path, target, 5000);
        req.nRetryDelay = 0;
        req.nMinKB = c.minKB;
        int calls = 0;
        req.beforeRename = [&] {
            ++calls;
            // The picture is complete beside its name, not yet under it.
            EXPECT_EQ(ReadFile(target), c.fileThere ? QByteArray("an older file") : QByteArray());
            EXPECT_EQ(FilesIn(dir.path()).size(), c.fileThere ? 2 : 1);
        };
        KeptAnswerClient src;
        EXPECT_EQ(src.Fetch(req, FETCH_CACHED), c.calls == 1);
        EXPECT_EQ(calls, c.calls);
        if (c.calls == 1) {
            EXPECT_EQ(ReadFile(target), original);
            EXPECT_EQ(src.answer.savedBytes, quint64(original.size()));
        }
    }
}

TEST_F(URLSourceTest, ErrorPageTextIsStillReturned) {
    ST_URLREQUEST req("http://nowhere.sample.test/missing?id=1");
    KeptAnswerClient src;
    EXPECT_TRUE(src.Fetch(req));
    EXPECT_EQ(src.answer.status, 404);
    QString text;
    text = src.answer.Text(TEXT_INFLATE);
    EXPECT_EQ(text, "No sample for this address.\n");
}

TEST_F(URLSourceTest, RedirectIsFollowedAndOnlyTheFinalAnswerCounts) {
    service->SetResponse("redirect.sample.test", "/old", "moved", "text/html",
                         {{"Location", "http://redirect.sample.test/new"}});
    SampleBehaviour found;
    found.status = 302;
    service->SetBehaviour("redirect.sample.test", "/old", found);
    service->SetResponse("redirect.sample.test", "/new", QByteArray(2048, 'n'));
    ST_URLREQUEST req("http://redirect.sample.test/old");
    req.nMinKB = 1; // the 302's own tiny body must not count
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    EXPECT_EQ(src.answer.status, 200);
    EXPECT_EQ(src.answer.body, QByteArray(2048, 'n'));
    EXPECT_TRUE(src.answer.rawHeaders.startsWith("HTTP/1.1 200"));
    EXPECT_FALSE(src.answer.rawHeaders.contains("Location"));
}

TEST_F(URLSourceTest, HttpsIsTunnelledNeverDowngraded) {
    struct Case {
        QString url;
        QString authority;
    };
    const Case cases[] = {
        {"https://secure.sample.test/login?u=1", "secure.sample.test:443"},
        {"https://secure.sample.test:8443/album", "secure.sample.test:8443"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        service->ClearRequests();
        ST_URLREQUEST req(c.url, QString(), 5000);
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        EXPECT_FALSE(src.Fetch(req)); // the sample service does not tunnel
        const QList<SampleRequest> sent = service->Requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "CONNECT");
        EXPECT_EQ(sent[0].pathAndQuery, c.authority);
    }
}

TEST_F(URLSourceTest, UnreadableAddressIsReportedOnce) {
    const QString addresses[] = {"",
                                 "ftp://files.sample.test/x",
                                 "http://",
                                 "just some words",
                                 "http://a b.sample.test/",
                                 "http://[broken/"};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        SetUp();
        ST_URLREQUEST req(address);
        req.nTries = 3;
        req.nRetryDelay = 1;
        KeptAnswerClient src;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(src.Fetch(req));
        EXPECT_LT(timer.elapsed(), 500);
        const QList<ShownMessage> shown = Messages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, QStringLiteral("网址解析出错：") + address);
        EXPECT_EQ(shown[0].caption, "Corvane");
        EXPECT_TRUE(service->Requests().isEmpty());
    }

    SetUp();
    const QString longAddress = "ftp://" + QString(600, 'z');
    ST_URLREQUEST req(longAddress);
    KeptAnswerClient src;
    EXPECT_FALSE(src.Fetch(req));
    const QList<ShownMessage> shown = Messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text.size(), 399);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("网址解析出错：ftp://zzz")));
    EXPECT_TRUE(shown[0].text.endsWith(QChar(0x2026)));
}

TEST_F(URLSourceTest, CookieSetByOneAnswerTravelsWithTheNext) {
    service->SetResponse("cookie.sample.test", "/login", "welcome", "text/html",
                         {{"Set-Cookie", "sid=abc123; Path=/"}});
    service->SetResponse("cookie.sample.test", "/albums", "list");
    service->SetResponse("other.sample.test", "/", "elsewhere");

    {
        ST_URLREQUEST req("http://cookie.sample.test/login");
        KeptAnswerClient src;
        ASSERT_TRUE(src.Fetch(req));
    }
    EXPECT_EQ(GetUrlCookie("http://cookie.sample.test/albums"), "sid=abc123");
    EXPECT_EQ(GetUrlCookie("http://other.sample.test/"), "");

    // Another client on another thread: the store is the program's, not the client's.
    std::thread worker([] {
        for (const char* url : {"http://cookie.sample.test/albums", "http://other.sample.test/"}) {
            ST_URLREQUEST req(url);
            KeptAnswerClient src;
            EXPECT_TRUE(src.Fetch(req));
        }
    });
    worker.join();
    const QList<SampleRequest> toSite = RequestsTo("cookie.sample.test");
    ASSERT_EQ(toSite.size(), 2);
    EXPECT_EQ(toSite[0].Header("Cookie"), "");
    EXPECT_EQ(toSite[1].Header("Cookie"), "sid=abc123");
    const QList<SampleRequest> toOther = RequestsTo("other.sample.test");
    ASSERT_EQ(toOther.size(), 1);
    EXPECT_EQ(toOther[0].Header("Cookie"), "");
}

TEST_F(URLSourceTest, CookieFromTheLoginWindowIsSent) {
    StoredCookie login;
    login.domain = ".login.sample.test";
    login.name = "token";
    login.value = "t0k3n";
    login.expires = QDateTime::currentSecsSinceEpoch() + 3600;
    CookieStore::Instance().AddCookie(login);
    service->SetResponse("photos.login.sample.test", "/private", "album");

    ST_URLREQUEST req("http://photos.login.sample.test/private");
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    const QList<SampleRequest> sent = RequestsTo("photos.login.sample.test");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].Header("Cookie"), "token=t0k3n");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// What a hostile or broken server can make the client do.

namespace {

qint64 StatusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak resident memory of what `work` does, above what the process held before it. The
// kernel's peak mark is reset first where it allows that, else the resident size after the work
// stands in (the client keeps its last body, so memory it held is still counted then).
template <class Work> qint64 ResidentGrowthMiB(Work&& work) {
    const qint64 before = StatusKilobytes("VmRSS:");
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    reset.close();
    work();
    const qint64 after = StatusKilobytes(peakReset ? "VmHWM:" : "VmRSS:");
    return (after - before) / 1024;
}

} // namespace

TEST_F(URLSourceTest, HugeOrEndlessBodiesKeepMemoryFlatAndLeaveNoFile) {
    service->SetResponse("hostile.sample.test", "/*", "start of the body", "image/jpeg");
    SampleBehaviour twoGiB;
    twoGiB.announcedLength = qint64(2) << 30;
    service->SetBehaviour("hostile.sample.test", "/announced", twoGiB);
    SampleBehaviour endless;
    endless.endless = true;
    service->SetBehaviour("hostile.sample.test", "/endless", endless);

    struct Case {
        const char* what;
        const char* path;
        bool picture;
        uint32_t maxKB;
    };
    const Case cases[] = {
        {"2 GiB announced, picture without a maximum", "/announced", true, 0},
        {"2 GiB announced, picture with max-kb 1000", "/announced", true, 1000},
        {"2 GiB announced, text answer", "/announced", false, 0},
        {"endless picture without a maximum (the ceiling holds)", "/endless", true, 0},
        {"endless picture with max-kb 1000", "/endless", true, 1000},
        {"endless text answer (the page cap holds)", "/endless", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ST_URLREQUEST req(QStringLiteral("http://hostile.sample.test") + c.path,
                          c.picture ? dir.filePath("picture.jpg") : QString(), 10000);
        req.nMaxKB = c.maxKB;
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        bool fetched = true;
        const qint64 growth =
            ResidentGrowthMiB([&] { fetched = src.Fetch(req, c.picture ? FETCH_CACHED : FETCH_FRESH); });
        EXPECT_FALSE(fetched);
        // A text answer may hold its cap of 32 MiB (twice that while its buffer grows); a
        // picture holds nothing but its transfer buffers.
        EXPECT_LT(growth, c.picture ? 48 : 112) << "MiB";
        EXPECT_LE(src.answer.body.size(), kTextAnswerCap);
        EXPECT_TRUE(FilesIn(dir.path()).isEmpty()) << FilesIn(dir.path()).join(' ').toStdString();
    }
}

TEST_F(URLSourceTest, GzipBombIsJudgedByItsInflatedSize) {
    SampleBehaviour bomb;
    bomb.gzipZeros = qint64(300) << 20; // about 300 KB on the wire
    service->SetBehaviour("bomb.sample.test", "/bomb.jpg", bomb);
    SampleBehaviour small;
    small.gzipZeros = 64 * 1024; // well under 1 KB on the wire
    service->SetBehaviour("bomb.sample.test", "/small.jpg", small);
    service->SetResponse("bomb.sample.test", "/*", "", "image/jpeg");

    struct Case {
        const char* what;
        const char* path;
        uint32_t minKB;
        uint32_t maxKB;
        bool expected;
    };
    const Case cases[] = {
        {"bomb refused by max-kb", "/bomb.jpg", 0, 1000, false},
        {"bomb capped by the ceiling without max-kb", "/bomb.jpg", 0, 0, false},
        {"min-kb judges the inflated picture, not the wire", "/small.jpg", 32, 0, true},
        {"max-kb judges the inflated picture", "/small.jpg", 0, 63, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString target = dir.filePath("picture.jpg");
        ST_URLREQUEST req(QStringLiteral("http://bomb.sample.test") + c.path, target, 10000);
        req.nMinKB = c.minKB;
        req.nMaxKB = c.maxKB;
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        bool fetched = !c.expected;
        const qint64 growth = ResidentGrowthMiB([&] { fetched = src.Fetch(req, FETCH_CACHED); });
        EXPECT_EQ(fetched, c.expected);
        EXPECT_LT(growth, 48) << "MiB";
        if (c.expected) {
            EXPECT_EQ(ReadFile(target), QByteArray(64 * 1024, '\0'));
        } else {
            EXPECT_TRUE(FilesIn(dir.path()).isEmpty()) << FilesIn(dir.path()).join(' ').toStdString();
        }
    }

    // As a text answer the bomb is held compressed; reading it as text inflates no further than
    // the page cap.
    ST_URLREQUEST req(QStringLiteral("http://bomb.sample.test/bomb.jpg"), QString(), 10000);
    KeptAnswerClient src;
    ASSERT_TRUE(src.Fetch(req));
    EXPECT_LT(src.answer.body.size(), 4 << 20);
    QString text;
    const qint64 growth = ResidentGrowthMiB([&] { text = src.answer.Text(TEXT_INFLATE); });
    EXPECT_TRUE(text.isEmpty()) << "zeros end the text at once";
    EXPECT_LT(growth, 144) << "MiB"; // the page cap and its buffer growth, not 300 MiB
    QByteArray inflated;
    EXPECT_FALSE(InflateBody(inflated, src.answer.body.constData(), src.answer.body.size()));
    EXPECT_EQ(inflated.size(), kTextAnswerCap);
}

TEST_F(URLSourceTest, StopInterruptsATransferWithinASecondAndLeavesNoFile) {
    service->SetResponse("slowpic.sample.test", "/*", "start of the picture", "image/jpeg");
    SampleBehaviour trickle;
    trickle.endless = true;
    trickle.chunkBytes = 64;
    trickle.chunkDelayMs = 50; // a steady trickle: never a stall the timeout would end
    service->SetBehaviour("slowpic.sample.test", "/trickle.jpg", trickle);
    SampleBehaviour stalled;
    stalled.stall = true;
    stalled.noContentLength = true;
    service->SetBehaviour("slowpic.sample.test", "/stalled.jpg", stalled);

    for (const char* path : {"/trickle.jpg", "/stalled.jpg"}) {
        SCOPED_TRACE(path);
        QTemporaryDir dir;
        std::atomic<bool> stop{false};
        QElapsedTimer sinceStop;
        bool fetched = true;
        std::thread worker([&] {
            TransferStopScope scope([&] { return stop.load(); });
            ST_URLREQUEST req(QStringLiteral("http://slowpic.sample.test") + path, dir.filePath("p.jpg"),
                              30000);
            KeptAnswerClient src;
            fetched = src.Fetch(req, FETCH_CACHED);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sinceStop.start();
        stop = true;
        worker.join();
        EXPECT_LT(sinceStop.elapsed(), 1000);
        EXPECT_FALSE(fetched);
        EXPECT_TRUE(FilesIn(dir.path()).isEmpty()) << FilesIn(dir.path()).join(' ').toStdString();
    }

    // A picture that completes soon after the stop is still finished and saved.
    service->SetResponse("slowpic.sample.test", "/soon.jpg", "a picture about to arrive", "image/jpeg");
    SampleBehaviour soon;
    soon.delayMs = 300;
    service->SetBehaviour("slowpic.sample.test", "/soon.jpg", soon);
    {
        QTemporaryDir dir;
        std::atomic<bool> stop{false};
        bool fetched = false;
        std::thread worker([&] {
            TransferStopScope scope([&] { return stop.load(); });
            ST_URLREQUEST req(QStringLiteral("http://slowpic.sample.test/soon.jpg"), dir.filePath("p.jpg"),
                              30000);
            KeptAnswerClient src;
            fetched = src.Fetch(req, FETCH_CACHED);
        });
        QElapsedTimer wait;
        wait.start();
        while (RequestsTo("slowpic.sample.test").isEmpty() ||
               !RequestsTo("slowpic.sample.test").last().pathAndQuery.endsWith("soon.jpg")) {
            if (wait.elapsed() > 5000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop = true;
        worker.join();
        EXPECT_TRUE(fetched);
        EXPECT_EQ(ReadFile(dir.filePath("p.jpg")), "a picture about to arrive");
    }

    // Without a scope on its thread a transfer is not affected by anybody's stop.
    service->SetResponse("slowpic.sample.test", "/fine.jpg", "a small picture", "image/jpeg");
    QTemporaryDir dir;
    TransferStopScope elsewhere([] { return true; });
    bool fetched = false;
    std::thread other([&] {
        ST_URLREQUEST req(QStringLiteral("http://slowpic.sample.test/fine.jpg"), dir.filePath("p.jpg"), 5000);
        KeptAnswerClient src;
        fetched = src.Fetch(req, FETCH_CACHED);
    });
    other.join();
    EXPECT_TRUE(fetched);
    EXPECT_EQ(ReadFile(dir.filePath("p.jpg")), "a small picture");
}

namespace {

void WriteCookiesFile(const QString& folder, const QByteArray& lines) {
    QFile file(QDir(folder).filePath("cookies.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Netscape HTTP Cookie File\n" + lines);
}

TEST_F(URLSourceTest, CookiesReadFromTheFileGoOnlyToTheirOwnHosts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray later = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600);
    const QByteArray lines = ".saved.sample.test\tTRUE\t/\tFALSE\t" + later + "\tsid\tfromfile\n" +
                             "#HttpOnly_www.saved.sample.test\tFALSE\t/\tFALSE\t" + later + "\tuid\t7\n" +
                             ".landing.sample.test\tTRUE\t/\tFALSE\t" + later + "\tland\tL1\n" +
                             ".elsewhere.sample.test\tTRUE\t/\tFALSE\t" + later + "\tfar\tF\n";
    WriteCookiesFile(dir.path(), lines);
    ASSERT_TRUE(CookieStore::Instance().Load(dir.path()));

    service->SetResponse("www.saved.sample.test", "/albums", "list");
    service->SetResponse("unrelated.sample.test", "/", "nothing");
    service->SetResponse("hop.sample.test", "/go", "moved", "text/html",
                         {{"Location", "http://landing.sample.test/here"}});
    SampleBehaviour found;
    found.status = 302;
    service->SetBehaviour("hop.sample.test", "/go", found);
    service->SetResponse("landing.sample.test", "/here", "arrived");

    for (const char* url : {"http://www.saved.sample.test/albums", "http://unrelated.sample.test/",
                            "http://hop.sample.test/go"}) {
        ST_URLREQUEST req(url);
        KeptAnswerClient src;
        ASSERT_TRUE(src.Fetch(req)) << url;
    }
    const QList<SampleRequest> toSaved = RequestsTo("www.saved.sample.test");
    ASSERT_EQ(toSaved.size(), 1);
    QList<QByteArray> sent = toSaved[0].Header("Cookie").split(';');
    for (QByteArray& pair : sent)
        pair = pair.trimmed();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (QList<QByteArray>{"sid=fromfile", "uid=7"}));
    const QList<SampleRequest> toUnrelated = RequestsTo("unrelated.sample.test");
    ASSERT_EQ(toUnrelated.size(), 1);
    EXPECT_EQ(toUnrelated[0].Header("Cookie"), "");
    const QList<SampleRequest> toHop = RequestsTo("hop.sample.test");
    ASSERT_EQ(toHop.size(), 1);
    EXPECT_EQ(toHop[0].Header("Cookie"), "") << "another site's cookies stay with it";
    // The redirect's target gets its own cookies although no request named it first.
    const QList<SampleRequest> toLanding = RequestsTo("landing.sample.test");
    ASSERT_EQ(toLanding.size(), 1);
    EXPECT_EQ(toLanding[0].Header("Cookie"), "land=L1");

    // A site never asked: its cookie is still returned, seen by the login window and saved back.
    EXPECT_EQ(GetUrlCookie("http://pics.elsewhere.sample.test/"), "far=F");
    bool seen = false;
    for (const StoredCookie& c : CookieStore::Instance().AllCookies())
        seen = seen || (c.name == "far" && c.domain == ".elsewhere.sample.test" && c.value == "F");
    EXPECT_TRUE(seen);
    ASSERT_TRUE(CookieStore::Instance().Save());
    QList<QByteArray> saved;
    for (const QByteArray& line : ReadFile(dir.filePath("cookies.txt")).split('\n')) {
        if (!line.isEmpty() && (!line.startsWith('#') || line.startsWith("#HttpOnly_"))) saved.append(line);
    }
    QList<QByteArray> want = lines.split('\n');
    want.removeAll(QByteArray());
    std::sort(saved.begin(), saved.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(saved, want);
}

TEST_F(URLSourceTest, ACookieSetByTheSiteIsNotReplacedByTheFileLater) {
    QTemporaryDir dir;
    const QByteArray later = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600);
    WriteCookiesFile(dir.path(), "fresh.sample.test\tFALSE\t/\tFALSE\t" + later + "\tsid\told\n");
    ASSERT_TRUE(CookieStore::Instance().Load(dir.path()));
    service->SetResponse("fresh.sample.test", "/login", "welcome", "text/html",
                         {{"Set-Cookie", "sid=new; Path=/; Max-Age=3600"}});
    service->SetResponse("fresh.sample.test", "/albums", "list");
    for (const char* url : {"http://fresh.sample.test/login", "http://fresh.sample.test/albums"}) {
        ST_URLREQUEST req(url);
        KeptAnswerClient src;
        ASSERT_TRUE(src.Fetch(req));
    }
    const QList<SampleRequest> sent = RequestsTo("fresh.sample.test");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].Header("Cookie"), "sid=old");
    EXPECT_EQ(sent[1].Header("Cookie"), "sid=new");
    EXPECT_EQ(GetUrlCookie("http://fresh.sample.test/"), "sid=new");
}

} // namespace
