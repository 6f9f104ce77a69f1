// The download run as the user drives it: 下载 on the controller, the site's photo lister,
// the pool, the list files and the post-steps.

#include "DownloadFixture.h"

#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Yields whole seconds, or -1 when stat fails. Two missing files therefore differ by 0 and one
// missing file gives a huge difference, so neither can pass for the 120 seconds expected below.
int64_t ModificationSeconds(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

// Begins with the PNG signature but is served under .jpg addresses, so a run with FLAG_FIX_FORMATS
// has an extension to correct. The length is given by hand and has to follow any change of the
// text, since QByteArray copies that many bytes from the literal.
const QByteArray kPng("\x89PNG\r\n\x1A\n-png-picture-body", 26);

// The listers installed here capture the fixture or locals of a test, and the run calls them from
// its own threads. Those objects must therefore outlive the run, which WaitIdle and the reset of
// dlg in TearDown see to.
class DownloadRunTest : public DownloadFixture {
protected:
    // Installs a photo lister that adds `perAlbum` pictures of /a<index>/<k>.jpg.
    void InstallSerialLister(int perAlbum) {
        // The empty second callback means that no album lister is installed: the tests add their
        // albums with AddTestAlbum. The index handed to the photo lister is the album's place in
        // the full list, not among the selected ones.
        table.Set(kTestSite, kAnyVariant, {}, [this, perAlbum](SiteContext& d, int albumIndex) {
            {
                // Photo lists are read side by side: the calls are kept in album order.
                std::lock_guard lock(callsMutex);
                // Inserting at the upper bound keeps the vector sorted whichever thread comes
                // first: a call for album 1 and then one for album 0 give {0, 1}. Repeated indexes
                // stay in, so an album listed twice would show up in the comparisons.
                listerCalls.insert(std::upper_bound(listerCalls.begin(), listerCalls.end(), albumIndex),
                                   albumIndex);
            }
            // The addresses count from 0 while serial file names count from 1, so /a2/0.jpg is
            // saved as 1.jpg plus any prefix.
            for (int k = 0; k < perAlbum; ++k) {
                d.AddPhoto({PicUrl(QStringLiteral("/a%1/%2.jpg").arg(albumIndex).arg(k)), QString(),
                         QString()});
                // The stop is looked at after each added picture, so an interrupted list still
                // holds the pictures added up to then.
                if (d.StopRequested()) return;
            }
        });
    }
    // Guards listerCalls while photo lists are read on several threads.
    std::mutex callsMutex;
    // Album indexes the photo lister was called with. InstallSerialLister keeps them sorted, so
    // they tell which albums were listed and how often, not in which order.
    std::vector<int> listerCalls;
};

} // namespace

