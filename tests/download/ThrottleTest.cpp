// Throttling: a picture answered 429/503 is asked for again after the wait the host asks for
// (or a growing pause), nobody sends that host anything meanwhile, and after five retries it
// counts as failed with its reason; per-host limits on open requests and on the pause between
// requests; a stop ends a wait at once.

#include "DownloadFixture.h"
#include "web/HostGate.h"

#include <QDateTime>
#include <curl/curl.h>
#include <QElapsedTimer>
#include <algorithm>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

class ThrottleTest : public DownloadFixture {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        HostGate::ResetForTests();
    }
    void TearDown() override {
        DownloadFixture::TearDown();
        HostGate::ResetForTests();
    }
    // An album of pictures /t/<name>.jpg described by their names, served 2000 bytes each.
    void AlbumOf(const QStringList& names, const SampleBehaviour& behaviour = {}) {
        char seed = 'a';
        for (const QString& name : names)
            ServePicture(QStringLiteral("/t/%1.jpg").arg(name), PictureBytes(2000, seed++), behaviour);
        table.Set(kTestSite, kAnyVariant, {}, [this, names](SiteContext& d, int) {
            for (const QString& name : names)
                d.AddPhoto({PicUrl(QStringLiteral("/t/%1.jpg").arg(name)), name, QString()});
        });
        AddTestAlbum(QStringLiteral("相册"));
        SelectAllAlbums();
        Params().timeoutSeconds = 10;
    }
    QList<SampleRequest> PictureRequestsInOrder() const {
        QList<SampleRequest> out;
        for (const SampleRequest& r : service->Requests())
            if (r.host == kPicHost) out << r;
        std::sort(out.begin(), out.end(),
                  [](const SampleRequest& a, const SampleRequest& b) { return a.receivedMs < b.receivedMs; });
        return out;
    }
    QList<qint64> ArrivalsOf(const QString& path) const {
        QList<qint64> out;
        for (const SampleRequest& r : PictureRequestsInOrder())
            if (r.pathAndQuery == path) out << r.receivedMs;
        return out;
    }
};

TEST_F(ThrottleTest, APictureThrottledTwiceIsSavedAfterTheAskedWaitsAndTheHostIsLeftAloneMeanwhile) {
    StartService();
    // Retry-After: 1 second, scaled down to 250 ms so the test stays short.
    HostGate::SetWaitScaleForTests(0.25);
    SampleBehaviour slow;
    slow.delayMs = 20; // the other pictures take a moment, so some are still to come during a pause
    AlbumOf({QStringLiteral("busy"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
             QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"),
             QStringLiteral("i"), QStringLiteral("j")},
            slow);
    SampleBehaviour throttled;
    throttled.throttleTimes = 2;
    throttled.retryAfter = "1";
    service->SetBehaviour(kPicHost, QStringLiteral("/t/busy.jpg"), throttled);
    Params().threadCount = 2;

    DownloadAndWait();

    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 10);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(ReadFile(Root() + QStringLiteral("相册/busy.jpg")), PictureBytes(2000, 'a'));
    EXPECT_EQ(service->RequestCount(kPicHost, QStringLiteral("/t/busy.jpg")), 3);

    const QList<qint64> busy = ArrivalsOf(QStringLiteral("/t/busy.jpg"));
    ASSERT_EQ(busy.size(), 3);
    for (int k = 1; k < 3; ++k)
        EXPECT_GE(busy[k] - busy[k - 1], 240) << "retry " << k << " came before the asked wait";

    // During each pause (after the 429 reached the client, before the wait was over) no request
    // of any picture reached the host; requests already under way may have arrived just after.
    int afterPauses = 0;
    for (const SampleRequest& r : PictureRequestsInOrder()) {
        for (int k = 0; k < 2; ++k) {
            const qint64 since = r.receivedMs - busy[k];
            EXPECT_FALSE(since > 40 && since < 230)
                << r.pathAndQuery.toStdString() << " arrived " << since << " ms into pause " << k;
        }
        if (r.receivedMs > busy[0] + 230 && r.pathAndQuery != QStringLiteral("/t/busy.jpg")) ++afterPauses;
    }
    EXPECT_GT(afterPauses, 0) << "no other picture was waiting: the pause was not put to the test";
}

// A host that keeps refusing: five retries with growing pauses (1, 2, 4, 8, 16 s scaled), then
// the picture is failed with its reason and the others of the album are saved.
class ThrottleGiveUpTest : public ThrottleTest, public ::testing::WithParamInterface<int> {};

