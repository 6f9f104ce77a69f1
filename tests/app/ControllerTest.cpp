// The main-window controller driven as a user drives the window: type, press,
// wait for the thread, read the controls.

#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "download/DownloadJob.h"
#include "samplesites/SampleService.h"
#include "sites/Hosts.h"
#include "sites/SiteDescriptor.h"
#include "web/URLSource2.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls every 2 ms, testing the condition before the clock: one that already holds returns at
// once, and a late one still gets a last look after the final sleep. False means the limit passed,
// which the caller has to check.
template <typename Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

ST_PERLISTRECORD Album(const QString& name, uint32_t score = 0) {
    ST_PERLISTRECORD r;
    r.strName = name;
    r.nScore = score;
    return r;
}

// The folder must end with a separator, because the file name is appended as it stands. When the
// file cannot be opened, the caller gets the value-initialised block.
SettingsBlock ReadSettingsFile(const QString& folder) {
    QFile f(folder + QStringLiteral("soft.dat"));
    SettingsBlock block{};
    if (f.open(QIODevice::ReadOnly)) SettingsFromBytes(block, f.readAll());
    return block;
}

// Runs a real controller on a headless view and a site table in a folder of its own. Tests swap
// the lister between presses, while no listing runs, because the listing thread reads it. A lister
// that captures a test's locals by reference has to finish before the test body returns, as
// TearDown runs after those locals are gone.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The entry looks up the lister when it is called, so a test can replace it without
        // registering the site again.
        table.Set(
            SITE_NETEASE, kAnyVariant,
            [this](SiteContext& d, const QString& input) {
                // Counted before the lister is looked at, so a press with no lister set still
                // counts as a call.
                ++listerCalls;
                if (lister) lister(d, input);
            },
            PhotoLister());
        dlg = std::make_unique<CCorvaneDlg>(&view, &table);
        dlg->OnInitDialog(dir.path());
        dlg->OnFirstTimerTick();
    }
    // The controller goes first, while the view, the table and the members of a derived fixture
    // that its threads may use still exist.
    void TearDown() override { dlg.reset(); }

    void AddThree() {
        lister = [](SiteContext& d, const QString&) {
            d.AddAlbum(Album(QStringLiteral("春"), 5));
            d.AddAlbum(Album(QStringLiteral("夏"), 0x90000000u));
            d.AddAlbum(Album(QStringLiteral("秋"), 7));
        };
    }

    // Returns only when the listing is over, so a test can read the controls straight away. A
    // lister that waits for a second press cannot be driven through this; such tests call
    // OnGetAlbums themselves.
    void PressGetAlbums(const QString& input = QStringLiteral("http://photo.163.com/corvane_demo/")) {
        view.SetControlText(IDC_INPUT, input);
        dlg->OnGetAlbums();
        dlg->WaitIdle();
    }

    QString Folder() const { return dir.path() + QLatin1Char('/'); }

    QTemporaryDir dir;
    HeadlessView view;
    SiteTable table;
    std::function<void(SiteContext&, const QString&)> lister;
    std::atomic<int> listerCalls{0};
    std::unique_ptr<CCorvaneDlg> dlg;
};

// --- start-up ---

TEST_F(Controller, StartUpFillsTheWindow) {
    // The save path shows the folder as it was passed in, while startFolder carries the added
    // separator.
    EXPECT_EQ(view.ControlText(IDC_SAVEPATH), dir.path());
    EXPECT_EQ(dlg->startFolder, Folder());
    // The folder was new and empty, so start-up itself must have written the settings file at its
    // full size.
    EXPECT_EQ(QFile(Folder() + QStringLiteral("soft.dat")).size(), kSettingsFileSize);
    EXPECT_FALSE(view.ControlText(IDC_NOTICE).isEmpty());
    EXPECT_EQ(view.SiteEntries(), SiteDisplayNames());
    EXPECT_EQ(view.SiteEntries().size(), kSiteCount);
    EXPECT_EQ(view.SelectedSite(), SITE_NETEASE);
    EXPECT_EQ(dlg->siteIndex.load(), SITE_NETEASE);
    EXPECT_FALSE(view.IsControlEnabled(IDC_DOWNLOAD));
    EXPECT_EQ(AboutVersionText(), QStringLiteral("版本号：13.05.25.01"));
}