TEST_F(DownloadRunTest, EndToEndThroughTheSampleService) {
    StartService();
    const QStringList albums = {QStringLiteral("春游"), QStringLiteral("秋游")};
    for (int a = 0; a < 2; ++a) {
        ServePicture(QStringLiteral("/e2e/%1/0.jpg").arg(a), PictureBytes(3000, char('a' + a)));
        ServePicture(QStringLiteral("/e2e/%1/1.jpg").arg(a), kPng);
        ServePicture(QStringLiteral("/e2e/%1/2.jpg").arg(a), PictureBytes(5000, char('x' + a)));
    }
    table.Set(
        kTestSite, kAnyVariant,
        [&](SiteContext& d, const QString&) {
            d.Memo().userFolder = QStringLiteral("demo user");
            for (const QString& name : albums) {
                ST_PERLISTRECORD r;
                r.strName = name;
                d.AddAlbum(r);
            }
        },
        [&](SiteContext& d, int albumIndex) {
            const QString descriptions[] = {QStringLiteral("花"), QStringLiteral("花"),
                                            QStringLiteral("../../逃")};
            for (int k = 0; k < 3; ++k)
                d.AddPhoto({PicUrl(QStringLiteral("/e2e/%1/%2.jpg").arg(albumIndex).arg(k)), descriptions[k],
                         QStringLiteral("Referer: http://album.corvane.test/")});
        });
    Naming().flags = FLAG_FIX_FORMATS | FLAG_FIX_ORDER | FLAG_OPEN_FOLDER;
    Params().threadCount = 2;
    Params().timeoutSeconds = 10;

    view.SetControlText(IDC_INPUT, QStringLiteral("corvane_demo"));
    dlg->OnGetAlbums();
    dlg->WaitIdle();
    ASSERT_EQ(dlg->albums.Count(), 2);
    ASSERT_EQ(dlg->GetSelectedAlbums(), (QList<int>{0, 1}));

    DownloadAndWait();

    EXPECT_TRUE(view.MessageTexts().isEmpty()) << view.MessageTexts().join(QLatin1Char('|')).toStdString();
    QStringList expected;
    for (const QString& a : albums)
        expected << QStringLiteral("demo user/%1/花 (1).png").arg(a)
                 << QStringLiteral("demo user/%1/花.jpg").arg(a)
                 << QStringLiteral("demo user/%1/逃.jpg").arg(a)
                 << QStringLiteral("demo user/%1/").arg(a) + SavedRecord::FileName();
    expected.sort();
    EXPECT_EQ(FilesBelow(Root()), expected);
    for (int a = 0; a < 2; ++a) {
        const QString folder = Root() + QStringLiteral("demo user/") + albums[a] + QLatin1Char('/');
        EXPECT_EQ(ReadFile(folder + QStringLiteral("花.jpg")), PictureBytes(3000, char('a' + a)));
        EXPECT_EQ(ReadFile(folder + QStringLiteral("花 (1).png")), kPng);
        EXPECT_EQ(ReadFile(folder + QStringLiteral("逃.jpg")), PictureBytes(5000, char('x' + a)));
        // In list order, newest first: the third picture is two minutes older than the first.
        EXPECT_EQ(ModificationSeconds(folder + QStringLiteral("花.jpg")) -
                      ModificationSeconds(folder + QStringLiteral("逃.jpg")),
                  120);
    }
    EXPECT_EQ(PictureRequests(), 6);
    for (const SampleRequest& r : service->Requests())
        if (r.host == kPicHost) {
            EXPECT_EQ(r.Header("Referer"), QByteArray("http://album.corvane.test/"));
        }

    EXPECT_EQ(view.OpenedFolders(), QStringList{Root() + QStringLiteral("demo user/秋游/")});
    const auto reports = view.DownloadDoneReports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].second, 3u);
    EXPECT_EQ(reports[1].second, 3u);
    const QStringList status1 = view.TextHistory(IDC_STATUS1);
    EXPECT_TRUE(status1.contains(QStringLiteral("正在下载第1/2个图集")));
    EXPECT_TRUE(status1.contains(QStringLiteral("正在下载第2/2个图集")));
    EXPECT_EQ(status1.last(), QStringLiteral("下载完毕"));
    const QStringList status2 = view.TextHistory(IDC_STATUS2);
    for (const char* text : {"......", "已获取到3张图片信息", "已开始下载图片", "已下载3/3......"})
        EXPECT_TRUE(status2.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(view.ControlText(IDC_DOWNLOAD), QStringLiteral("下载"));
    EXPECT_FALSE(dlg->Downloading());
}

// The service runs although no picture is served, because a request sent by mistake would then be
// recorded and counted.
TEST_F(DownloadRunTest, ListOnlyWritesOneListPerAlbumAndDownloadsNothing) {
    StartService();
    InstallSerialLister(3);
    AddTestAlbum(QStringLiteral("one"));
    AddTestAlbum(QStringLiteral("two"));
    SelectAllAlbums();
    Naming().flags = FLAG_LIST_ONLY;

    DownloadAndWait();

    // The list is named after its album and lies in the album's folder.
    EXPECT_EQ(FilesBelow(Root()),
              (QStringList{QStringLiteral("one/one.lst"), QStringLiteral("two/two.lst")}));
    for (int a = 0; a < 2; ++a) {
        QStringList urls;
        for (int k = 0; k < 3; ++k)
            urls << PicUrl(QStringLiteral("/a%1/%2.jpg").arg(a).arg(k));
        const QString name = a == 0 ? QStringLiteral("one") : QStringLiteral("two");
        // The whole file is compared, so the byte order mark, the UTF-16LE text and the "\r\n"
        // after the last address all count.
        EXPECT_EQ(ReadFile(Root() + name + QLatin1Char('/') + name + QStringLiteral(".lst")),
                  Utf16File(urls));
    }
    EXPECT_EQ(PictureRequests(), 0);
    EXPECT_TRUE(view.DownloadDoneReports().isEmpty());
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
}

