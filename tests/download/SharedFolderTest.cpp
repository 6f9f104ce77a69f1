// Albums of one run that write into one folder lose nothing: folder mode none with pictures
// described alike, and album names that only differ beyond what the disk keeps of a name. A
// run killed between a picture's rename into place and its line in the record does not fetch
// that picture again, and leaves no temporary record behind.

#include "DownloadFixture.h"
#include "download/SavedRecord.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <map>
#include <set>

namespace {

class SharedFolderTest : public DownloadFixture {
protected:
    // Every album lists `perAlbum` pictures /s<album>/<k>.jpg described "p<k>": the same
    // descriptions in every album, each picture a body of its own.
    void ServeAlbums(int albums, int perAlbum) {
        for (int a = 0; a < albums; ++a)
            for (int k = 0; k < perAlbum; ++k)
                ServePicture(PicturePath(a, k), Body(a, k));
        table.Set(kTestSite, kAnyVariant, {}, [this, perAlbum](SiteContext& d, int albumIndex) {
            for (int k = 0; k < perAlbum; ++k)
                d.AddPhoto({PicUrl(PicturePath(albumIndex, k)), QStringLiteral("p%1").arg(k), QString()});
        });
    }
    static QString PicturePath(int album, int k) { return QStringLiteral("/s%1/%2.jpg").arg(album).arg(k); }
    static QByteArray Body(int album, int k) {
        return PictureBytes(1000 + 10 * k, char('a' + 4 * album + k));
    }

    // Picture files below the save path (relative path -> content): the records go.
    std::map<QString, QByteArray> Pictures() const {
        std::map<QString, QByteArray> out;
        for (const QString& f : FilesBelow(Root()))
            if (!f.endsWith(SavedRecord::FileName())) out[f] = ReadFile(Root() + f);
        return out;
    }

    // Each picture is on disk once, and the record of its folder names its file.
    void ExpectEveryPictureOnDisk(int albums, int perAlbum) {
        const std::map<QString, QByteArray> files = Pictures();
        EXPECT_EQ(int(files.size()), albums * perAlbum);
        std::map<QByteArray, QString> byContent;
        for (const auto& [file, content] : files)
            byContent[content] = file;
        for (int a = 0; a < albums; ++a)
            for (int k = 0; k < perAlbum; ++k) {
                SCOPED_TRACE(PicturePath(a, k).toStdString());
                const auto it = byContent.find(Body(a, k));
                ASSERT_NE(it, byContent.end()) << "lost";
                const QFileInfo file(Root() + it->second);
                SavedRecord record;
                record.Load(file.absolutePath() + QLatin1Char('/'));
                EXPECT_EQ(record.NameOf(PicUrl(PicturePath(a, k))), file.fileName());
            }
    }

    // The next run finds every picture there and fetches none.
    void ExpectNextRunFindsAll(int pictures) {
        service->ClearRequests();
        DownloadAndWait();
        EXPECT_EQ(PictureRequests(), 0);
        const RunCounts counts = engine->job.Report().Counts();
        EXPECT_EQ(counts.present, pictures);
        EXPECT_EQ(counts.saved, 0);
        EXPECT_EQ(counts.failed, 0);
    }
};

TEST_F(SharedFolderTest, AlbumsWithoutFoldersOfTheirOwnKeepEveryPicture) {
    StartService();
    ServeAlbums(3, 3);
    for (const char* name : {"甲", "乙", "丙"})
        AddTestAlbum(QString::fromUtf8(name));
    SelectAllAlbums();
    Naming().fileMode = FILE_MODE_DESCRIPTION;
    Naming().folderMode = FOLDER_MODE_NONE;
    Params().threadCount = 4;

    DownloadAndWait();

    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 9);
    EXPECT_EQ(counts.failed, 0);
    // The albums share the save folder and its names: the later albums' p0 are duplicates.
    const std::map<QString, QByteArray> files = Pictures();
    for (const char* name : {"p0.jpg", "p0 (1).jpg", "p0 (2).jpg", "p2 (2).jpg"})
        EXPECT_EQ(files.count(QString::fromUtf8(name)), 1u) << name;
    ExpectEveryPictureOnDisk(3, 3);
    ExpectNextRunFindsAll(9);
    ExpectEveryPictureOnDisk(3, 3);
}

