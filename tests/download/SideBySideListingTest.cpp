// Photo lists of a run read side by side: while earlier albums still list or download, the
// lists of the next ones are asked for; yet every album ends with the folder, names, names
// file and outcome it gets when the lists are read one after another, questions come one at
// a time in album order, and a stop ends listers and pictures alike.

#include "DownloadFixture.h"
#include "support/KeptAnswerClient.h"

#include <QDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kListHost = QStringLiteral("lists.corvane.test");

int ThreadsOfThisProcess() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

struct Outcomes : RunObserver {
    void AlbumEnded(const AlbumResult& r) override {
        std::lock_guard lock(mutex);
        ended << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(r.name, AlbumOutcomeName(r.outcome))
                     .arg(r.pictures)
                     .arg(r.saved)
                     .arg(r.notTried)
                     .arg(r.reason);
    }
    QStringList Sorted() {
        std::lock_guard lock(mutex);
        QStringList out = ended;
        out.sort();
        return out;
    }
    std::mutex mutex;
    QStringList ended;
};

class SideBySideListing : public DownloadFixture {
protected:
    // Album i's list page names its pictures, one address and description per line; some
    // descriptions repeat within an album, so that duplicate names are handed out.
    void ServeAlbums(int albums, int perAlbum, const SampleBehaviour& listBehaviour,
                     const SampleBehaviour& pictureBehaviour = {}) {
        for (int a = 0; a < albums; ++a) {
            QByteArray list;
            for (int k = 0; k < perAlbum; ++k) {
                const QString path = QStringLiteral("/a%1/%2.jpg").arg(a).arg(k);
                ServePicture(path, PictureBytes(a, k), pictureBehaviour);
                list += (PicUrl(path) + QLatin1Char('\t') + QStringLiteral("pic%1").arg(k % 2) + QLatin1Char('\n'))
                            .toUtf8();
            }
            const QString listPath = QStringLiteral("/list/%1").arg(a);
            service->SetResponse(kListHost, listPath, list, "text/plain; charset=utf-8");
            service->SetBehaviour(kListHost, listPath, listBehaviour);
        }
    }
    static QByteArray PictureBytes(int album, int k) {
        return QByteArray("\xFF\xD8") + QByteArray::number(album * 100 + k).repeated(50);
    }

    // The photo lister reads the album's list page and hands its lines over; album `askAt`
    // asks a question first, and album `renameAt` takes the name of the album before it.
    void InstallListLister(int askAt = -1, int renameAt = -1) {
        table.Set(kTestSite, kAnyVariant, {}, [askAt, renameAt](SiteContext& d, int albumIndex) {
            if (albumIndex == askAt && !d.AskYesNo(QStringLiteral("加密相册,是否输入密码"), QStringLiteral("提示")))
                return;
            if (albumIndex == renameAt) d.RenameAlbum(albumIndex, d.Album(albumIndex - 1)->strName);
            KeptAnswerClient source;
            ST_URLREQUEST req(QStringLiteral("http://%1/list/%2").arg(kListHost).arg(albumIndex), QString(), 10000);
            if (!source.Fetch(req)) return;
            QString text;
            text = source.answer.Text(0);
            for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                d.AddPhoto({line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1), QString()});
                if (d.StopRequested()) return;
            }
        });
    }

    void AddAlbums(int count) {
        for (int a = 0; a < count; ++a)
            AddTestAlbum(QStringLiteral("album%1").arg(a));
        SelectAllAlbums();
    }

    // The index in the request log of the first request for `host` whose path starts so.
    int FirstRequest(const QString& host, const QString& pathStart) const {
        const QList<SampleRequest> requests = service->Requests();
        for (qsizetype i = 0; i < requests.size(); ++i)
            if (requests.at(i).host == host && requests.at(i).pathAndQuery.startsWith(pathStart))
                return static_cast<int>(i);
        return -1;
    }
};

} // namespace