TEST_F(DownloadRunTest, SelectedAlbumsInGridOrderWithTheirListPositions) {
    InstallSerialLister(1);
    for (const char* name : {"a0", "a1", "a2"})
        AddTestAlbum(QString::fromUtf8(name));
    dlg->grid.ClearSelection();
    const int fixedRows = dlg->grid.Snapshot().fixedRows;
    dlg->grid.SetRowSelected(fixedRows + 0, true);
    dlg->grid.SetRowSelected(fixedRows + 2, true);
    NamingRecord& n = Naming();
    n.flags = FLAG_LIST_ONLY;
    n.fileMode = FILE_MODE_SERIAL;
    SetNamingText(n.filePrefix, QStringLiteral("?6_"));
    SetNamingText(n.folderPrefix, QStringLiteral("?2_"));

    DownloadAndWait();

    EXPECT_EQ(listerCalls, (std::vector<int>{0, 2}));
    EXPECT_EQ(dlg->albums.nSelected, 2);
    EXPECT_EQ(engine->job.Paths(), QStringList{QStringLiteral("2_1.jpg")});
    EXPECT_EQ(FilesBelow(Root()),
              (QStringList{QStringLiteral("1_a0/a0.lst"), QStringLiteral("3_a2/a2.lst")}));
    const QStringList status1 = view.TextHistory(IDC_STATUS1);
    EXPECT_TRUE(status1.contains(QStringLiteral("正在下载第1/2个图集")));
    EXPECT_TRUE(status1.contains(QStringLiteral("正在下载第2/2个图集")));
}

TEST_F(DownloadRunTest, FolderModeNonePutsPicturesIntoTheUserFolder) {
    InstallSerialLister(2);
    AddTestAlbum(QStringLiteral("album"));
    SelectAllAlbums();
    engine->memo.userFolder = QStringLiteral("owner/");
    engine->memo.subFolder = QStringLiteral("tag/");
    Naming().flags = FLAG_LIST_ONLY;
    Naming().folderMode = FOLDER_MODE_NONE;

    DownloadAndWait();

    EXPECT_EQ(engine->job.baseFolder, Root() + QStringLiteral("owner/tag/"));
    EXPECT_EQ(FilesBelow(Root()), QStringList{QStringLiteral("owner/tag/album.lst")});
}

TEST_F(DownloadRunTest, FolderTextsFromAPageStayInsideTheSavePath) {
    InstallSerialLister(1);
    AddTestAlbum(QStringLiteral("album"));
    SelectAllAlbums();
    engine->memo.userFolder = QStringLiteral("../../outside/");
    engine->memo.subFolder = QStringLiteral("/etc/");
    Naming().flags = FLAG_LIST_ONLY;

    DownloadAndWait();

    EXPECT_TRUE(engine->job.baseFolder.startsWith(Root())) << engine->job.baseFolder.toStdString();
    EXPECT_EQ(FilesBelow(Root()), QStringList{QStringLiteral("outside/etc/album/album.lst")});
}

