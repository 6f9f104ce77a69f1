// Every picture of a run is accounted for: saved, already there, skipped on purpose or failed
// with its reason; the retry of the failed ones, the resume of a finished or stopped album,
// and the stop on a full disk.

#include "DownloadFixture.h"
#include "support/KeptAnswerClient.h"
#include "download/FolderClaims.h"
#include "download/ItemAccounting.h"
#include "download/SavedRecord.h"

#include <QDirIterator>
#include <set>
#include <sys/mount.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

class AccountingTest : public DownloadFixture {
protected:
    // A lister that adds /<prefix>/<k>.jpg for k = 0..count-1, described "p<k>".
    void InstallLister(const QString& prefix, int count) {
        table.Set(kTestSite, kAnyVariant, {}, [this, prefix, count](SiteContext& d, int) {
            for (int k = 0; k < count; ++k) {
                d.AddPhoto({PicUrl(QStringLiteral("/%1/%2.jpg").arg(prefix).arg(k)),
                         QStringLiteral("p%1").arg(k), QString()});
                if (d.StopRequested()) return;
            }
        });
    }
    void ServeAlbum(const QString& prefix, int count, int bytes, const SampleBehaviour& behaviour = {}) {
        for (int k = 0; k < count; ++k)
            ServePicture(QStringLiteral("/%1/%2.jpg").arg(prefix).arg(k), PictureBytes(bytes, char('a' + k)),
                         behaviour);
    }
    std::set<QString> PicturePathsRequested() const {
        std::set<QString> out;
        for (const SampleRequest& r : service->Requests())
            if (r.host == kPicHost) out.insert(r.pathAndQuery);
        return out;
    }
    // Albums 相册<a> of two pictures /r<a>/0.jpg and /r<a>/1.jpg, saved as p0.jpg and p1.jpg;
    // the run fails every /r<a>/1.jpg (HTTP 404).
    void RunWithOneFailedPictureInEach(int albums) {
        StartService();
        SampleBehaviour notFound;
        notFound.status = 404;
        for (int a = 0; a < albums; ++a) {
            ServeAlbum(QStringLiteral("r%1").arg(a), 2, 1500);
            service->SetBehaviour(kPicHost, QStringLiteral("/r%1/1.jpg").arg(a), notFound);
        }
        table.Set(kTestSite, kAnyVariant, {}, [this](SiteContext& d, int albumIndex) {
            for (int k = 0; k < 2; ++k)
                d.AddPhoto({PicUrl(QStringLiteral("/r%1/%2.jpg").arg(albumIndex).arg(k)),
                            QStringLiteral("p%1").arg(k), QString()});
        });
        for (int a = 0; a < albums; ++a)
            AddTestAlbum(QStringLiteral("相册%1").arg(a));
        SelectAllAlbums();
        Params().threadCount = 4;
        DownloadAndWait();
    }
    // The failed pictures of RunWithOneFailedPictureInEach answer now, after `ms`.
    void AnswerTheFailedPicturesLate(int albums, int ms) {
        service->ClearBehaviours();
        SampleBehaviour slow;
        slow.delayMs = ms;
        for (int a = 0; a < albums; ++a)
            service->SetBehaviour(kPicHost, QStringLiteral("/r%1/1.jpg").arg(a), slow);
        service->ClearRequests();
    }
    // Every album of RunWithOneFailedPictureInEach has both pictures in their files and its
    // record names them; nothing else lies below the save path.
    void ExpectEveryFolderWhole(int albums) const {
        for (int a = 0; a < albums; ++a) {
            const QString folder = Root() + QStringLiteral("相册%1/").arg(a);
            EXPECT_EQ(ReadFile(folder + QStringLiteral("p0.jpg")), PictureBytes(1500, 'a')) << a;
            EXPECT_EQ(ReadFile(folder + QStringLiteral("p1.jpg")), PictureBytes(1500, 'b')) << a;
            SavedRecord record;
            record.Load(folder);
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(record.NameOf(PicUrl(QStringLiteral("/r%1/%2.jpg").arg(a).arg(k))),
                          QStringLiteral("p%1.jpg").arg(k))
                    << a;
        }
        EXPECT_EQ(FilesBelow(Root()).size(), 3 * albums) << FilesBelow(Root()).join(u',').toStdString();
    }
    // Every file below a folder with its content.
    static std::map<QString, QByteArray> Tree(const QString& folder) {
        std::map<QString, QByteArray> out;
        for (const QString& f : FilesBelow(folder))
            out[f] = ReadFile(QDir(folder).filePath(f));
        return out;
    }
};