TEST(ControllerStartUp, TheClipboardGivesTheInputOnlyAnAddress) {
    const struct {
        const char* clipboard;
        const char* input;
    } cases[] = {
        {"  http://photo.163.com/corvane_demo/ \r\n", "http://photo.163.com/corvane_demo/"},
        {"https://weibo.com/u/1", "https://weibo.com/u/1"},
        {"see http://photo.163.com/", ""},
        {"ftp://example.org/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        QTemporaryDir dir;
        HeadlessView view;
        SiteTable empty;
        view.SetClipboardText(QString::fromUtf8(c.clipboard));
        CCorvaneDlg dlg(&view, &empty);
        dlg.OnInitDialog(dir.path() + QLatin1Char('/')); // a trailing separator is not doubled
        EXPECT_EQ(view.ControlText(IDC_INPUT), QString::fromUtf8(c.input));
        EXPECT_EQ(dlg.startFolder, dir.path() + QLatin1Char('/'));
    }
}

// --- listing ---

TEST_F(Controller, ThreeAlbumsEndTheListingReadyToDownload) {
    AddThree();
    PressGetAlbums();
    EXPECT_EQ(listerCalls.load(), 1);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共3个)"));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("获取相册列表完成，共3个"));
    EXPECT_EQ(view.ControlText(IDC_GETALBUMS), QStringLiteral("获取相册"));
    EXPECT_TRUE(view.IsControlEnabled(IDC_DOWNLOAD));
    EXPECT_TRUE(view.IsControlChecked(IDC_SELECTALL));
    for (int id : {IDC_SITE, IDC_INPUT, IDC_PREVIEW, IDC_SORT_SCORE, IDC_SORT_UNUSED, IDC_SORT_ORDER})
        EXPECT_TRUE(view.IsControlEnabled(id)) << id;
    EXPECT_EQ(dlg->GetSelectedAlbums(), (QList<int>{0, 1, 2}));
    EXPECT_FALSE(dlg->Listing());
    EXPECT_FALSE(dlg->IsBusy());
}

// The first listing enables the download button and ticks the select-all box, so the second one
// has something to undo. From a fresh start the button would be disabled anyway.
TEST_F(Controller, NoAlbumLeavesDownloadDisabled) {
    AddThree();
    PressGetAlbums();
    lister = nullptr;
    PressGetAlbums();
    EXPECT_EQ(dlg->albums.Count(), 0);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共0个)"));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("获取相册列表完成，共0个"));
    EXPECT_FALSE(view.IsControlEnabled(IDC_DOWNLOAD));
    EXPECT_FALSE(view.IsControlChecked(IDC_SELECTALL));
    EXPECT_TRUE(view.IsControlEnabled(IDC_INPUT));
    EXPECT_TRUE(dlg->GetSelectedAlbums().isEmpty());
}

TEST_F(Controller, EmptyInputIsRefusedAfterClearingTheOldList) {
    AddThree();
    PressGetAlbums();
    view.ClearRecords();
    PressGetAlbums(QStringLiteral("  \t "));
    EXPECT_EQ(listerCalls.load(), 1);
    EXPECT_EQ(view.MessageTexts(), QStringList{QStringLiteral("请输入你要下载的网址")});
    EXPECT_EQ(dlg->albums.Count(), 0);
    EXPECT_FALSE(dlg->Listing());
    // The busy state was never entered.
    EXPECT_FALSE(view.TextHistory(IDC_STATUS1).contains(QStringLiteral("正在获取相册列表，请稍等...")));
    EXPECT_TRUE(view.TextHistory(IDC_GETALBUMS).isEmpty());
    EXPECT_TRUE(view.IsControlEnabled(IDC_INPUT));
    // The next press with an input lists again.
    PressGetAlbums();
    EXPECT_EQ(dlg->albums.Count(), 3);
}