TEST_F(DownloadRunTest, StopDuringThePoolFinishesRunningPicturesAndSkipsTheRest) {
    StartService();
    SampleBehaviour slow;
    slow.delayMs = 600;
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 6; ++k)
            ServePicture(QStringLiteral("/a%1/%2.jpg").arg(a).arg(k), PictureBytes(2000, 'p'), slow);
    InstallSerialLister(6);
    for (const char* name : {"a0", "a1", "a2"})
        AddTestAlbum(QString::fromUtf8(name));
    SelectAllAlbums();
    Params().threadCount = 2;
    Params().timeoutSeconds = 10;
    Naming().fileMode = FILE_MODE_SERIAL;

    dlg->OnDownload();
    WaitForPictureRequests(2);
    ASSERT_EQ(PictureRequests(), 2);
    dlg->OnDownload(); // "终止下载"
    dlg->WaitIdle();

    // The photo lists of the next albums may have been read while the first one downloaded,
    // but none of their pictures was asked for, and every picture is accounted for.
    EXPECT_EQ(listerCalls.front(), 0);
    EXPECT_EQ(PictureRequests(), 2);
    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 2);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(counts.notTried, 6 * int(listerCalls.size()) - 2);
    // The two pictures in flight were completed; nothing else was written.
    QStringList files = FilesBelow(Root());
    // The album folder's record of what was saved lies beside the pictures.
    EXPECT_TRUE(files.removeOne(QStringLiteral("a0/") + SavedRecord::FileName()));
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(',')).toStdString();
    for (const QString& f : files) {
        EXPECT_TRUE(f.startsWith(QStringLiteral("a0/"))) << f.toStdString();
        EXPECT_EQ(ReadFile(Root() + f), PictureBytes(2000, 'p'));
    }
    EXPECT_FALSE(dlg->Downloading());
    // A stopped run says it was stopped, with its counts.
    EXPECT_EQ(view.ControlText(IDC_STATUS1),
              QStringLiteral("下载已终止：保存2张，未下载%1张").arg(counts.notTried));
    EXPECT_EQ(view.ControlText(IDC_DOWNLOAD), QStringLiteral("下载"));
}

TEST_F(DownloadRunTest, StopWhileThePhotoListerRunsDownloadsNothing) {
    StartService();
    table.Set(kTestSite, kAnyVariant, {}, [this](SiteContext& d, int albumIndex) {
        listerCalls.push_back(albumIndex);
        d.AddPhoto({PicUrl(QStringLiteral("/a/1.jpg")), QString(), QString()});
        dlg->OnDownload(); // the user presses 终止下载 meanwhile
        d.AddPhoto({PicUrl(QStringLiteral("/a/2.jpg")), QString(), QString()});
    });
    AddTestAlbum(QStringLiteral("a0"));
    AddTestAlbum(QStringLiteral("a1"));
    SelectAllAlbums();
    // One worker: one photo list at a time, so that the second album's lister comes after.
    Params().threadCount = 1;

    DownloadAndWait();

    EXPECT_EQ(listerCalls, std::vector<int>{0});
    EXPECT_EQ(PictureRequests(), 0);
    EXPECT_TRUE(view.DownloadDoneReports().isEmpty());
    EXPECT_FALSE(dlg->Downloading());
}

TEST_F(DownloadRunTest, SavePathProblemsAreReportedAndLeaveTheRunIdle) {
    struct Case {
        const char* label;
        QString savePath;
        QStringList messages;
    };
    ASSERT_TRUE(WriteFile(Root() + QStringLiteral("plain"), "x"));
    // One box names the folder that could not be made and why, above the advice.
    const QString tooLong = Root() + QString(300, QLatin1Char('n'));
    const Case cases[] = {
        {"empty", QStringLiteral("   "), {QStringLiteral("请先设置保存路径")}},
        {"a level is a file",
         Root() + QStringLiteral("plain/sub"),
         {QStringLiteral("无法创建文件夹：%1plain（已有同名文件）\n请检测设置的保存路径是否有误").arg(Root())}},
        {"a level cannot be created",
         tooLong + QStringLiteral("/sub"),
         {QStringLiteral("无法创建文件夹：%1（名称过长）\n请检测设置的保存路径是否有误").arg(tooLong)}},
    };
    InstallSerialLister(1);
    AddTestAlbum(QStringLiteral("a0"));
    SelectAllAlbums();
    for (const Case& c : cases) {
        view.ClearRecords();
        view.SetControlText(IDC_SAVEPATH, c.savePath);
        DownloadAndWait();
        EXPECT_EQ(view.MessageTexts(), c.messages) << c.label;
        EXPECT_FALSE(dlg->Downloading()) << c.label;
        EXPECT_TRUE(listerCalls.empty()) << c.label;
        EXPECT_FALSE(view.TextHistory(IDC_DOWNLOAD).contains(QStringLiteral("终止下载"))) << c.label;
    }
    EXPECT_EQ(FilesBelow(Root()), QStringList{QStringLiteral("plain")}) << "nothing was made";
}

