// The worker pool: how many workers run at once, progress, the stop request, and what
// each worker leaves on disk.

#include "download/DownProc.h"
#include "DownloadFixture.h"

#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

class PoolTest : public DownloadFixture {
protected:
    void FillJob(int items, int threads) {
        DownloadJob& job = engine->job;
        job.ClearItems();
        job.baseFolder = Root();
        for (int i = 0; i < items; ++i) {
            job.items.append({PicUrl(QStringLiteral("/p/%1.jpg").arg(i)), QStringLiteral("%1.jpg").arg(i),
                              QString(), QString()});
        }
        job.Run().threadCount = uint16_t(threads);
        engine->stop.Reset();
    }

    // Counts workers running at the same time.
    struct Tracker {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        int maxRunning = 0;
        int started = 0;
        int completed = 0;
        // The system may reuse the id of a finished thread, so the size of this set equals the
        // number of workers only while they are all alive together.
        std::set<std::thread::id> threads;
        std::set<int> items;

        void Enter(int item) {
            std::lock_guard lock(mutex);
            ++running;
            ++started;
            // Updated under the same lock as the increment, so no peak can slip by between the
            // two.
            maxRunning = std::max(maxRunning, running);
            threads.insert(std::this_thread::get_id());
            items.insert(item);
            changed.notify_all();
        }
        void Leave() {
            std::lock_guard lock(mutex);
            --running;
            ++completed;
            changed.notify_all();
        }
        // The predicate runs with the mutex held, so it may read the counters directly but must
        // not call Enter or Leave, which would lock again. Returns false if the condition still
        // does not hold at the limit.
        template <class Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit = 5000ms) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, limit, pred);
        }
    };
};

} // namespace

TEST_F(PoolTest, ThreeItemsWithFiveThreadsStartThreeWorkers) {
    FillJob(3, 5);
    Tracker t;
    RunWorkerPool(engine, [&](Engine*, int item) {
        t.Enter(item);
        // All three must be able to run side by side.
        t.WaitFor([&] { return t.running >= 3; }, 2000ms);
        t.Leave();
    });
    EXPECT_EQ(t.started, 3);
    EXPECT_EQ(t.maxRunning, 3);
    EXPECT_EQ(t.threads.size(), 3u);
    EXPECT_EQ(t.items, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(engine->job.finishedCount, 3);
}

TEST_F(PoolTest, TwentyItemsNeverRunMoreThanFiveAtOnceAndReportTheEnd) {
    FillJob(20, 5);
    Tracker t;
    RunWorkerPool(engine, [&](Engine*, int item) {
        t.Enter(item);
        std::this_thread::sleep_for(20ms);
        t.Leave();
    });
    EXPECT_EQ(t.started, 20);
    EXPECT_EQ(t.items.size(), 20u);
    EXPECT_LE(t.maxRunning, 5);
    EXPECT_EQ(t.maxRunning, 5);
    EXPECT_EQ(engine->job.finishedCount, 20);
    EXPECT_EQ(engine->job.poolRunning, 0);
    const QStringList status = view.TextHistory(IDC_STATUS2);
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last(), QStringLiteral("已下载20/20......"));
    // Shown only when the count changed: never the same text twice in a row.
    for (qsizetype i = 1; i < status.size(); ++i)
        EXPECT_NE(status[i], status[i - 1]);
    EXPECT_EQ(view.Progress(), std::make_pair(20, 20));
    const auto reports = view.DownloadDoneReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].second, 20u);
}

TEST_F(PoolTest, ProgressIsShownWhilePicturesArriveNotOnlyAtTheEnd) {
    // The coordinator is not woken for every picture: it must still show the count as the album
    // goes, at most a tenth of a second behind, and not a text per picture when they come fast.
    struct Case {
        int items;
        std::chrono::milliseconds each;
    };
    for (const Case c : {Case{30, 20ms}, Case{2000, 0ms}}) {
        SCOPED_TRACE(c.items);
        FillJob(c.items, 1);
        const qsizetype before = view.TextHistory(IDC_STATUS2).size();
        const auto start = std::chrono::steady_clock::now();
        RunWorkerPool(engine, [&](Engine*, int) {
            if (c.each.count() > 0) std::this_thread::sleep_for(c.each);
        });
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const QStringList status = view.TextHistory(IDC_STATUS2).mid(before);
        ASSERT_FALSE(status.isEmpty());
        EXPECT_EQ(status.last(), QStringLiteral("已下载%1/%1......").arg(c.items));
        int shownDuring = 0;
        for (const QString& text : status)
            if (text.startsWith(QStringLiteral("已下载")) && text != status.last()) ++shownDuring;
        // 30 pictures of 20 ms take 0.6 s or more: a count at least every 100 ms.
        if (c.each.count() > 0) {
            const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
            EXPECT_GE(shownDuring, tenths - 1) << status.join('|').toStdString();
        } else {
            EXPECT_LT(status.size(), c.items / 4) << status.size();
        }
    }
}

TEST_F(PoolTest, AWorkerThatThrowsStillCounts) {
    FillJob(4, 2);
    RunWorkerPool(engine, [](Engine*, int item) {
        if (item % 2 == 0) throw std::runtime_error("boom");
    });
    EXPECT_EQ(engine->job.finishedCount, 4);
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QStringLiteral("已下载4/4......"));
}

TEST_F(PoolTest, NoItemsRunsNothingAndReportsNothing) {
    FillJob(0, 5);
    RunWorkerPool(engine, [](Engine*, int) { ADD_FAILURE() << "no worker expected"; });
    EXPECT_TRUE(view.DownloadDoneReports().isEmpty());
    EXPECT_TRUE(view.TextHistory(IDC_STATUS2).isEmpty());
}

