// The engine alone, without a window's controller: what it tells its observers and asks its
// prompter, its one run state and its one stop.

#include "download/Engine.h"

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

template <typename Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Answers every question with no and keeps what it was asked.
class RecordingPrompter : public Prompter {
public:
    int Ask(const QString& text, const QString&, unsigned style) override {
        std::lock_guard lock(mutex);
        asked << text;
        return style == MB_YESNO ? IDNO : IDOK;
    }
    int OpenLogin(const QString& address) override {
        std::lock_guard lock(mutex);
        logins << address;
        return IDCANCEL;
    }
    QStringList Asked() {
        std::lock_guard lock(mutex);
        return asked;
    }

private:
    std::mutex mutex;
    QStringList asked, logins;
};

// The events in the order they came, by name, and what the engine's state was at each end.
class EventLog : public RunObserver {
public:
    explicit EventLog(Engine& engine) : engine_(engine) {}
    void ListingCleared() override { Add(QStringLiteral("cleared")); }
    void ListingStarted() override { Add(QStringLiteral("started")); }
    void AlbumListed(int albumIndex) override { Add(QStringLiteral("album %1").arg(albumIndex)); }
    void ListingEnded(const ListingResult& result) override {
        stateAtEnd = engine_.State();
        listing = result;
        Add(QStringLiteral("ended"));
    }
    void RunStarted() override { Add(QStringLiteral("run started")); }
    void RunEnded(const RunResult& result) override {
        stateAtEnd = engine_.State();
        run = result;
        Add(QStringLiteral("run ended"));
    }
    QStringList Names() {
        std::lock_guard lock(mutex);
        return names;
    }
    RunState stateAtEnd = RunState::Idle;
    ListingResult listing;
    RunResult run;

private:
    void Add(const QString& name) {
        std::lock_guard lock(mutex);
        names << name;
    }
    Engine& engine_;
    std::mutex mutex;
    QStringList names;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(save.isValid());
        engine.siteIndex = SITE_NETEASE;
        engine.AddObserver(&log);
    }
    void TearDown() override {
        engine.RequestStop();
        engine.WaitIdle();
        engine.RemoveObserver(&log);
    }
    DownloadRequest AllAlbums() {
        DownloadRequest request;
        for (int i = 0; i < engine.albums.Count(); ++i)
            request.albums << i;
        request.savePath = save.path();
        return request;
    }

    QTemporaryDir save;
    SiteTable table;
    RecordingPrompter prompter;
    Engine engine{&prompter, &table};
    EventLog log{engine};
};

TEST_F(EngineTest, AListingTellsItsAlbumsAndStaysBusyUntilItsEndIsHeard) {
    // The listing goes on until the test has asked for a download beside it.
    std::promise<void> asked;
    std::shared_future<void> askedOnce = asked.get_future().share();
    table.Set(
        SITE_NETEASE, kAnyVariant,
        [askedOnce](SiteContext& ctx, const QString& input) {
            askedOnce.wait_for(std::chrono::seconds(10));
            EXPECT_EQ(input, QStringLiteral("owner"));
            for (const char* name : {"a", "b"}) {
                ST_PERLISTRECORD r;
                r.strName = QString::fromLatin1(name);
                ctx.AddAlbum(r);
            }
        },
        PhotoLister());
    ASSERT_TRUE(engine.StartListing(QStringLiteral("  owner ")));
    EXPECT_FALSE(engine.StartDownload(AllAlbums())) << "one run at a time";
    asked.set_value();
    engine.WaitIdle();

    EXPECT_EQ(log.Names(),
              (QStringList{QStringLiteral("cleared"), QStringLiteral("started"), QStringLiteral("album 0"),
                           QStringLiteral("album 1"), QStringLiteral("ended")}));
    EXPECT_EQ(log.stateAtEnd, RunState::Listing) << "busy until every observer heard the end";
    EXPECT_EQ(engine.State(), RunState::Idle);
    EXPECT_EQ(log.listing.albums, 2);
    EXPECT_FALSE(log.listing.stopped);
    EXPECT_TRUE(prompter.Asked().isEmpty());
}

TEST_F(EngineTest, AnEmptyInputIsRefusedThroughThePrompterWithoutABusyState) {
    ASSERT_TRUE(engine.StartListing(QStringLiteral("   ")));
    engine.WaitIdle();
    EXPECT_EQ(prompter.Asked(), QStringList{QStringLiteral("请输入你要下载的网址")});
    EXPECT_EQ(log.Names(), (QStringList{QStringLiteral("cleared"), QStringLiteral("ended")}));
    EXPECT_EQ(log.listing.refusal, QStringLiteral("请输入你要下载的网址"));
}

TEST_F(EngineTest, OneStopReachesThePhotoListerAndTheNextRunStartsUnstopped) {
    std::atomic<int> listed{0};
    std::atomic<bool> sawStop{false};
    table.Set(
        SITE_NETEASE, kAnyVariant,
        [](SiteContext& ctx, const QString&) {
            ST_PERLISTRECORD r;
            r.strName = QStringLiteral("slow");
            ctx.AddAlbum(r);
        },
        [&](SiteContext& ctx, int) {
            ++listed;
            if (listed == 1) sawStop = WaitFor([&ctx] { return ctx.StopRequested(); });
        });
    // A stop between runs is nobody's.
    engine.RequestStop();
    ASSERT_TRUE(engine.StartListing(QStringLiteral("owner")));
    engine.WaitIdle();
    EXPECT_FALSE(log.listing.stopped);

    ASSERT_TRUE(engine.StartDownload(AllAlbums()));
    EXPECT_TRUE(engine.Downloading());
    ASSERT_TRUE(WaitFor([&] { return listed.load() == 1; }));
    engine.RequestStop();
    engine.WaitIdle();
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(log.run.end, RunResult::End::Stopped);
    EXPECT_EQ(log.stateAtEnd, RunState::Downloading);
    ASSERT_EQ(log.run.albums.size(), 1);
    EXPECT_EQ(log.run.albums[0].outcome, AlbumOutcome::Stopped);
    EXPECT_FALSE(log.run.albums[0].reached);
    EXPECT_EQ(engine.Leftovers().albumsToList, QList<int>{0});

    // The next run is not stopped by the last one's stop.
    ASSERT_TRUE(engine.StartDownload(AllAlbums()));
    engine.WaitIdle();
    EXPECT_EQ(listed.load(), 2);
    EXPECT_EQ(log.run.end, RunResult::End::Finished);
    EXPECT_EQ(log.run.albums[0].outcome, AlbumOutcome::Empty);
}

} // namespace