// The lister is looked up by site and variant. A QQ variant without an entry passes quietly,
// whereas PCHome and site 14 report an error and leave the album out.
TEST_F(DownloadRunTest, PhotoListerChosenBySiteAndVariant) {
    struct Case {
        int site;
        int variant;
        int calls0;
        int calls1;
        bool errorMessage;
    };
    const Case cases[] = {
        {SITE_QQ, 0, 1, 0, false},     {SITE_QQ, 1, 0, 1, false}, {SITE_QQ, 5, 0, 0, false},
        {SITE_PCHOME, -1, 0, 0, true}, {14, -1, 0, 0, true},
    };
    int calls[2] = {0, 0};
    table.Set(SITE_QQ, 0, {}, [&](SiteContext&, int) { ++calls[0]; });
    table.Set(SITE_QQ, 1, {}, [&](SiteContext&, int) { ++calls[1]; });
    // An entry is installed for PCHome on purpose: the run has to refuse this site even when the
    // table could serve it.
    table.Set(SITE_PCHOME, kAnyVariant, {},
              [&](SiteContext&, int) { ADD_FAILURE() << "PCHome has no lister"; });
    AddTestAlbum(QStringLiteral("a0"));
    SelectAllAlbums();
    for (const Case& c : cases) {
        // The counters are shared by the cases through the captured reference and start again for
        // each one.
        calls[0] = calls[1] = 0;
        view.ClearRecords();
        dlg->siteIndex = c.site;
        dlg->siteVariant = c.variant;
        DownloadAndWait();
        EXPECT_EQ(calls[0], c.calls0) << c.site << "/" << c.variant;
        EXPECT_EQ(calls[1], c.calls1) << c.site << "/" << c.variant;
        EXPECT_EQ(view.MessageTexts(),
                  c.errorMessage ? QStringList{QStringLiteral("Error ListType Code.")} : QStringList())
            << c.site << "/" << c.variant;
        // A service without a photo lister leaves its album out, and the end says so.
        EXPECT_EQ(view.ControlText(IDC_STATUS1), c.errorMessage ? QStringLiteral("下载完毕：保存0张，未下载相册1个")
                                                                : QStringLiteral("下载完毕"));
    }
}