TEST_F(AccountingTest, FailuresAreReportedWithTheirReasonsAndTheRetryFetchesOnlyThem) {
    StartService();
    ServeAlbum(QStringLiteral("mix"), 6, 2000);
    SampleBehaviour notFound;
    notFound.status = 404;
    SampleBehaviour stall;
    stall.stall = true;
    SampleBehaviour cut;
    cut.closeAfterBytes = 700;
    service->SetBehaviour(kPicHost, QStringLiteral("/mix/1.jpg"), notFound);
    service->SetBehaviour(kPicHost, QStringLiteral("/mix/2.jpg"), stall);
    service->SetBehaviour(kPicHost, QStringLiteral("/mix/3.jpg"), cut);
    // Below the minimum of 1 KB: skipped on purpose, not failed.
    service->SetResponse(kPicHost, QStringLiteral("/mix/5.jpg"), PictureBytes(300, 'z'), "image/jpeg");
    InstallLister(QStringLiteral("mix"), 6);
    AddTestAlbum(QStringLiteral("混合"));
    SelectAllAlbums();
    Params().threadCount = 3;
    Params().timeoutSeconds = 10;
    Params().minKB = 1;

    DownloadAndWait();

    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 2);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(counts.failed, 3);
    EXPECT_EQ(counts.notTried, 0);
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕：保存2张，跳过1张，失败3张"));
    std::map<QString, QString> reasons;
    for (const FailedPicture& f : dlg->LastRun().failures) {
        EXPECT_EQ(f.album, QStringLiteral("混合"));
        EXPECT_EQ(f.folder, Root() + QStringLiteral("混合/"));
        reasons[f.url] = f.reason;
    }
    ASSERT_EQ(reasons.size(), 3u);
    EXPECT_EQ(reasons[PicUrl(QStringLiteral("/mix/1.jpg"))], QStringLiteral("HTTP 404"));
    EXPECT_TRUE(reasons[PicUrl(QStringLiteral("/mix/2.jpg"))].startsWith(QStringLiteral("timed out")))
        << reasons[PicUrl(QStringLiteral("/mix/2.jpg"))].toStdString();
    EXPECT_EQ(reasons[PicUrl(QStringLiteral("/mix/3.jpg"))], QStringLiteral("transfer broken off"));
    EXPECT_EQ(FilesBelow(Root()),
              (QStringList{QStringLiteral("混合/.corvane-saved.tsv"), QStringLiteral("混合/p0.jpg"),
                           QStringLiteral("混合/p4.jpg")}));

    // The service is well again: the retry asks for exactly the three failed pictures.
    service->ClearBehaviours();
    service->ClearRequests();
    ASSERT_TRUE(dlg->OnRetryFailed());
    dlg->WaitIdle();
    EXPECT_EQ(PicturePathsRequested(),
              (std::set<QString>{QStringLiteral("/mix/1.jpg"), QStringLiteral("/mix/2.jpg"),
                                 QStringLiteral("/mix/3.jpg")}));
    EXPECT_EQ(PictureRequests(), 3);
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_TRUE(dlg->LastRun().failures.isEmpty());
    for (int k : {1, 2, 3})
        EXPECT_EQ(ReadFile(Root() + QStringLiteral("混合/p%1.jpg").arg(k)),
                  PictureBytes(2000, char('a' + k)));

    // Those are now in the record too: a new run of the album fetches only the skipped one.
    service->ClearRequests();
    DownloadAndWait();
    EXPECT_EQ(PicturePathsRequested(), std::set<QString>{QStringLiteral("/mix/5.jpg")});
    EXPECT_FALSE(dlg->OnRetryFailed()) << "nothing failed, nothing to retry";
}