// The lister takes its samples from inside the listing, the one moment when the busy state can be
// seen. The flags in Seen start as true, so a lister that never ran fails the checks that expect
// false.
TEST_F(Controller, ListingDisablesExactlyItsControls) {
    struct Seen {
        QString button, caption, status1, status2;
        bool selectAll = true, noticeVisible = true;
        QHash<int, bool> enabled;
    } seen;
    // Both controls get the opposite of what the listing should leave, so that clearing them
    // shows.
    view.SetControlChecked(IDC_SELECTALL, true);
    view.SetControlText(IDC_STATUS2, QStringLiteral("old"));
    lister = [&](SiteContext&, const QString&) {
        seen.button = view.ControlText(IDC_GETALBUMS);
        seen.caption = view.ControlText(IDC_LISTGROUP);
        seen.status1 = view.ControlText(IDC_STATUS1);
        seen.status2 = view.ControlText(IDC_STATUS2);
        seen.selectAll = view.IsControlChecked(IDC_SELECTALL);
        seen.noticeVisible = view.IsControlVisible(IDC_NOTICE);
        for (int id :
             {IDC_SITE, IDC_DOWNLOAD, IDC_INPUT, IDC_PREVIEW, IDC_SORT_SCORE, IDC_SORT_UNUSED, IDC_SORT_ORDER,
              IDC_SAVEPATH, IDC_CHOOSEFOLDER, IDC_OPENFOLDER, IDC_GETALBUMS, IDC_SELECTALL})
            seen.enabled[id] = view.IsControlEnabled(id);
    };
    // The wait inside this call completes the samples before they are read, and ends the lister
    // before the locals it refers to.
    PressGetAlbums();
    EXPECT_EQ(seen.button, QStringLiteral("终止获取"));
    EXPECT_EQ(seen.caption, QStringLiteral("相册列表"));
    EXPECT_EQ(seen.status1, QStringLiteral("正在获取相册列表，请稍等..."));
    EXPECT_EQ(seen.status2, QString());
    EXPECT_FALSE(seen.selectAll);
    EXPECT_FALSE(seen.noticeVisible);
    for (int id :
         {IDC_SITE, IDC_DOWNLOAD, IDC_INPUT, IDC_PREVIEW, IDC_SORT_SCORE, IDC_SORT_UNUSED, IDC_SORT_ORDER})
        EXPECT_FALSE(seen.enabled[id]) << id;
    // The save path, 设置 and 打开 stay usable, and the button that stops the listing.
    for (int id : {IDC_SAVEPATH, IDC_CHOOSEFOLDER, IDC_OPENFOLDER, IDC_GETALBUMS, IDC_SELECTALL})
        EXPECT_TRUE(seen.enabled[id]) << id;
}

TEST_F(Controller, SecondPressOnlyRequestsAStop) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    lister = [&](SiteContext& d, const QString&) {
        d.AddAlbum(Album(QStringLiteral("first")));
        started = true;
        sawStop = WaitFor([&d] { return d.StopRequested(); });
        if (sawStop) return; // a lister returns after its next album once asked to stop
        d.AddAlbum(Album(QStringLiteral("never")));
    };
    view.SetControlText(IDC_INPUT, QStringLiteral("corvane"));
    dlg->OnGetAlbums();
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    dlg->OnGetAlbums();
    EXPECT_TRUE(dlg->Listing());
    EXPECT_TRUE(dlg->GetEngine().stop.Requested());
    dlg->WaitIdle();
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(listerCalls.load(), 1);
    // What was found before the stop is reported like a finished listing.
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共1个)"));
    EXPECT_EQ(view.ControlText(IDC_GETALBUMS), QStringLiteral("获取相册"));
    EXPECT_TRUE(view.IsControlEnabled(IDC_DOWNLOAD));
    EXPECT_FALSE(dlg->Listing());

    // The next press starts a new listing.
    lister = nullptr;
    PressGetAlbums();
    EXPECT_EQ(listerCalls.load(), 2);
}

// The lister would hold on for 10 s without a stop request, so the 5 s bound tells a requested
// stop from a wait that merely ran out.
TEST_F(Controller, ClosingTheWindowStopsARunningListing) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    lister = [&](SiteContext& d, const QString&) {
        started = true;
        sawStop = WaitFor([&d] { return d.StopRequested(); });
    };
    view.SetControlText(IDC_INPUT, QStringLiteral("corvane"));
    dlg->OnGetAlbums();
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    const auto t0 = std::chrono::steady_clock::now();
    dlg.reset();
    // Read with no further wait: destroying the controller has to return only after the lister has
    // ended.
    EXPECT_TRUE(sawStop.load());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST_F(Controller, ListingAndDownloadingExcludeEachOther) {
    // A download that waits in its photo lister until it is stopped.
    std::atomic<bool> inLister{false};
    table.Set(
        SITE_NETEASE, kAnyVariant, [](SiteContext& d, const QString&) { d.AddAlbum(Album(QStringLiteral("a"))); },
        [&inLister](SiteContext& d, int) {
            inLister = true;
            WaitFor([&d] { return d.StopRequested(); });
        });
    PressGetAlbums();
    view.SetControlText(IDC_SAVEPATH, Folder());
    dlg->OnDownload();
    ASSERT_TRUE(WaitFor([&] { return inLister.load(); }));
    view.SetControlText(IDC_INPUT, QStringLiteral("http://photo.163.com/corvane_demo/"));
    dlg->OnGetAlbums();
    EXPECT_EQ(listerCalls.load(), 0);
    EXPECT_FALSE(dlg->Listing());

    // A second press of 下载 only asks the running download to stop.
    dlg->OnDownload();
    EXPECT_TRUE(dlg->Downloading());
    EXPECT_TRUE(dlg->GetEngine().stop.Requested());
    dlg->WaitIdle();
}