TEST_P(ThrottleGiveUpTest, APictureRefusedSixTimesFailsWithTheReasonAfterGrowingPauses) {
    const int status = GetParam();
    StartService();
    HostGate::SetWaitScaleForTests(0.02); // 20, 40, 80, 160, 320 ms
    AlbumOf({QStringLiteral("never"), QStringLiteral("fine")});
    SampleBehaviour refusing;
    refusing.throttleTimes = 6;
    refusing.throttleStatus = status;
    service->SetBehaviour(kPicHost, QStringLiteral("/t/never.jpg"), refusing);
    Params().threadCount = 1;

    DownloadAndWait();

    EXPECT_EQ(service->RequestCount(kPicHost, QStringLiteral("/t/never.jpg")), 6);
    const QList<qint64> arrivals = ArrivalsOf(QStringLiteral("/t/never.jpg"));
    ASSERT_EQ(arrivals.size(), 6);
    for (int k = 1; k < 6; ++k) {
        const qint64 expected = 20LL << (k - 1);
        EXPECT_GE(arrivals[k] - arrivals[k - 1], expected - 5) << "pause " << k;
    }
    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 1);
    EXPECT_EQ(counts.failed, 1);
    ASSERT_EQ(dlg->LastRun().failures.size(), 1);
    EXPECT_EQ(dlg->LastRun().failures[0].url, PicUrl(QStringLiteral("/t/never.jpg")));
    EXPECT_EQ(dlg->LastRun().failures[0].reason, QStringLiteral("HTTP %1 (gave up after 5 retries)").arg(status));
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("相册/never.jpg")));
    EXPECT_EQ(ReadFile(Root() + QStringLiteral("相册/fine.jpg")), PictureBytes(2000, 'b'));
}

INSTANTIATE_TEST_SUITE_P(Statuses, ThrottleGiveUpTest, ::testing::Values(429, 503));