// Albums downloaded in one run overlap (the next photo list is read while the pool works) and
// must still give exactly what one run per album gives: the same folders, names, duplicates,
// names files, fixed formats and records.
TEST_F(DownloadRunTest, AlbumsDownloadedTogetherGiveTheSameFilesAsOneAtATime) {
    StartService();
    const int kAlbums = 4;
    const int kPictures = 5;
    SampleBehaviour slow;
    slow.delayMs = 30;
    for (int a = 0; a < kAlbums; ++a)
        for (int k = 0; k < kPictures; ++k)
            ServePicture(QStringLiteral("/t/%1/%2.jpg").arg(a).arg(k),
                         k == 2 ? kPng : PictureBytes(1500 + 100 * k, char('a' + a)),
                         k % 2 ? slow : SampleBehaviour());
    table.Set(kTestSite, kAnyVariant, {}, [](SiteContext& d, int albumIndex) {
        // Alike descriptions, so that names need their duplicate numbers.
        const QString descriptions[] = {QStringLiteral("海"), QStringLiteral("海"), QStringLiteral("山"),
                                        QStringLiteral("海"), QStringLiteral("云")};
        for (int k = 0; k < kPictures; ++k)
            d.AddPhoto({QStringLiteral("http://%1/t/%2/%3.jpg").arg(kPicHost).arg(albumIndex).arg(k),
                     descriptions[k], QString()});
    });
    for (const char* name : {"一", "二", "三", "一"}) // the last name is taken: "一 (1)" or as cleaned
        AddTestAlbum(QString::fromUtf8(name));
    Naming().fileMode = FILE_MODE_DESCRIPTION;
    Naming().flags = FLAG_NAMES_FILE | FLAG_FIX_FORMATS;
    Params().threadCount = 3;
    Params().timeoutSeconds = 10;

    const QString together = Root() + QStringLiteral("together/");
    const QString apart = Root() + QStringLiteral("apart/");
    QDir().mkpath(together);
    QDir().mkpath(apart);

    view.SetControlText(IDC_SAVEPATH, together);
    SelectAllAlbums();
    DropKeptConnections();
    service->ResetConnectionCount();
    DownloadAndWait();
    EXPECT_LE(service->ConnectionsAccepted(), 3) << "one connection per worker for the whole run";
    EXPECT_EQ(engine->job.Report().Counts().saved, kAlbums * kPictures);
    EXPECT_EQ(view.DownloadDoneReports().size(), qsizetype(kAlbums));
    EXPECT_EQ(view.RunProgress(), std::make_pair(kAlbums * kPictures, kAlbums * kPictures));
    const QStringList status1 = view.TextHistory(IDC_STATUS1);
    for (int a = 1; a <= kAlbums; ++a)
        EXPECT_TRUE(status1.contains(QStringLiteral("正在下载第%1/%2个图集").arg(a).arg(kAlbums))) << a;
    EXPECT_TRUE(view.TextHistory(IDC_STATUS2).contains(QStringLiteral("已下载5/5......")));

    view.SetControlText(IDC_SAVEPATH, apart);
    const int fixedRows = dlg->grid.Snapshot().fixedRows;
    for (int a = 0; a < kAlbums; ++a) {
        dlg->grid.ClearSelection();
        dlg->grid.SetRowSelected(fixedRows + a, true);
        DownloadAndWait();
    }

    const QStringList files = FilesBelow(together);
    EXPECT_EQ(files.size(), kAlbums * (kPictures + 2)) << files.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(files, FilesBelow(apart));
    for (const QString& f : files)
        EXPECT_EQ(ReadFile(together + f), ReadFile(apart + f)) << f.toStdString();
}

TEST_F(DownloadRunTest, TheNextAlbumsPicturesStartWhileAnAlbumStillDownloadsAndAStopEndsAll) {
    StartService();
    // One picture per album, each answered only after a long wait: one album at a time would
    // have a single request open; a pool that stays full has one per worker.
    SampleBehaviour slow;
    slow.delayMs = 3000;
    for (int a = 0; a < 3; ++a)
        ServePicture(QStringLiteral("/a%1/0.jpg").arg(a), PictureBytes(2000, 'q'), slow);
    InstallSerialLister(1);
    for (const char* name : {"a0", "a1", "a2"})
        AddTestAlbum(QString::fromUtf8(name));
    SelectAllAlbums();
    Params().threadCount = 3;
    Params().timeoutSeconds = 10;

    dlg->OnDownload();
    const auto deadline = std::chrono::steady_clock::now() + 2500ms;
    while (PictureRequests() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(PictureRequests(), 3)
        << "the later albums' pictures were asked for while the first was under way";
    EXPECT_EQ(listerCalls, (std::vector<int>{0, 1, 2}));
    // The run's count of known pictures follows as the pool's coordinator gets to it.
    while (view.RunProgress().second < 3 && std::chrono::steady_clock::now() < deadline + 1s)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(view.RunProgress(), std::make_pair(0, 3));

    const auto stopped = std::chrono::steady_clock::now();
    dlg->OnDownload(); // "终止下载"
    dlg->WaitIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2500ms)
        << "the stop did not wait for the slow answers";
    // No picture arrived in full, so nothing was written, not even a temporary file.
    QStringList files = FilesBelow(Root());
    EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(',')).toStdString();
    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 0);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(counts.notTried, 3);
    EXPECT_FALSE(dlg->Downloading());
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载已终止：保存0张，未下载3张"));
}