TEST_F(Controller, ThumbnailModeSelectsEveryListedAlbum) {
    // A user's click changes the check mark and then reaches the handler, so the test does both in
    // that order, here and for the select-all box below.
    view.SetControlChecked(IDC_PREVIEW, true);
    dlg->OnPreviewToggle();
    dlg->WaitIdle();
    ASSERT_EQ(dlg->previewMode.load(), 1);
    AddThree();
    PressGetAlbums();
    EXPECT_TRUE(view.IsControlEnabled(IDC_DOWNLOAD));
    EXPECT_TRUE(view.IsControlChecked(IDC_SELECTALL));
    EXPECT_EQ(dlg->GetSelectedAlbums(), (QList<int>{0, 1, 2}));

    view.SetControlChecked(IDC_SELECTALL, false);
    dlg->OnSelectAll();
    EXPECT_TRUE(dlg->GetSelectedAlbums().isEmpty());
    view.SetControlChecked(IDC_SELECTALL, true);
    dlg->OnSelectAll();
    EXPECT_EQ(dlg->GetSelectedAlbums().size(), 3);
}

TEST_F(Controller, DownloadStatesSwitchExactlyTheirControls) {
    const int switched[] = {IDC_SITE,     IDC_GETALBUMS,  IDC_CHOOSEFOLDER, IDC_INPUT,
                            IDC_SAVEPATH, IDC_SORT_SCORE, IDC_SORT_UNUSED,  IDC_SORT_ORDER};
    view.EnableControl(IDC_DOWNLOAD, true);
    dlg->BeginDownload();
    for (int id : switched)
        EXPECT_FALSE(view.IsControlEnabled(id)) << id;
    for (int id : {IDC_DOWNLOAD, IDC_OPENFOLDER, IDC_SELECTALL, IDC_PREVIEW})
        EXPECT_TRUE(view.IsControlEnabled(id)) << id;
    EXPECT_EQ(view.ControlText(IDC_DOWNLOAD), QStringLiteral("终止下载"));

    view.SetControlText(IDC_STATUS2, QStringLiteral("已下载1/2......"));
    dlg->EndDownload(RunResult());
    EXPECT_FALSE(dlg->Downloading());
    for (int id : switched)
        EXPECT_TRUE(view.IsControlEnabled(id)) << id;
    EXPECT_EQ(view.ControlText(IDC_DOWNLOAD), QStringLiteral("下载"));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QString());
}

// --- downloading ---

// 下载 runs the photo lister of every selected album on the download thread. With
// "只生成迅雷下载列表" on, the items go into list files and nothing is fetched.
class ControllerDownload : public Controller {
protected:
    // The base SetUp comes first because it creates the controller. The site's entry is then
    // replaced in the table the controller already points to, and a listing is run, so each test
    // starts with two albums and an enabled download button. The new entry bypasses the base
    // fixture's lister and listerCalls.
    void SetUp() override {
        Controller::SetUp();
        table.Set(
            SITE_NETEASE, kAnyVariant,
            [](SiteContext& d, const QString&) {
                d.AddAlbum(Album(QStringLiteral("one")));
                d.AddAlbum(Album(QStringLiteral("two")));
            },
            [this](SiteContext& d, int album) {
                // Atomic, because with several workers the photo lists of different albums may be
                // read at the same time.
                photoCalls.fetch_add(1);
                if (photoLister) photoLister(d, album);
                d.AddPhoto({QStringLiteral("http://pics.corvane.test/%1.jpg").arg(album),
                         QStringLiteral("p%1").arg(album), QString()});
            });
        // The command toggles the flag, so a second one in a test would turn real fetching back
        // on.
        dlg->OnMenuCommand(ID_FLAG_LIST_ONLY);
        view.SetControlText(IDC_SAVEPATH, Folder() + QStringLiteral("out"));
        PressGetAlbums();
        ASSERT_TRUE(view.IsControlEnabled(IDC_DOWNLOAD));
    }
    std::atomic<int> photoCalls{0};
    std::function<void(SiteContext&, int)> photoLister;
};