TEST_F(SharedFolderTest, AlbumNamesCutAlikeGetFoldersOfTheirOwn) {
    StartService();
    ServeAlbums(4, 4);
    const QString chinese(100, QChar(0x76F8)); // 相: 3 bytes in UTF-8
    const QString latin(300, QLatin1Char('B'));
    for (const QString& name : {chinese + QLatin1Char('X'), chinese + QLatin1Char('Y'),
                                latin + QLatin1Char('1'), latin + QLatin1Char('2')})
        AddTestAlbum(name);
    SelectAllAlbums();
    Naming().fileMode = FILE_MODE_DESCRIPTION;
    Params().threadCount = 4;

    DownloadAndWait();

    EXPECT_EQ(engine->job.Report().Counts().saved, 16);
    // 255 bytes: 85 characters of 相, or 83 and " (1)"; 255 B, or 251 and " (1)".
    const QStringList folderOf{chinese.left(85), chinese.left(83) + QStringLiteral(" (1)"), latin.left(255),
                               latin.left(251) + QStringLiteral(" (1)")};
    QStringList folders = QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    QStringList expected = folderOf;
    expected.sort();
    EXPECT_EQ(folders, expected);
    // Each album's pictures sit together in a folder of their own.
    for (int a = 0; a < 4; ++a)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(ReadFile(Root() + folderOf[a] + QStringLiteral("/p%1.jpg").arg(k)), Body(a, k))
                << a << " " << k;
    ExpectEveryPictureOnDisk(4, 4);
    ExpectNextRunFindsAll(16);
}

// The list file and the names file of an album are named after it in the folder it shares
// with the others: long names cut alike keep a file each.
TEST_F(SharedFolderTest, AlbumFilesOfNamesCutAlikeStayApart) {
    StartService();
    ServeAlbums(2, 2);
    const QString latin(300, QLatin1Char('B'));
    AddTestAlbum(latin + QLatin1Char('1'));
    AddTestAlbum(latin + QLatin1Char('2'));
    SelectAllAlbums();
    Naming().folderMode = FOLDER_MODE_NONE;

    Naming().flags = FLAG_NAMES_FILE;
    DownloadAndWait();
    EXPECT_EQ(engine->job.Report().Counts().saved, 4);
    const QByteArray names = Utf16File({QStringLiteral("p0"), QStringLiteral("p1")});
    EXPECT_EQ(ReadFile(Root() + latin.left(251) + QStringLiteral(".txt")), names);
    EXPECT_EQ(ReadFile(Root() + latin.left(247) + QStringLiteral(" (1).txt")), names);

    Naming().flags = FLAG_LIST_ONLY;
    DownloadAndWait();
    for (int a = 0; a < 2; ++a) {
        const QString file = a == 0 ? latin.left(251) + QStringLiteral(".lst") : latin.left(247) + QStringLiteral(" (1).lst");
        EXPECT_EQ(ReadFile(Root() + file), Utf16File({PicUrl(PicturePath(a, 0)), PicUrl(PicturePath(a, 1))})) << a;
    }
}

// A folder's record as a killed run leaves it, written line by line: the first picture saved
// and recorded, the second renamed into place with only its pending line, the third pending
// with no file (killed during its transfer), the fourth pending over a file that is older than
// its line (another picture's, from before).
TEST_F(SharedFolderTest, APictureRenamedIntoPlaceBeforeItsLineIsNotFetchedAgain) {
    StartService();
    ServeAlbums(1, 4);
    AddTestAlbum(QStringLiteral("中断"));
    SelectAllAlbums();
    Naming().fileMode = FILE_MODE_DESCRIPTION;
    const QString folder = Root() + QStringLiteral("中断/");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto pendingLine = [this](int k, qint64 stamp) {
        return QStringLiteral("#pending\t%1\tp%2.jpg\t%3\n")
            .arg(stamp)
            .arg(k)
            .arg(PicUrl(PicturePath(0, k)))
            .toUtf8();
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("p3.jpg"), "an older file"));
    QFile old(folder + QStringLiteral("p3.jpg"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::fromMSecsSinceEpoch(now - 3600 * 1000),
                                QFileDevice::FileModificationTime));
    old.close();
    QByteArray record = "# corvane saved pictures 1: name<TAB>address\n" + pendingLine(0, now) + "p0.jpg\t" +
                        PicUrl(PicturePath(0, 0)).toUtf8() + "\n" + pendingLine(1, now) +
                        pendingLine(2, now) + pendingLine(3, now);
    ASSERT_TRUE(WriteFile(folder + SavedRecord::FileName(), record));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("p0.jpg"), Body(0, 0)));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("p1.jpg"), Body(0, 1)));
    // A rewrite of the record that the kill cut short.
    ASSERT_TRUE(WriteFile(folder + SavedRecord::FileName() + QStringLiteral(".a1B2c3"), "# corvane saved"));

    DownloadAndWait();

    std::set<QString> asked;
    for (const SampleRequest& r : service->Requests())
        if (r.host == kPicHost) asked.insert(r.pathAndQuery);
    EXPECT_EQ(asked, (std::set<QString>{PicturePath(0, 2), PicturePath(0, 3)}));
    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.present, 2);
    EXPECT_EQ(counts.saved, 2);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ReadFile(folder + QStringLiteral("p%1.jpg").arg(k)), Body(0, k)) << k;
    // The record says it all without pending lines, and the cut rewrite is gone.
    const QByteArray after = ReadFile(folder + SavedRecord::FileName());
    EXPECT_FALSE(after.contains("#pending")) << after.toStdString();
    EXPECT_EQ(
        QDir(folder).entryList({SavedRecord::FileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
        QStringList());
    ExpectEveryPictureOnDisk(1, 4);
    ExpectNextRunFindsAll(4);
}

} // namespace
