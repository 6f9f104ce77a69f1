// A paused download holds still: no new picture is asked for and the photo listers ask the
// service nothing more, until it goes on where it stood; a stop ends a pause with the run.

#include "DownloadFixture.h"

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;

namespace {

const QString kPageHost = QStringLiteral("pages.corvane.test");

// What the run told: its pauses in order, and its end.
class PauseLog : public RunObserver {
public:
    void RunPaused(bool paused) override {
        std::lock_guard lock(mutex);
        pauses << paused;
    }
    void RunEnded(const RunResult& result) override {
        std::lock_guard lock(mutex);
        run = result;
        ended = true;
    }
    QList<bool> Pauses() {
        std::lock_guard lock(mutex);
        return pauses;
    }
    std::mutex mutex;
    QList<bool> pauses;
    RunResult run;
    std::atomic<bool> ended{false};
};

class PauseTest : public DownloadFixture {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        engine->AddObserver(&log);
        StartService();
        Params().threadCount = 1;
    }
    void TearDown() override {
        engine->RequestStop();
        engine->WaitIdle();
        engine->RemoveObserver(&log);
        DownloadFixture::TearDown();
    }
    // An album of `count` pictures /p/<k>.jpg, each answered after `delayMs`; its lister first
    // reads `pages` pages of the service, one request each, and is counted in `listerRuns`.
    void ServeAlbum(int count, int delayMs, int pages = 0) {
        SampleBehaviour slow;
        slow.delayMs = delayMs;
        for (int k = 0; k < count; ++k)
            ServePicture(QStringLiteral("/p/%1.jpg").arg(k), PictureBytes(900 + k, char('a' + k)), slow);
        for (int page = 0; page < pages; ++page)
            service->SetResponse(kPageHost, QStringLiteral("/page/%1").arg(page), "<html></html>", "text/html");
        table.Set(kTestSite, kAnyVariant, {}, [this, count, pages](SiteContext& ctx, int) {
            ++listerRuns;
            for (int page = 0; page < pages; ++page) {
                ST_URLREQUEST req(QStringLiteral("http://%1/page/%2").arg(kPageHost).arg(page));
                CURLSource().Fetch(req);
                ++pagesRead;
            }
            for (int k = 0; k < count; ++k)
                ctx.AddPhoto({PicUrl(QStringLiteral("/p/%1.jpg").arg(k)), QStringLiteral("p%1").arg(k), QString()});
        });
        AddTestAlbum(QStringLiteral("相册"));
    }
    bool StartRun() {
        DownloadRequest request;
        request.albums << 0;
        request.savePath = Root();
        return engine->StartDownload(request);
    }
    int PageRequests() const {
        int n = 0;
        for (const SampleRequest& r : service->Requests())
            if (r.host == kPageHost) ++n;
        return n;
    }
    // Picture requests once the picture in hand at a pause has surely ended.
    int RequestsAfterSettling() const {
        std::this_thread::sleep_for(600ms);
        return PictureRequests();
    }

    PauseLog log;
    std::atomic<int> listerRuns{0};
    std::atomic<int> pagesRead{0};
};

TEST_F(PauseTest, APausedRunAsksForNoFurtherPictureAndFinishesEveryOneOnResume) {
    constexpr int kPictures = 6;
    ServeAlbum(kPictures, 150);
    EXPECT_FALSE(engine->Pause()) << "nothing runs to pause";
    ASSERT_TRUE(StartRun());
    WaitForPictureRequests(2);
    ASSERT_TRUE(engine->Pause());
    EXPECT_TRUE(engine->Paused());
    EXPECT_FALSE(engine->Pause()) << "paused already";

    const int atPause = RequestsAfterSettling();
    EXPECT_LT(atPause, kPictures);
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(PictureRequests(), atPause) << "a paused run asks for no further picture";
    EXPECT_FALSE(log.ended.load());
    EXPECT_TRUE(engine->Downloading());

    ASSERT_TRUE(engine->Resume());
    EXPECT_FALSE(engine->Paused());
    engine->WaitIdle();
    ASSERT_TRUE(log.ended.load());
    EXPECT_EQ(log.run.end, RunResult::End::Finished);
    EXPECT_EQ(log.run.counts.saved, kPictures);
    EXPECT_TRUE(log.run.Complete());
    EXPECT_EQ(PictureRequests(), kPictures) << "the resume fetches none twice";
    EXPECT_EQ(listerRuns.load(), 1) << "nothing is listed again on resume";
    EXPECT_EQ(log.Pauses(), (QList<bool>{true, false}));
    for (int k = 0; k < kPictures; ++k)
        EXPECT_EQ(ReadFile(Root() + QStringLiteral("相册/p%1.jpg").arg(k)), PictureBytes(900 + k, char('a' + k)))
            << k;
}

TEST_F(PauseTest, APhotoListerWaitsBeforeItsNextRequestWhilePaused) {
    // The lister's pages are slow enough that the pause comes while it still has pages to read.
    SampleBehaviour slowPage;
    slowPage.delayMs = 200;
    ServeAlbum(2, 0, 4);
    for (int page = 0; page < 4; ++page)
        service->SetBehaviour(kPageHost, QStringLiteral("/page/%1").arg(page), slowPage);
    ASSERT_TRUE(StartRun());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (PageRequests() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(engine->Pause());
    std::this_thread::sleep_for(500ms); // the page in hand ends
    const int atPause = PageRequests();
    EXPECT_LT(atPause, 4);
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(PageRequests(), atPause) << "a paused lister asks the service nothing";
    EXPECT_EQ(PictureRequests(), 0);

    ASSERT_TRUE(engine->Resume());
    engine->WaitIdle();
    EXPECT_EQ(PageRequests(), 4);
    EXPECT_EQ(listerRuns.load(), 1);
    EXPECT_EQ(log.run.end, RunResult::End::Finished);
    EXPECT_EQ(log.run.counts.saved, 2);
}

TEST_F(PauseTest, AStopWhilePausedEndsTheRunAtOnceWithTheUntriedPicturesCounted) {
    constexpr int kPictures = 6;
    ServeAlbum(kPictures, 150);
    ASSERT_TRUE(StartRun());
    WaitForPictureRequests(2);
    ASSERT_TRUE(engine->Pause());
    const int atPause = RequestsAfterSettling();
    ASSERT_LT(atPause, kPictures);

    engine->RequestStop();
    EXPECT_FALSE(engine->Paused()) << "a stop ends the pause";
    // No resume comes: the stop alone ends the run.
    engine->WaitIdle();
    ASSERT_TRUE(log.ended.load());
    EXPECT_EQ(log.run.end, RunResult::End::Stopped);
    EXPECT_EQ(PictureRequests(), atPause) << "a stopped pause starts no picture";
    EXPECT_EQ(log.run.counts.saved, atPause);
    EXPECT_EQ(log.run.counts.notTried, kPictures - atPause);
    EXPECT_EQ(log.Pauses(), (QList<bool>{true, false}));
    EXPECT_FALSE(engine->Resume()) << "the run is over";
}

} // namespace