// One failed picture in each of many albums: the retry keeps every worker busy across the
// folders, as a download does, and each picture still lands in its own album's file and record.
TEST_F(AccountingTest, TheRetryFetchesThePicturesOfDifferentFoldersSideBySide) {
    constexpr int kAlbums = 6;
    RunWithOneFailedPictureInEach(kAlbums);
    ASSERT_EQ(engine->job.Report().Counts().failed, kAlbums);

    // Every picture now answers late: only pictures of different folders can be open together.
    AnswerTheFailedPicturesLate(kAlbums, 150);
    ASSERT_TRUE(dlg->OnRetryFailed());
    dlg->WaitIdle();

    EXPECT_EQ(service->MaxOpenRequests(kPicHost), 4) << "the workers waited at each folder's end";
    EXPECT_EQ(PictureRequests(), kAlbums);
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    // The status lines still go through the folders in turn.
    QStringList retrying;
    for (const QString& line : view.TextHistory(IDC_STATUS1))
        if (line.startsWith(QStringLiteral("正在重试"))) retrying << line;
    QStringList expected;
    for (int n = 1; n <= kAlbums; ++n)
        expected << QStringLiteral("正在重试第%1/%2个图集的失败图片").arg(n).arg(kAlbums);
    EXPECT_EQ(retrying, expected);
    EXPECT_TRUE(dlg->LastRun().failures.isEmpty());
    EXPECT_TRUE(dlg->LastRun().notTried.isEmpty());
    ExpectEveryFolderWhole(kAlbums);
    EXPECT_FALSE(dlg->OnRetryFailed()) << "nothing left to retry";
}

// A stop during a retry over many folders: the folders not reached keep their pictures for the
// next retry, which fetches only those and leaves every folder as a whole run would.
TEST_F(AccountingTest, AStoppedRetryLeavesTheFoldersNotReachedForTheNextOne) {
    constexpr int kAlbums = 8;
    RunWithOneFailedPictureInEach(kAlbums);
    ASSERT_EQ(engine->job.Report().Counts().failed, kAlbums);
    AnswerTheFailedPicturesLate(kAlbums, 400);
    Params().threadCount = 2;

    ASSERT_TRUE(dlg->OnRetryFailed());
    WaitForPictureRequests(2);
    dlg->OnDownload(); // "终止下载"
    dlg->WaitIdle();
    const int asked = PictureRequests();
    const RunCounts stopped = engine->job.Report().Counts();
    ASSERT_LT(asked, kAlbums) << "the stop came too late to leave a folder";
    EXPECT_EQ(stopped.failed, 0);
    // Each picture not saved is known with its own folder and file.
    std::set<QString> left;
    for (const FailedPicture& f : dlg->LastRun().notTried) {
        EXPECT_EQ(f.folder, Root() + f.album + QLatin1Char('/')) << f.url.toStdString();
        EXPECT_EQ(f.path, QStringLiteral("p1.jpg"));
        left.insert(f.url);
    }
    EXPECT_EQ(int(left.size()) + stopped.saved, kAlbums);

    service->ClearBehaviours();
    service->ClearRequests();
    ASSERT_TRUE(dlg->OnRetryFailed());
    dlg->WaitIdle();
    EXPECT_EQ(PictureRequests(), int(left.size()));
    EXPECT_EQ(engine->job.Report().Counts().saved, int(left.size()));
    EXPECT_FALSE(dlg->OnRetryFailed()) << "nothing left to retry";
    ExpectEveryFolderWhole(kAlbums);
}

