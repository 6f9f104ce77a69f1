// One source for every count of a run: the status line, the failure link and its dialog, and
// the whole run's bar say the same numbers, through the controller on a recording view.

#include "DownloadFixture.h"

#include <mutex>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Every RunProgress the engine reports, in order.
class ProgressRecorder : public RunObserver {
public:
    void RunProgress(int done, int total, bool totalFinal) override {
        std::lock_guard lock(mutex);
        seen.emplace_back(done, total, totalFinal);
    }
    std::vector<std::tuple<int, int, bool>> Seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
    void Clear() {
        std::lock_guard lock(mutex);
        seen.clear();
    }

private:
    std::mutex mutex;
    std::vector<std::tuple<int, int, bool>> seen;
};

class RunCountsTest : public DownloadFixture {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        dlg->AddObserver(&recorder);
    }
    void TearDown() override {
        dlg->RemoveObserver(&recorder);
        DownloadFixture::TearDown();
    }
    int AddCountedAlbum(const QString& name, int count) {
        ST_PERLISTRECORD r;
        r.strName = name;
        r.nCount = count;
        return AddAlbum(engine, r) - 1;
    }
    // Totals never go backwards while the run goes on.
    static void ExpectTotalsGrowOnly(const std::vector<std::tuple<int, int, bool>>& seen) {
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_GE(std::get<1>(seen[i]), std::get<1>(seen[i - 1])) << "step " << i;
            EXPECT_GE(std::get<0>(seen[i]), std::get<0>(seen[i - 1])) << "step " << i;
        }
    }
    ProgressRecorder recorder;
};

TEST_F(RunCountsTest, AStopNamesSavedUntriedAndTheAlbumsNotReachedAndTheLinkSaysTheSame) {
    StartService();
    SampleBehaviour slow;
    slow.delayMs = 300;
    for (int k = 0; k < 4; ++k)
        ServePicture(QStringLiteral("/s/%1.jpg").arg(k), PictureBytes(1200, char('a' + k)), slow);
    // The first album hands over its four pictures; the others are still reading their lists
    // when the stop comes, so the run never reaches them.
    table.Set(kTestSite, kAnyVariant, {}, [this](SiteContext& d, int albumIndex) {
        if (albumIndex == 0) {
            for (int k = 0; k < 4; ++k)
                d.AddPhoto(
                    {PicUrl(QStringLiteral("/s/%1.jpg").arg(k)), QStringLiteral("p%1").arg(k), QString()});
            return;
        }
        while (!d.StopRequested())
            std::this_thread::sleep_for(5ms);
    });
    AddCountedAlbum(QStringLiteral("first"), 4);
    AddCountedAlbum(QStringLiteral("second"), 5);
    AddCountedAlbum(QStringLiteral("third"), 6);
    SelectAllAlbums();
    Params().threadCount = 1;

    dlg->OnDownload();
    WaitForPictureRequests(2);
    dlg->OnDownload(); // "终止下载"
    dlg->WaitIdle();

    const RunCounts counts = engine->job.Report().Counts();
    const int saved = int(FilesBelow(Root() + QStringLiteral("first")).filter(QStringLiteral(".jpg")).size());
    EXPECT_EQ(counts.saved, saved);
    EXPECT_EQ(counts.saved + counts.notTried, 4) << "the reached album's untried pictures have their files";
    ASSERT_GT(counts.notTried, 0);
    EXPECT_EQ(view.ControlText(IDC_STATUS1),
              QStringLiteral("下载已终止：保存%1张，未下载%2张，未下载相册2个（11张）")
                  .arg(saved)
                  .arg(counts.notTried));
    // The link and its dialog read the same result: one row per untried picture and per album
    // left out, and no album that was reached among them.
    const RunLeftovers left = dlg->LastRun();
    EXPECT_EQ(left.notTried.size(), counts.notTried);
    ASSERT_EQ(left.albumsLeft.size(), 2);
    EXPECT_EQ(left.albumsLeft[0].name, QStringLiteral("second"));
    EXPECT_EQ(left.albumsLeft[1].name, QStringLiteral("third"));
    EXPECT_EQ(left.albumsToList, (QList<int>{1, 2}));

    // The bar knew the listed 15 from the start and ends at what became of the pictures.
    const auto seen = recorder.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_tuple(0, 15, true));
    EXPECT_EQ(seen.back(), std::make_tuple(saved, 4 + 11, true));
    ExpectTotalsGrowOnly(seen);
}