TEST_F(ControllerDownload, DownloadRunsEverySelectedAlbumAndEnds) {
    dlg->OnDownload();
    dlg->WaitIdle();
    EXPECT_EQ(photoCalls.load(), 2);
    EXPECT_FALSE(dlg->Downloading());
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_EQ(view.ControlText(IDC_DOWNLOAD), QStringLiteral("下载"));
    EXPECT_TRUE(view.IsControlEnabled(IDC_GETALBUMS));
    EXPECT_TRUE(view.TextHistory(IDC_DOWNLOAD).contains(QStringLiteral("终止下载")));
    EXPECT_TRUE(view.TextHistory(IDC_STATUS1).contains(QStringLiteral("正在下载第2/2个图集")));
}

TEST_F(ControllerDownload, SecondPressStopsAfterTheCurrentAlbum) {
    // One worker: one photo list at a time, so that the second album's lister comes after.
    dlg->CurrentDownloadParams().threadCount = 1;
    std::atomic<bool> inside{false};
    std::atomic<bool> sawStop{false};
    photoLister = [&](SiteContext& d, int) {
        inside = true;
        sawStop = WaitFor([&d] { return d.StopRequested(); });
    };
    dlg->OnDownload();
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
    dlg->OnGetAlbums(); // 获取相册 is disabled while downloading: nothing happens
    EXPECT_FALSE(dlg->Listing());
    dlg->OnDownload();
    dlg->WaitIdle();
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(photoCalls.load(), 1);
    EXPECT_FALSE(dlg->Downloading());
    EXPECT_EQ(dlg->albums.Count(), 2); // the list survives a download

    // A new press downloads again from the start: the old stop request is gone.
    photoLister = nullptr;
    dlg->OnDownload();
    dlg->WaitIdle();
    EXPECT_EQ(photoCalls.load(), 3);
    EXPECT_FALSE(dlg->GetEngine().stop.Requested());
}

TEST_F(Controller, StopEndsAPictureTransferWithinASecondAndLeavesNoFile) {
    // A picture that trickles forever: without an interrupted transfer the stop would wait for
    // a body that never ends.
    SampleService service;
    ASSERT_TRUE(service.Start());
    SetProxy(service.ProxyUrl());
    service.SetResponse(QStringLiteral("pics.corvane.test"), QStringLiteral("/endless.jpg"), "start",
                        "image/jpeg");
    SampleBehaviour trickle;
    trickle.endless = true;
    trickle.chunkBytes = 64;
    trickle.chunkDelayMs = 50;
    service.SetBehaviour(QStringLiteral("pics.corvane.test"), QStringLiteral("/endless.jpg"), trickle);
    table.Set(
        SITE_NETEASE, kAnyVariant,
        [](SiteContext& d, const QString&) { d.AddAlbum(Album(QStringLiteral("slow"))); },
        [](SiteContext& d, int) {
            d.AddPhoto({QStringLiteral("http://pics.corvane.test/endless.jpg"), QStringLiteral("p"),
                     QString()});
        });
    view.SetControlText(IDC_SAVEPATH, Folder() + QStringLiteral("out"));
    PressGetAlbums();
    ASSERT_TRUE(view.IsControlEnabled(IDC_DOWNLOAD));

    dlg->OnDownload();
    ASSERT_TRUE(WaitFor([&] { return !service.Requests().isEmpty(); }));
    std::this_thread::sleep_for(300ms); // the body is arriving
    QElapsedTimer sinceStop;
    sinceStop.start();
    dlg->OnDownload();
    EXPECT_TRUE(WaitFor([&] { return !dlg->Downloading(); }, 5s));
    EXPECT_LT(sinceStop.elapsed(), 1000);
    dlg->WaitIdle();
    SetProxy(QString());

    QStringList files;
    QDirIterator it(Folder() + QStringLiteral("out"), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    EXPECT_TRUE(files.isEmpty()) << files.join(u' ').toStdString();
}

// --- window handlers ---

TEST_F(Controller, DroppedFilesSetTheirFolder) {
    const struct {
        const char* dropped;
        const char* savePath;
    } cases[] = {
        {"/pics/a.jpg", "/pics/"},   {"/pics", "/pics/"},
        {"/pics/", "/pics/"},        {"/my.pics", "/"}, // a dot after the last separator is taken for a file
        {"/a.b/pics", "/a.b/pics/"}, {"a.jpg", "unchanged"}, // no folder in it
    };
    // Every row starts from the same marker text, so a drop that names no folder can be told from
    // one that sets a path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        view.SetControlText(IDC_SAVEPATH, QStringLiteral("unchanged"));
        // Two files are dropped each time, and only the first decides the folder: "/other/" is
        // never expected.
        dlg->OnDropFiles({QString::fromUtf8(c.dropped), QStringLiteral("/other/b.jpg")});
        EXPECT_EQ(view.ControlText(IDC_SAVEPATH), QString::fromUtf8(c.savePath));
    }
    // An empty drop must change nothing. The check relies on the last row, "a.jpg", having left
    // the marker text in place.
    dlg->OnDropFiles({});
    EXPECT_EQ(view.ControlText(IDC_SAVEPATH), QStringLiteral("unchanged"));
}