TEST_F(PoolTest, StopLetsRunningWorkersFinishAndStartsNothingNew) {
    FillJob(20, 5);
    Tracker t;
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    int completedWhenPoolReturned = -1;

    std::thread pool([&] {
        RunWorkerPool(engine, [&](Engine*, int item) {
            t.Enter(item);
            {
                std::unique_lock lock(gateMutex);
                gateOpened.wait(lock, [&] { return open; });
            }
            std::this_thread::sleep_for(30ms);
            t.Leave();
        });
        std::lock_guard lock(t.mutex);
        completedWhenPoolReturned = t.completed;
    });
    ASSERT_TRUE(t.WaitFor([&] { return t.started == 5; }));
    engine->stop.Request(); // "终止下载"
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateOpened.notify_all();
    pool.join();

    EXPECT_EQ(t.started, 5);
    EXPECT_EQ(completedWhenPoolReturned, 5);
    EXPECT_EQ(engine->job.finishedCount, 5);
    EXPECT_EQ(engine->job.poolRunning, 0);
    const auto reports = view.DownloadDoneReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].second, 20u);
}

// What one real worker leaves behind, through the HTTP client and the sample service.
TEST_F(PoolTest, OnlyCompleteAcceptedPicturesBecomeFiles) {
    StartService();
    struct Item {
        const char* name;
        int bytes;
        SampleBehaviour behaviour;
        bool kept;
    };
    SampleBehaviour notFound;
    notFound.status = 404;
    SampleBehaviour serverError;
    serverError.status = 500;
    SampleBehaviour cut;
    cut.closeAfterBytes = 4000;
    SampleBehaviour slowPieces;
    slowPieces.chunkBytes = 50000;
    slowPieces.chunkDelayMs = 20;
    const Item items[] = {
        {"ok", 3000, {}, true},
        {"below-min", 1000, {}, false},        // minKB is 2
        {"big", 400 * 1024, slowPieces, true}, // maxKB 0: no upper limit
        {"not-found", 5000, notFound, false},
        {"server-error", 5000, serverError, false},
        {"cut-mid-body", 9000, cut, false},
    };

    DownloadJob& job = engine->job;
    job.ClearItems();
    job.baseFolder = Root();
    job.Run().threadCount = 3;
    job.Run().timeoutSeconds = 10;
    job.Run().minKB = 2;
    job.Run().maxKB = 0;
    engine->stop.Reset();
    char seed = 'a';
    for (const Item& it : items) {
        const QString path = QStringLiteral("/p/%1.jpg").arg(QLatin1String(it.name));
        ServePicture(path, PictureBytes(it.bytes, seed++), it.behaviour);
        job.items.append({PicUrl(path), QStringLiteral("%1.jpg").arg(QLatin1String(it.name)),
                          QStringLiteral("Referer: http://album.corvane.test/%1").arg(QLatin1String(it.name)),
                          QString()});
    }

    RunWorkerPool(engine);

    QStringList expected;
    seed = 'a';
    for (const Item& it : items) {
        const QString file = Root() + QStringLiteral("%1.jpg").arg(QLatin1String(it.name));
        if (it.kept) {
            expected << QStringLiteral("%1.jpg").arg(QLatin1String(it.name));
            EXPECT_EQ(ReadFile(file), PictureBytes(it.bytes, seed)) << it.name;
        }
        ++seed;
    }
    // No partial file and no temporary file of any kind is left.
    expected.sort();
    EXPECT_EQ(FilesBelow(Root()), expected);
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QStringLiteral("已下载6/6......"));
    EXPECT_EQ(job.finishedCount, 6);

    // Each item's own header lines went with its request.
    int withReferer = 0;
    for (const SampleRequest& r : service->Requests()) {
        if (r.host != kPicHost) continue;
        const QString name = r.pathAndQuery.mid(3).chopped(4);
        EXPECT_EQ(r.Header("Referer"), QStringLiteral("http://album.corvane.test/%1").arg(name).toUtf8());
        ++withReferer;
    }
    EXPECT_EQ(withReferer, 6);
}

TEST_F(PoolTest, ANameThatLeavesTheAlbumFolderIsNotWritten) {
    StartService();
    ServePicture(QStringLiteral("/p/x.jpg"), PictureBytes(100, 'x'));
    QDir(Root()).mkdir(QStringLiteral("album"));
    DownloadJob& job = engine->job;
    job.ClearItems();
    job.baseFolder = Root() + QStringLiteral("album/");
    const QStringList names = {QStringLiteral("../escaped.jpg"), Root() + QStringLiteral("abs.jpg"),
                               QStringLiteral(".."), QString()};
    for (const QString& name : names) {
        job.items.append({PicUrl(QStringLiteral("/p/x.jpg")), name, QString(), QString()});
    }
    job.Run().threadCount = 2;
    RunWorkerPool(engine);
    EXPECT_EQ(job.finishedCount, 4);
    EXPECT_TRUE(FilesBelow(Root()).isEmpty());
    EXPECT_EQ(PictureRequests(), 0);
}

TEST_F(PoolTest, WorkersKeepTheirConnectionsForTheNextPicture) {
    StartService();
    DropKeptConnections();
    FillJob(12, 3);
    for (int i = 0; i < 12; ++i)
        ServePicture(QStringLiteral("/p/%1.jpg").arg(i), PictureBytes(3000, char('a' + i)));
    service->ResetConnectionCount();
    RunWorkerPool(engine);
    EXPECT_EQ(FilesBelow(Root()).size(), 12);
    EXPECT_EQ(PictureRequests(), 12);
    // One connection per worker at most, not one per picture.
    EXPECT_GE(service->ConnectionsAccepted(), 1);
    EXPECT_LE(service->ConnectionsAccepted(), 3);
}