TEST_F(RunCountsTest, TheBarStartsFromTheListedCountsGrowsForUnknownOnesAndEndsShortWhenPicturesFailed) {
    StartService();
    SampleBehaviour missing;
    missing.status = 404;
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k)
            ServePicture(QStringLiteral("/b%1/%2.jpg").arg(a).arg(k),
                         PictureBytes(900, char('a' + a * 3 + k)),
                         a == 0 && k == 1 ? missing : SampleBehaviour());
    // The middle album's count was not in the listing; it has two pictures.
    table.Set(kTestSite, kAnyVariant, {}, [this](SiteContext& d, int albumIndex) {
        const int pictures = albumIndex == 1 ? 2 : 3;
        for (int k = 0; k < pictures; ++k)
            d.AddPhoto({PicUrl(QStringLiteral("/b%1/%2.jpg").arg(albumIndex).arg(k)), QString(), QString()});
    });
    AddCountedAlbum(QStringLiteral("a"), 3);
    AddCountedAlbum(QStringLiteral("b"), -1);
    AddCountedAlbum(QStringLiteral("c"), 3);
    SelectAllAlbums();

    DownloadAndWait();

    const auto seen = recorder.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_tuple(0, 6, false)) << "the listed counts, not final yet";
    ExpectTotalsGrowOnly(seen);
    // The unknown album's two pictures make eight; once its list is read the total is final.
    bool sawFinalEight = false;
    for (const auto& [done, total, totalFinal] : seen) {
        EXPECT_LE(total, 8) << "an album counted twice";
        sawFinalEight = sawFinalEight || (total == 8 && totalFinal);
    }
    EXPECT_TRUE(sawFinalEight);
    // One of eight failed: the bar ends at seven of eight, not full.
    EXPECT_EQ(seen.back(), std::make_tuple(7, 8, true));
    EXPECT_EQ(view.RunProgress(), std::make_pair(7, 8));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕：保存7张，失败1张"));
    EXPECT_EQ(dlg->LastRun().failures.size(), 1);

    // The retry's bar counts what the retry fetches: the one picture.
    service->ClearBehaviours();
    recorder.Clear();
    ASSERT_TRUE(dlg->OnRetryFailed());
    dlg->WaitIdle();
    const auto retried = recorder.Seen();
    ASSERT_FALSE(retried.empty());
    EXPECT_EQ(retried.front(), std::make_tuple(0, 1, true));
    EXPECT_EQ(retried.back(), std::make_tuple(1, 1, true));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
}

TEST_F(RunCountsTest, ANewListingClearsTheLastRunsFailureLink) {
    StartService();
    SampleBehaviour missing;
    missing.status = 404;
    ServePicture(QStringLiteral("/n/0.jpg"), PictureBytes(900, 'n'), missing);
    table.Set(
        kTestSite, kAnyVariant,
        [](SiteContext& d, const QString&) {
            ST_PERLISTRECORD r;
            r.strName = QStringLiteral("again");
            d.AddAlbum(r);
        },
        [this](SiteContext& d, int) {
            d.AddPhoto({PicUrl(QStringLiteral("/n/0.jpg")), QString(), QString()});
        });
    AddCountedAlbum(QStringLiteral("once"), 1);
    SelectAllAlbums();
    DownloadAndWait();
    ASSERT_EQ(dlg->LastRun().failures.size(), 1);
    ASSERT_TRUE(dlg->HasSomethingToRetry());
    const int clearedBefore = view.RunReportsCleared();

    view.SetControlText(IDC_INPUT, QStringLiteral("http://photo.163.com/another/"));
    dlg->OnGetAlbums();
    dlg->WaitIdle();
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(view.RunReportsCleared(), clearedBefore + 1) << "the window is told to drop the link";
    EXPECT_TRUE(dlg->LastRun().failures.isEmpty());
    EXPECT_FALSE(dlg->HasSomethingToRetry());
    EXPECT_FALSE(dlg->OnRetryFailed());
}

} // namespace