TEST_F(Controller, ChooseFolderAddsTheSeparatorAndIgnoresCancel) {
    view.SetBrowseResult(QStringLiteral("/data/pics"));
    dlg->OnChooseFolder();
    EXPECT_EQ(view.ControlText(IDC_SAVEPATH), QStringLiteral("/data/pics/"));
    EXPECT_EQ(view.BrowseTitles(), QStringList{QStringLiteral("请选择文件保存目录：")});
    // An empty result stands for a cancelled dialog, so the path chosen before has to survive it.
    view.SetBrowseResult(QString());
    dlg->OnChooseFolder();
    EXPECT_EQ(view.ControlText(IDC_SAVEPATH), QStringLiteral("/data/pics/"));
}

TEST_F(Controller, OpenFolderShowsTheJobFolderWhileThePoolRuns) {
    view.SetControlText(IDC_SAVEPATH, QStringLiteral("/data/pics/"));
    dlg->OnOpenFolder();
    DownloadJob& job = dlg->GetEngine().job;
    job.baseFolder = QStringLiteral("/data/pics/album/");
    job.poolRunning = 1;
    dlg->OnOpenFolder();
    job.poolRunning = 0;
    view.SetControlText(IDC_SAVEPATH, QString());
    dlg->OnOpenFolder();
    EXPECT_EQ(view.OpenedFolders(),
              (QStringList{QStringLiteral("/data/pics/"), QStringLiteral("/data/pics/album/")}));
}

TEST_F(Controller, SortLinksReorderAndRestore) {
    auto names = [this] {
        QStringList n;
        for (int i = 0; i < dlg->albums.Count(); ++i)
            n.append(dlg->grid.GetItemText(i + 1, 1)); // the rows shown, under the header row
        return n;
    };
    // A press on an empty list must leave the caption without an arrow and must not count as a
    // first press, or the next one would start with the reverse order.
    dlg->OnSortLink(IDC_SORT_SCORE); // nothing to sort yet
    EXPECT_EQ(view.ControlText(IDC_SORT_SCORE), QStringLiteral("<a>好评</a>"));

    AddThree();
    PressGetAlbums();
    // The first press puts the highest score on top, compared as unsigned: 0x90000000 is
    // 2415919104, ahead of 7 and 5. Read as a signed number it would be negative and come last.
    dlg->OnSortLink(IDC_SORT_SCORE);
    EXPECT_EQ(view.ControlText(IDC_SORT_SCORE), QStringLiteral("<a>好评↑</a>"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("夏"), QStringLiteral("秋"), QStringLiteral("春")}));
    // Pressing the same link again reverses the order to 5, 7, 0x90000000.
    dlg->OnSortLink(IDC_SORT_SCORE);
    EXPECT_EQ(view.ControlText(IDC_SORT_SCORE), QStringLiteral("<a>好评↓</a>"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("春"), QStringLiteral("秋"), QStringLiteral("夏")}));
    // This link reorders nothing, so the rows stay as the score sort left them.
    dlg->OnSortLink(IDC_SORT_UNUSED);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("春"), QStringLiteral("秋"), QStringLiteral("夏")}));
    // Brings back the order in which the lister added the albums, whatever sorts came before.
    dlg->OnSortLink(IDC_SORT_ORDER);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("春"), QStringLiteral("夏"), QStringLiteral("秋")}));
}

// --- menu ---