// A picture beyond the 256 MiB ceiling is no skip by the user's limits: it fails with its own
// reason, and only when the user set a maximum does a larger picture count as skipped.
TEST_F(AccountingTest, APictureBeyondTheCeilingFailsWhileTheUsersMaximumSkips) {
    StartService();
    ServeAlbum(QStringLiteral("huge"), 2, 2000);
    SampleBehaviour huge;
    huge.announcedLength = (qint64(300) << 20);
    service->SetBehaviour(kPicHost, QStringLiteral("/huge/1.jpg"), huge);
    InstallLister(QStringLiteral("huge"), 2);
    AddTestAlbum(QStringLiteral("大图"));
    SelectAllAlbums();

    for (const int maxKB : {0, 1024}) {
        SCOPED_TRACE(maxKB);
        Params().maxKB = uint16_t(maxKB);
        DownloadAndWait();
        const RunCounts counts = engine->job.Report().Counts();
        if (maxKB == 0) {
            EXPECT_EQ(counts.skipped, 0);
            ASSERT_EQ(counts.failures.size(), 1);
            EXPECT_EQ(counts.failures[0].reason, QStringLiteral("larger than 256 MiB"));
        } else {
            EXPECT_EQ(counts.skipped, 1);
            EXPECT_EQ(counts.failed, 0);
        }
    }
}

TEST_F(AccountingTest, ASecondRunOfAFinishedAlbumRequestsNoPictureAndKeepsTheNames) {
    StartService();
    ServeAlbum(QStringLiteral("done"), 3, 1500);
    const QByteArray png("\x89PNG\r\n\x1A\n-png-body", 18);
    service->SetResponse(kPicHost, QStringLiteral("/done/1.jpg"), png, "image/png");
    InstallLister(QStringLiteral("done"), 3);
    AddTestAlbum(QStringLiteral("完成"));
    SelectAllAlbums();
    Naming().flags = FLAG_FIX_FORMATS | FLAG_NAMES_FILE;

    DownloadAndWait();
    const QString folder = Root() + QStringLiteral("完成/");
    const QStringList firstTree = FilesBelow(Root());
    EXPECT_TRUE(firstTree.contains(QStringLiteral("完成/p1.png"))) << firstTree.join(',').toStdString();
    const QByteArray firstNames = ReadFile(folder + QStringLiteral("完成.txt"));
    ASSERT_FALSE(firstNames.isEmpty());

    service->ClearRequests();
    DownloadAndWait();
    EXPECT_EQ(PictureRequests(), 0);
    // Same files under the same names (the fixed p1.png is not fetched again as p1.jpg), and
    // the names file is written whole once more.
    EXPECT_EQ(FilesBelow(Root()), firstTree);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("完成.txt")), firstNames);
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_EQ(engine->job.Report().Counts().present, 3);

    // The redownload flag fetches everything again, into the same names.
    Naming().flags |= FLAG_REDOWNLOAD;
    service->ClearRequests();
    DownloadAndWait();
    EXPECT_EQ(PictureRequests(), 3);
    EXPECT_EQ(FilesBelow(Root()), firstTree);
    EXPECT_EQ(engine->job.Report().Counts().saved, 3);
}

TEST_F(AccountingTest, AStoppedRunResumesWithTheMissingPicturesOnlyAndEndsWithTheSameTree) {
    StartService();
    SampleBehaviour slow;
    slow.delayMs = 300;
    ServeAlbum(QStringLiteral("big"), 8, 1200, slow);
    InstallLister(QStringLiteral("big"), 8);
    AddTestAlbum(QStringLiteral("大相册"));
    SelectAllAlbums();
    Params().threadCount = 2;
    Naming().flags = FLAG_NAMES_FILE;

    dlg->OnDownload();
    WaitForPictureRequests(2);
    dlg->OnDownload(); // "终止下载"
    dlg->WaitIdle();
    const RunCounts stopped = engine->job.Report().Counts();
    ASSERT_GT(stopped.notTried, 0);
    EXPECT_EQ(stopped.saved + stopped.notTried, 8);
    const std::set<QString> first = PicturePathsRequested();

    service->ClearRequests();
    DownloadAndWait();
    const std::set<QString> second = PicturePathsRequested();
    EXPECT_EQ(int(second.size()), stopped.notTried);
    EXPECT_EQ(PictureRequests(), stopped.notTried);
    for (const QString& path : second)
        EXPECT_EQ(first.count(path), 0u) << path.toStdString() << " was fetched twice";

    const std::map<QString, QByteArray> resumed = Tree(Root());
    QTemporaryDir other;
    view.SetControlText(IDC_SAVEPATH, other.path());
    DownloadAndWait();
    EXPECT_EQ(Tree(other.path()), resumed);
    EXPECT_EQ(resumed.size(), 10u); // 8 pictures, the names file and the record
}