TEST_F(ThrottleTest, AStopDuringAPauseEndsTheRunPromptlyAndTheWaitingPicturesAreNotTried) {
    StartService();
    AlbumOf({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    SampleBehaviour throttled;
    throttled.throttleTimes = 1;
    throttled.retryAfter = "30";
    service->SetBehaviour(kPicHost, QStringLiteral("/t/a.jpg"), throttled);
    Params().threadCount = 1;

    dlg->OnDownload();
    // Wait until the host is paused for its 30 seconds, then stop.
    QElapsedTimer waited;
    waited.start();
    while (HostGate::PausedUntil(kPicHost) < HostGate::Clock::now() + 20s && waited.elapsed() < 5000)
        std::this_thread::sleep_for(10ms);
    ASSERT_LT(waited.elapsed(), 5000) << "the host was never paused";
    QElapsedTimer stopping;
    stopping.start();
    dlg->OnDownload(); // the button again: stop
    dlg->WaitIdle();
    EXPECT_LT(stopping.elapsed(), 2000);

    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 0);
    EXPECT_EQ(counts.failed, 0) << "a picture cut off by the stop was not really tried";
    EXPECT_EQ(counts.notTried, 3);
    EXPECT_EQ(PictureRequests(), 1);
}

TEST_F(ThrottleTest, MaxPerHostKeepsTheOpenRequestsToOneHostWithinTheLimit) {
    StartService();
    SampleBehaviour slow;
    slow.delayMs = 120;
    QStringList names;
    for (int k = 0; k < 8; ++k)
        names << QStringLiteral("p%1").arg(k);
    AlbumOf(names, slow);
    Params().threadCount = 5;

    // Without a limit the five workers have more than two requests open at once...
    DownloadAndWait();
    EXPECT_GT(service->MaxOpenRequests(kPicHost), 2);

    // ...with the site's limit of two (kept in corvane.ini), never more than two.
    dlg->extra.limits[kTestSite].maxPerHost = 2;
    service->ClearRequests();
    view.SetControlChecked(IDC_SELECTALL, true);
    dlg->OnSelectAll();
    dlg->redownloadOverride = true;
    DownloadAndWait();
    EXPECT_EQ(PictureRequests(), 8);
    EXPECT_EQ(service->MaxOpenRequests(kPicHost), 2);
    EXPECT_EQ(engine->job.Report().Counts().saved, 8);

    // The command line's override for the run wins over the setting.
    dlg->maxPerHostOverride = 1;
    service->ClearRequests();
    DownloadAndWait();
    EXPECT_EQ(service->MaxOpenRequests(kPicHost), 1);
}

TEST_F(ThrottleTest, APauseBetweenRequestsSpacesTheStartsToOneHost) {
    StartService();
    AlbumOf({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    Params().threadCount = 4;
    dlg->extra.limits[kTestSite].pauseMs = 150;

    DownloadAndWait();

    const QList<SampleRequest> requests = PictureRequestsInOrder();
    ASSERT_EQ(requests.size(), 4);
    for (int k = 1; k < 4; ++k)
        EXPECT_GE(requests[k].receivedMs - requests[k - 1].receivedMs, 140) << "request " << k;
    EXPECT_EQ(engine->job.Report().Counts().saved, 4);
}

// --- the wait a throttled answer asks for ---

struct WaitCase {
    const char* label;
    const char* headers;
    int retry;
    qint64 expectedMs;
};

class ThrottleWaitTest : public ::testing::TestWithParam<WaitCase> {};

// What the exchange hands on for an answer's headers: its Retry-After as libcurl reads it (a
// number of seconds, or an HTTP date by libcurl's own date reader, as seconds from `now`);
// nothing when there is none or it is neither. The exchange's own test reads it from real answers.
std::optional<qint64> AskedWait(const QString& headers, time_t now) {
    for (const QString& line : headers.split(QStringLiteral("\r\n"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0 || line.left(colon).compare(QLatin1String("retry-after"), Qt::CaseInsensitive) != 0) continue;
        const QString value = line.mid(colon + 1).trimmed();
        bool number = false;
        const qlonglong seconds = value.toLongLong(&number);
        if (number) return std::max<qlonglong>(seconds, 0);
        const time_t when = curl_getdate(value.toLatin1().constData(), nullptr);
        if (when != -1) return std::max<qint64>(qint64(when - now), 0);
    }
    return std::nullopt;
}

TEST_P(ThrottleWaitTest, ReadsRetryAfterOrBacksOff) {
    const WaitCase& c = GetParam();
    // A fixed "now" for the date forms: Wed, 21 Oct 2015 07:28:00 GMT.
    const time_t now = 1445412480;
    const QString headers = QString::fromLatin1(c.headers);
    EXPECT_EQ(ThrottleWait(AskedWait(headers, now), c.retry).count(), c.expectedMs) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThrottleWaitTest,
    ::testing::Values(
        WaitCase{"Seconds", "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 3\r\n\r\n", 0, 3000},
        WaitCase{"SecondsAnyCaseLaterRetry", "HTTP/1.1 503 x\r\nretry-after:  7 \r\n\r\n", 4, 7000},
        WaitCase{"ZeroSeconds", "HTTP/1.1 429 x\r\nRetry-After: 0\r\n\r\n", 2, 0},
        WaitCase{"CappedAtAMinute", "HTTP/1.1 429 x\r\nRetry-After: 3600\r\n\r\n", 0, 60000},
        WaitCase{"HttpDate", "HTTP/1.1 429 x\r\nRetry-After: Wed, 21 Oct 2015 07:28:05 GMT\r\n\r\n", 0, 5000},
        WaitCase{"DateInThePast", "HTTP/1.1 429 x\r\nRetry-After: Wed, 21 Oct 2015 07:00:00 GMT\r\n\r\n", 3,
                 0},
        WaitCase{"DateFarAhead", "HTTP/1.1 429 x\r\nRetry-After: Thu, 22 Oct 2015 07:28:00 GMT\r\n\r\n", 0,
                 60000},
        WaitCase{"NoneFirstRetry", "HTTP/1.1 429 x\r\n\r\n", 0, 1000},
        WaitCase{"NoneThirdRetry", "HTTP/1.1 429 x\r\n\r\n", 2, 4000},
        WaitCase{"NoneFifthRetry", "HTTP/1.1 429 x\r\n\r\n", 4, 16000},
        WaitCase{"BackOffCapped", "HTTP/1.1 429 x\r\n\r\n", 9, 60000},
        WaitCase{"UnreadableValueBacksOff", "HTTP/1.1 429 x\r\nRetry-After: soon\r\n\r\n", 1, 2000},
        WaitCase{"NegativeSecondsIsNoWait", "HTTP/1.1 429 x\r\nRetry-After: -5\r\n\r\n", 0, 0}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.label); });

} // namespace