TEST_F(Controller, MenuCheckMarksFollowTheCurrentSite) {
    // Selecting in the view does not by itself tell the controller, so the change handler is
    // called as well.
    auto pick = [this](int site) {
        view.SelectSite(site);
        dlg->OnSiteChanged();
    };
    pick(SITE_TAOBAO);
    dlg->OnMenuCommand(ID_FLAG_TAOBAO_MAIN);
    dlg->OnMenuCommand(ID_FLAG_LIST_ONLY);
    dlg->OnInitMenuPopup();
    EXPECT_TRUE(view.IsMenuItemChecked(ID_FLAG_TAOBAO_MAIN));
    EXPECT_TRUE(view.IsMenuItemEnabled(ID_FLAG_TAOBAO_MAIN));
    EXPECT_TRUE(view.IsMenuItemChecked(ID_FLAG_LIST_ONLY));
    EXPECT_FALSE(view.IsMenuItemChecked(ID_FLAG_NAMES_FILE));

    pick(SITE_NETEASE);
    dlg->OnMenuCommand(ID_FLAG_TAOBAO_MAIN); // grayed here: no effect
    dlg->OnMenuCommand(ID_FLAG_NAMES_FILE);
    dlg->OnMenuCommand(ID_FLAG_FIX_ORDER);
    dlg->OnMenuCommand(ID_FLAG_OPEN_FOLDER);
    // The second press takes back the first, so this flag has to end up unchecked and absent from
    // the saved value.
    dlg->OnMenuCommand(ID_FLAG_OPEN_FOLDER);
    dlg->OnInitMenuPopup();
    EXPECT_FALSE(view.IsMenuItemChecked(ID_FLAG_TAOBAO_MAIN));
    EXPECT_FALSE(view.IsMenuItemEnabled(ID_FLAG_TAOBAO_MAIN));
    EXPECT_FALSE(view.IsMenuItemChecked(ID_FLAG_LIST_ONLY));
    EXPECT_TRUE(view.IsMenuItemChecked(ID_FLAG_NAMES_FILE));
    EXPECT_TRUE(view.IsMenuItemChecked(ID_FLAG_FIX_ORDER));
    EXPECT_FALSE(view.IsMenuItemChecked(ID_FLAG_OPEN_FOLDER));
    for (int id : {ID_FLAG_FIX_FORMATS, ID_IMPORT_AND_DOWNLOAD, ID_EXPORT_DOWNLOAD, ID_EXPORT_MANAGER_LIST})
        EXPECT_FALSE(view.IsMenuItemEnabled(id)) << id;

    // Every toggle was written at once, each to its own site's slot.
    const SettingsBlock saved = ReadSettingsFile(Folder());
    // Read from the file, not from the controller. The flag that was refused on the second site
    // shows up only in the first site's slot, and flags toggled for one site do not leak into the
    // other.
    EXPECT_EQ(saved.naming[SITE_TAOBAO].flags, FLAG_TAOBAO_MAIN | FLAG_LIST_ONLY);
    EXPECT_EQ(saved.naming[SITE_NETEASE].flags, FLAG_NAMES_FILE | FLAG_FIX_ORDER);
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        if (slot != SITE_TAOBAO && slot != SITE_NETEASE) {
            EXPECT_EQ(saved.naming[slot].flags, 0) << slot;
        }
    }
}

TEST_F(Controller, LoginEntriesOpenTheirStartPages) {
    view.SetClipboardText(QStringLiteral("http://copied.example/"));
    const std::pair<int, QString> cases[] = {
        {LoginCommand(SITE_QQ), Hosts::kLoginQq},           {LoginCommand(SITE_BAIDU), Hosts::kLoginBaidu},
        {LoginCommand(SITE_NETEASE), Hosts::kLoginNetease}, {LoginCommand(SITE_RENREN), Hosts::kLoginRenren},
        {LoginCommand(SITE_YUPOO), Hosts::kLoginYupoo},     {LoginCommand(SITE_MOKO), Hosts::kLoginMoko},
        {LoginCommand(SITE_SINA), Hosts::kLoginWeibo},     {ID_LOGIN_CUSTOM, Hosts::kProductHome},
    };
    QStringList expected;
    for (const auto& [id, page] : cases) {
        dlg->OnMenuCommand(id);
        expected.append(page);
    }
    EXPECT_EQ(view.LoginAddresses(), expected);
    EXPECT_TRUE(Hosts::kLoginYupoo.endsWith(QStringLiteral("/account/login/")));
    EXPECT_TRUE(Hosts::kLoginMoko.contains(QStringLiteral("/jsps/common/login.jsp?tourl=http%3A//")));
}