// The retry takes up everything a run left: the pictures that failed or that a stop left
// untried go to their files, and the albums whose photo list failed (or was never read) are
// listed again; the retried run ends with the tree of a run that went well.
TEST_F(AccountingTest, TheRetryFetchesUntriedPicturesAndListsAgainTheAlbumsWhoseListFailed) {
    StartService();
    const QString listHost = QStringLiteral("lists.corvane.test");
    SampleBehaviour slow;
    slow.delayMs = 300;
    // Album i's list page names /l<i>/<k>.jpg, k = 0..3.
    for (int a = 0; a < 3; ++a) {
        QByteArray list;
        for (int k = 0; k < 4; ++k) {
            const QString path = QStringLiteral("/l%1/%2.jpg").arg(a).arg(k);
            ServePicture(path, PictureBytes(1500, char('a' + a * 4 + k)), slow);
            list += (PicUrl(path) + QLatin1Char('\n')).toUtf8();
        }
        service->SetResponse(listHost, QStringLiteral("/%1").arg(a), list, "text/plain");
    }
    SampleBehaviour missing;
    missing.status = 404;
    service->SetBehaviour(listHost, QStringLiteral("/1"), missing);
    // 丙's list is still on its way when the stop comes.
    SampleBehaviour late;
    late.delayMs = 5000;
    service->SetBehaviour(listHost, QStringLiteral("/2"), late);
    table.Set(kTestSite, kAnyVariant, {}, [listHost](SiteContext& d, int albumIndex) {
        KeptAnswerClient source;
        ST_URLREQUEST req(QStringLiteral("http://%1/%2").arg(listHost).arg(albumIndex), QString(), 10000);
        if (!source.Fetch(req) || source.answer.status != 200) return;
        QString text;
        text = source.answer.Text(0);
        int k = 0;
        for (const QString& url : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            d.AddPhoto({url, QStringLiteral("p%1").arg(k++), QString()});
            if (d.StopRequested()) return;
        }
    });
    for (const char* name : {"甲", "乙", "丙"})
        AddTestAlbum(QString::fromUtf8(name));
    SelectAllAlbums();
    // One worker: album 甲's pictures one at a time, so that the stop leaves some untried.
    Params().threadCount = 1;

    dlg->OnDownload();
    WaitForPictureRequests(2);
    dlg->OnDownload(); // "终止下载"
    dlg->WaitIdle();

    const RunCounts stopped = engine->job.Report().Counts();
    ASSERT_GT(stopped.notTried, 0);
    // Every untried picture of 甲 is known by its file; 乙's list failed; 丙's list was cut.
    for (const FailedPicture& f : dlg->LastRun().notTried) {
        EXPECT_EQ(f.album, QStringLiteral("甲"));
        EXPECT_EQ(f.folder, Root() + QStringLiteral("甲/"));
        EXPECT_EQ(f.reason, QStringLiteral("not tried"));
    }
    EXPECT_EQ(dlg->LastRun().notTried.size() + stopped.saved, 4);
    EXPECT_EQ(dlg->LastRun().albumsToList, (QList<int>{1, 2}));
    QStringList left;
    for (const AlbumResult& a : dlg->LastRun().albumsLeft)
        left << a.name + QLatin1Char(':') + AlbumOutcomeName(a.outcome) + QLatin1Char(':') + a.reason;
    // 甲 was reached: its untried pictures are rows of their own, so the album is not one more.
    EXPECT_EQ(left, (QStringList{QStringLiteral("乙:photo list failed:%1 (HTTP 404)").arg(listHost),
                                 QStringLiteral("丙:stopped:")}));

    // The service is well again; the retry asks for each missing picture once.
    service->ClearBehaviours();
    service->ClearRequests();
    Params().threadCount = 3;
    ASSERT_TRUE(dlg->OnRetryFailed());
    dlg->WaitIdle();
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_EQ(PictureRequests(), 12 - stopped.saved);
    EXPECT_TRUE(dlg->LastRun().notTried.isEmpty());
    EXPECT_TRUE(dlg->LastRun().albumsToList.isEmpty());
    EXPECT_FALSE(dlg->OnRetryFailed()) << "nothing left to retry";

    const std::map<QString, QByteArray> retried = Tree(Root());
    QTemporaryDir other;
    view.SetControlText(IDC_SAVEPATH, other.path());
    DownloadAndWait();
    EXPECT_EQ(Tree(other.path()), retried);
    EXPECT_EQ(retried.size(), 15u); // 12 pictures and three records
}