// The lists of the next albums are asked for while the first is still being listed, and the
// run leaves the same files, names, names file and outcomes as one list at a time.
TEST_F(SideBySideListing, ListsAreReadWhileEarlierAlbumsListAndTheResultIsTheSameAsOneAtATime) {
    StartService();
    SampleBehaviour slowList;
    slowList.delayMs = 300;
    ServeAlbums(6, 5, slowList);
    InstallListLister(/*askAt=*/2, /*renameAt=*/4);
    AddAlbums(6);
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);
    NamingRecord& n = Naming();
    n.fileMode = FILE_MODE_DESCRIPTION;
    n.flags |= FLAG_NAMES_FILE;

    auto runInto = [&](const QString& folder, int threads, Outcomes& outcomes) {
        QDir().mkpath(folder);
        view.SetControlText(IDC_SAVEPATH, folder);
        Params().threadCount = threads;
        service->ClearRequests();
        dlg->AddObserver(&outcomes);
        DownloadAndWait();
        dlg->RemoveObserver(&outcomes);
    };

    Outcomes apartOutcomes, togetherOutcomes;
    const QString apart = Root() + QStringLiteral("apart/");
    runInto(apart, 1, apartOutcomes);

    // The album renamed by its lister must start from the same name again.
    ASSERT_TRUE(dlg->albums.Rename(4, QStringLiteral("album4")));
    const QString together = Root() + QStringLiteral("together/");
    runInto(together, 4, togetherOutcomes);
    const int list1 = FirstRequest(kListHost, QStringLiteral("/list/1"));
    const int list3 = FirstRequest(kListHost, QStringLiteral("/list/3"));
    const int firstPicture = FirstRequest(kPicHost, QStringLiteral("/a0/"));
    ASSERT_GE(list1, 0);
    ASSERT_GE(firstPicture, 0);
    EXPECT_LT(list1, firstPicture) << "album 1's list was asked for while album 0 was still listed";
    EXPECT_LT(list3, firstPicture) << "up to the thread count of lists side by side";

    const QStringList files = FilesBelow(apart);
    EXPECT_EQ(files, FilesBelow(together));
    // Album 2 asked and was declined; album 4 took album 3's name as "1 album3".
    EXPECT_TRUE(files.contains(QStringLiteral("1 album3/pic0 (1).jpg"))) << files.join(u',').toStdString();
    EXPECT_FALSE(files.join(u',').contains(QStringLiteral("album2/")));
    EXPECT_TRUE(files.contains(QStringLiteral("album0/album0.txt")));
    for (const QString& f : files) {
        if (f.endsWith(SavedRecord::FileName())) continue;
        EXPECT_EQ(ReadFile(together + f), ReadFile(apart + f)) << f.toStdString();
    }
    EXPECT_EQ(togetherOutcomes.Sorted(), apartOutcomes.Sorted());
    EXPECT_EQ(togetherOutcomes.Sorted().size(), 6);
}

// Every album's lister asks a question; the later albums' listers are quicker. The questions
// still come in album order, one at a time.
TEST_F(SideBySideListing, QuestionsComeOneAtATimeInAlbumOrder) {
    std::atomic<int> open{0}, mostOpen{0};
    QStringList asked;
    std::mutex askedMutex;
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::Scripted);
    view.SetAnswerCallback([&](const QString& text, const QString&, unsigned) {
        mostOpen = std::max(mostOpen.load(), ++open);
        {
            std::lock_guard lock(askedMutex);
            asked << text;
        }
        std::this_thread::sleep_for(20ms);
        --open;
        return IDYES;
    });
    table.Set(kTestSite, kAnyVariant, {}, [](SiteContext& d, int albumIndex) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30 * (5 - albumIndex)));
        d.AskYesNo(QStringLiteral("album %1?").arg(albumIndex), QStringLiteral("提示"));
    });
    AddAlbums(6);
    Params().threadCount = 6;
    DownloadAndWait();

    EXPECT_EQ(mostOpen.load(), 1);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("album 0?"), QStringLiteral("album 1?"), QStringLiteral("album 2?"),
                                  QStringLiteral("album 3?"), QStringLiteral("album 4?"), QStringLiteral("album 5?")}));
}

// A stop while several lists are under way ends them within a second; nothing is written and
// no thread of the run stays.
TEST_F(SideBySideListing, AStopDuringSideBySideListingLeavesNoFileAndNoThread) {
    StartService();
    SampleBehaviour endlessList;
    endlessList.delayMs = 20000;
    ServeAlbums(8, 3, endlessList);
    InstallListLister();
    AddAlbums(8);
    Params().threadCount = 4;
    Params().timeoutSeconds = 30;
    const int threadsBefore = ThreadsOfThisProcess();

    dlg->OnDownload();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    auto listRequests = [&] {
        int count = 0;
        for (const SampleRequest& r : service->Requests())
            if (r.host == kListHost) ++count;
        return count;
    };
    while (listRequests() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(listRequests(), 4) << "four lists side by side";

    const auto stopped = std::chrono::steady_clock::now();
    dlg->OnDownload(); // "终止下载"
    dlg->WaitIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1500ms) << "the stop waited for the lists";
    EXPECT_EQ(listRequests(), 4) << "no list was asked for after the stop";
    EXPECT_EQ(PictureRequests(), 0);
    EXPECT_TRUE(FilesBelow(Root()).isEmpty()) << FilesBelow(Root()).join(u',').toStdString();
    EXPECT_FALSE(dlg->Downloading());
    EXPECT_TRUE(view.ControlText(IDC_STATUS1).startsWith(QStringLiteral("下载已终止"))) << view.ControlText(IDC_STATUS1).toStdString();
    // The service's own threads still serve the endless lists: it stops first. The run's
    // threads (listers, workers, the pool's coordinator) have ended.
    service->Stop();
    EXPECT_LE(ThreadsOfThisProcess(), threadsBefore);
}

// Listers and pictures share the connections: with T workers, never more than T + 3 requests
// are open at once, even while many small albums are listed.
TEST_F(SideBySideListing, ListersAndPicturesStayWithinTheThreadCountAndThreeMore) {
    StartService();
    SampleBehaviour slow;
    slow.delayMs = 40;
    ServeAlbums(40, 2, slow, slow);
    InstallListLister();
    AddAlbums(40);
    Params().threadCount = 4;

    service->ResetConnectionCount();
    DownloadAndWait();

    EXPECT_EQ(engine->job.Report().Counts().saved, 80);
    EXPECT_GT(service->MaxOpenRequests(QString()), 4) << "lists were read beside the pictures";
    EXPECT_LE(service->MaxOpenRequests(QString()), 4 + 3);
    EXPECT_LE(service->ConnectionsAccepted(), 4 + 3);
}