TEST_F(Controller, HelpEntriesAndInactiveEntries) {
    for (int id : {ID_FLAG_FIX_FORMATS, ID_IMPORT_AND_DOWNLOAD, ID_EXPORT_DOWNLOAD, ID_EXPORT_MANAGER_LIST,
                   ID_FILE_TOOL})
        dlg->OnMenuCommand(id);
    EXPECT_TRUE(view.OpenedUrls().isEmpty());
    EXPECT_TRUE(view.LoginAddresses().isEmpty());
    EXPECT_TRUE(view.Messages().isEmpty());
    // None of these commands may touch the saved flags either.
    EXPECT_EQ(ReadSettingsFile(Folder()).naming[SITE_NETEASE].flags, 0);

    dlg->OnMenuCommand(ID_HELP_FEEDBACK);
    EXPECT_EQ(view.OpenedUrls(), QStringList{Hosts::kProductFeedback});
    dlg->OnMenuCommand(ID_HELP_ABOUT);
    dlg->OnSysCommand(ID_ABOUT_SYSMENU);
    // The menu entry and the one in the system menu open the same box, hence two.
    EXPECT_EQ(view.AboutCount(), 2);
}

TEST_F(Controller, SettingsDialogsSaveOnlyOnOk) {
    // The handler plays the user inside the dialog, and its result says whether the dialog was
    // closed with OK. Here OnOK refuses the value, so the handler gives up as a cancel would, and
    // 99 must not reach the file.
    view.SetDownSetHandler([this](CDlgDownSet& d) {
        d.SetText(CDlgDownSet::EDIT_THREADS, QStringLiteral("99")); // refused: at most 15
        EXPECT_FALSE(d.OnOK(&view));
        return false;
    });
    dlg->OnMenuCommand(ID_SET_DOWNLOAD);
    EXPECT_NE(ReadSettingsFile(Folder()).down[SITE_NETEASE].threadCount, 99);

    // Replaces the earlier handler and passes on the result of OnOK, so values that are accepted
    // get saved.
    view.SetDownSetHandler([this](CDlgDownSet& d) {
        d.SetText(CDlgDownSet::EDIT_THREADS, QStringLiteral("8"));
        d.SetText(CDlgDownSet::EDIT_TIMEOUT, QStringLiteral("45"));
        return d.OnOK(&view);
    });
    dlg->OnMenuCommand(ID_SET_DOWNLOAD);
    SettingsBlock saved = ReadSettingsFile(Folder());
    EXPECT_EQ(saved.down[SITE_NETEASE].threadCount, 8);
    EXPECT_EQ(saved.down[SITE_NETEASE].timeoutSeconds, 45);

    // The true returned here counts as OK and is what makes the new prefix reach the file.
    view.SetSaveSetHandler([](CDlgSaveSet& d) {
        d.SetText(CDlgSaveSet::EDIT_FILE_PREFIX, QStringLiteral("pre_"));
        d.OnOK();
        return true;
    });
    dlg->OnMenuCommand(ID_SET_NAMING);
    saved = ReadSettingsFile(Folder());
    EXPECT_EQ(NamingText(saved.naming[SITE_NETEASE].filePrefix), QStringLiteral("pre_"));
}

// --- thread messages ---

TEST_F(Controller, ALoginRequestBlocksTheListerUntilTheWindowCloses) {
    std::atomic<bool> release{false};
    view.SetLoginCallback([&](const QString&) {
        WaitFor([&] { return release.load(); });
        return int(IDOK);
    });
    std::atomic<int> result{0};
    lister = [&](SiteContext& d, const QString&) {
        const QString page = QStringLiteral("http://user.qzone.qq.com/12345");
        d.OpenLogin(page); // returns once the window has answered
        result = IDOK;
    };
    view.SetControlText(IDC_INPUT, QStringLiteral("corvane"));
    dlg->OnGetAlbums();
    ASSERT_TRUE(WaitFor([&] { return !view.LoginAddresses().isEmpty(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(dlg->Listing()); // still waiting in the login window
    release = true;
    dlg->WaitIdle();
    EXPECT_EQ(result.load(), IDOK);
    EXPECT_EQ(view.LoginAddresses(), QStringList{QStringLiteral("http://user.qzone.qq.com/12345")});

    EXPECT_EQ(dlg->SendOpenLogin(nullptr), IDOK);
    EXPECT_EQ(view.LoginAddresses().last(), QString());
}

// The two numbers reach the view unchanged and in the same order, and the sender gets 1 as its
// answer.
TEST_F(Controller, DownloadDoneIsAnsweredAndReported) {
    EXPECT_EQ(dlg->OnDownloadDone(12, 34), 1);
    EXPECT_EQ(view.DownloadDoneReports(), (QList<std::pair<unsigned, unsigned>>{{12u, 34u}}));
}

} // namespace