// The record hears of a picture before its rename. Into a free name, that is its saved line
// (a kill before the rename leaves a line without a file: the picture is fetched again); over
// a file of its name (in the folder before, or one the record names), a pending line from the
// transfer's start comes first, so that the older file is never taken for the picture, and the
// saved line follows the rename.
TEST(ItemAccounting, ThePictureIsRecordedBeforeItsRenameInOneLineUnlessAFileMayBeInTheWay) {
    struct Case {
        const char* what;
        const char* fileBefore;   // in the folder before it is claimed
        const char* recordBefore; // the record's lines then (header left out)
        bool recorded;
        const char* before; // the record's lines once the hook ran
        const char* after;  // and once the fetch was noted
    };
    const Case cases[] = {
        {"a free name", "", "", true, "x.jpg\thttp://h/x\n", "x.jpg\thttp://h/x\n"},
        {"over a file", "x.jpg", "", false, "#pending\t1000\tx.jpg\thttp://h/x\n",
         "#pending\t1000\tx.jpg\thttp://h/x\nx.jpg\thttp://h/x\n"},
        {"a name the record knows", "", "x.jpg\thttp://h/x\n", false,
         "x.jpg\thttp://h/x\n#pending\t1000\tx.jpg\thttp://h/x\n",
         "x.jpg\thttp://h/x\n#pending\t1000\tx.jpg\thttp://h/x\nx.jpg\thttp://h/x\n"},
        {"another file", "y.jpg", "", true, "x.jpg\thttp://h/x\n", "x.jpg\thttp://h/x\n"},
    };
    const QByteArray header = "# corvane saved pictures 1: name<TAB>address\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        if (*c.fileBefore) {
            ASSERT_TRUE(WriteFile(folder + QString::fromLatin1(c.fileBefore), "an older file"));
        }
        if (*c.recordBefore) {
            ASSERT_TRUE(WriteFile(folder + SavedRecord::FileName(), header + c.recordBefore));
        }
        DownloadJob job;
        job.baseFolder = folder;
        job.folder = std::make_shared<FolderClaim>(folder);
        job.items.append({QStringLiteral("http://h/x"), QStringLiteral("x.jpg"), QString(), QString()});
        BeginAlbumAccounting(job, QStringLiteral("a"));

        EXPECT_EQ(NoteItemArriving(job, 0, 1000), c.recorded);
        EXPECT_EQ(ReadFile(folder + SavedRecord::FileName()), header + c.before);
        WebResponse saved;
        saved.ok = true;
        saved.savedBytes = 5;
        NoteItemFetched(job, 0, saved, c.recorded);
        EXPECT_EQ(ReadFile(folder + SavedRecord::FileName()), header + c.after);
        EXPECT_EQ(job.Report().Counts().saved, 1);
        EXPECT_EQ(job.Report().Counts().savedBytes, 5);
    }
}

// The pictures share the transfer loops; as many are under way at once as the thread count
// says, whatever the count of loops it makes, and never more.
TEST_F(AccountingTest, AsManyPicturesAreUnderWayAtOnceAsTheThreadCountSays) {
    StartService();
    SampleBehaviour slow;
    slow.delayMs = 80;
    ServeAlbum(QStringLiteral("wide"), 18, 2000, slow);
    InstallLister(QStringLiteral("wide"), 18);
    AddTestAlbum(QStringLiteral("并行"));
    SelectAllAlbums();
    for (const int threads : {1, 3, 6, 9}) {
        SCOPED_TRACE(threads);
        QTemporaryDir save;
        view.SetControlText(IDC_SAVEPATH, save.path());
        Params().threadCount = uint16_t(threads);
        service->ClearRequests();
        DownloadAndWait();
        EXPECT_EQ(engine->job.Report().Counts().saved, 18);
        EXPECT_EQ(service->MaxOpenRequests(kPicHost), threads);
    }
}

TEST_F(AccountingTest, ARunKilledMidwayLeavesARecordToResumeFrom) {
    StartService();
    ServeAlbum(QStringLiteral("kill"), 4, 1000);
    SampleBehaviour slow;
    slow.delayMs = 1500;
    for (int k : {2, 3})
        service->SetBehaviour(kPicHost, QStringLiteral("/kill/%1.jpg").arg(k), slow);
    InstallLister(QStringLiteral("kill"), 4);
    AddTestAlbum(QStringLiteral("中断"));
    SelectAllAlbums();
    Params().threadCount = 1;

    dlg->OnDownload();
    WaitForPictureRequests(3);
    ASSERT_EQ(PictureRequests(), 3);
    // The folder as a killed process would leave it, with the third picture in flight.
    QTemporaryDir killed;
    const QString album = Root() + QStringLiteral("中断/");
    const QString copy = killed.path() + QStringLiteral("/中断/");
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const QString& f : QDir(album).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(album + f, copy + f)) << f.toStdString();
    dlg->OnDownload(); // "终止下载"
    dlg->WaitIdle();

    SavedRecord record;
    record.Load(copy);
    ASSERT_GE(record.Count(), 1);
    EXPECT_EQ(record.NameOf(PicUrl(QStringLiteral("/kill/0.jpg"))), QStringLiteral("p0.jpg"));
    std::set<QString> expected;
    for (int k = 0; k < 4; ++k)
        if (record.NameOf(PicUrl(QStringLiteral("/kill/%1.jpg").arg(k))).isEmpty())
            expected.insert(QStringLiteral("/kill/%1.jpg").arg(k));

    service->ClearBehaviours();
    service->ClearRequests();
    view.SetControlText(IDC_SAVEPATH, killed.path());
    DownloadAndWait();
    EXPECT_EQ(PicturePathsRequested(), expected);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ReadFile(copy + QStringLiteral("p%1.jpg").arg(k)), PictureBytes(1000, char('a' + k)));
}

// A tmpfs of 64 KiB mounted on a folder for one test, unmounted when the test ends.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& folder) : m_folder(QFile::encodeName(folder)) {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

TEST_F(AccountingTest, AFullDiskStopsTheRunWithOneMessageAndKeepsEarlierFiles) {
    const QString disk = Root() + QStringLiteral("disk");
    ASSERT_TRUE(QDir().mkdir(disk));
    SmallFileSystem fs(disk);
    if (!fs.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    StartService();
    ServeAlbum(QStringLiteral("full"), 8, 20000);
    InstallLister(QStringLiteral("full"), 8);
    AddTestAlbum(QStringLiteral("满"));
    SelectAllAlbums();
    Params().threadCount = 1;
    Naming().fileMode = FILE_MODE_SERIAL;
    view.SetControlText(IDC_SAVEPATH, disk);

    DownloadAndWait();

    const QStringList messages = view.MessageTexts();
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("下载已停止"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(disk + QStringLiteral("/满/"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("No space left on device"))) << messages[0].toStdString();

    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 3);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.notTried, 4);
    // No picture after the failing one was asked for.
    EXPECT_EQ(PictureRequests(), 4);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ReadFile(disk + QStringLiteral("/满/%1.jpg").arg(k + 1)),
                  PictureBytes(20000, char('a' + k)));
    QStringList pictures;
    for (const QString& f : FilesBelow(disk))
        if (!f.endsWith(SavedRecord::FileName())) pictures << f;
    EXPECT_EQ(pictures, (QStringList{QStringLiteral("满/1.jpg"), QStringLiteral("满/2.jpg"),
                                     QStringLiteral("满/3.jpg")}));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕：保存3张，失败1张，未下载4张"));
}

} // namespace
