// Long descriptions and album names make names the disk takes: cut by bytes, extension and
// duplicate suffix kept, the record and album.json holding the names used. A write error of one
// name fails that picture alone; the run goes on.

#include "DownloadFixture.h"
#include "download/AlbumMetadata.h"
#include "download/DownProc.h"
#include "download/FileNames.h"
#include "download/ItemAccounting.h"
#include "download/SavedRecord.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

int Bytes(const QString& s) {
    return int(QFile::encodeName(s).size());
}

// n Chinese characters, each 3 bytes in UTF-8, that differ along the text.
QString ChineseText(int n, int seed = 0) {
    QString out;
    for (int i = 0; i < n; ++i)
        out += QChar(0x4E00 + (i * 7 + seed) % 2000);
    return out;
}

class LongNamesTest : public DownloadFixture {
protected:
    struct Picture {
        QString path;
        QString description;
        QByteArray body;
    };
    void InstallLister(const std::vector<Picture>& pictures) {
        table.Set(kTestSite, kAnyVariant, {}, [this, pictures](SiteContext& d, int) {
            for (const Picture& p : pictures)
                d.AddPhoto({PicUrl(p.path), p.description, QString()});
        });
    }
    // The only folder below the save path.
    QString AlbumFolder() const {
        const QStringList dirs = QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return dirs.size() == 1 ? Root() + dirs.first() + QLatin1Char('/') : QString();
    }
};

TEST_F(LongNamesTest, LongDescriptionsAndAlbumNameAreCutToFitAndTheRecordAgrees) {
    StartService();
    const QString longAlbum = ChineseText(150, 1);
    const QString d = ChineseText(120);
    // Differs from d only after the part a name can keep.
    const QString e = d.left(100) + ChineseText(20, 5);
    const std::vector<Picture> pictures{
        {QStringLiteral("/l/0.jpg"), d, PictureBytes(1000, 'a')},
        {QStringLiteral("/l/1.jpg"), d, PictureBytes(1100, 'b')},
        {QStringLiteral("/l/2.jpg"), d, PictureBytes(1200, 'c')},
        {QStringLiteral("/l/3.jpg"), e, PictureBytes(1300, 'd')},
        {QStringLiteral("/l/4.jpg"), QStringLiteral("短"), PictureBytes(1400, 'e')},
    };
    for (const Picture& p : pictures)
        ServePicture(p.path, p.body);
    InstallLister(pictures);
    AddTestAlbum(longAlbum);
    SelectAllAlbums();
    Naming().fileMode = FILE_MODE_DESCRIPTION;
    dlg->extra.writeMetadata = true;

    DownloadAndWait();

    // The folder: as many whole characters of the album name as 255 bytes hold.
    const QString folder = AlbumFolder();
    ASSERT_FALSE(folder.isEmpty()) << FilesBelow(Root()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QDir(folder).dirName(), longAlbum.left(85));

    // 255 bytes less the temporary suffix: 74 characters before ".jpg", 73 before " (n).jpg".
    const int limit = 255 - kTemporaryNameReserve;
    const QStringList expected{d.left(74) + QStringLiteral(".jpg"), d.left(73) + QStringLiteral(" (1).jpg"),
                               d.left(73) + QStringLiteral(" (2).jpg"),
                               d.left(73) + QStringLiteral(" (3).jpg"), QStringLiteral("短.jpg")};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(Bytes(expected[k]), limit);
        EXPECT_EQ(ReadFile(folder + expected[k]), pictures[size_t(k)].body);
    }
    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 5);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_TRUE(counts.stopMessage.isEmpty());

    // The record and album.json name the files as they are on disk; nothing else is left.
    SavedRecord record;
    record.Load(folder);
    EXPECT_EQ(record.Count(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(record.NameOf(PicUrl(pictures[size_t(k)].path)), expected[k]) << k;
    QFile json(folder + AlbumMetadataFileName());
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    QStringList described;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("pictures")).toArray())
        described << v.toObject().value(QStringLiteral("file")).toString();
    QStringList sorted = expected;
    sorted.sort();
    described.sort();
    EXPECT_EQ(described, sorted);
    QStringList onDisk = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    onDisk.removeAll(SavedRecord::FileName());
    onDisk.removeAll(AlbumMetadataFileName());
    onDisk.sort();
    EXPECT_EQ(onDisk, sorted);

    // The next run finds every picture under the name it was given: nothing is fetched again.
    service->ClearRequests();
    DownloadAndWait();
    EXPECT_EQ(PictureRequests(), 0);
    EXPECT_EQ(engine->job.Report().Counts().present, 5);
}

TEST_F(LongNamesTest, ANameTheFolderRefusesFailsThatPictureAloneAndTheRunGoesOn) {
    StartService();
    const std::vector<Picture> pictures{
        {QStringLiteral("/n/0.jpg"), QStringLiteral("p0"), PictureBytes(1000, 'a')},
        {QStringLiteral("/n/1.jpg"), QStringLiteral("p1"), PictureBytes(1100, 'b')},
        {QStringLiteral("/n/2.jpg"), QStringLiteral("p2"), PictureBytes(1200, 'c')},
    };
    for (const Picture& p : pictures)
        ServePicture(p.path, p.body);
    InstallLister(pictures);
    AddTestAlbum(QStringLiteral("相册"));
    SelectAllAlbums();
    Naming().fileMode = FILE_MODE_DESCRIPTION;
    Params().threadCount = 1;
    // A folder stands where the second picture goes.
    ASSERT_TRUE(QDir(Root()).mkpath(QStringLiteral("相册/p1.jpg")));

    DownloadAndWait();

    const QString folder = Root() + QStringLiteral("相册/");
    EXPECT_EQ(ReadFile(folder + QStringLiteral("p0.jpg")), pictures[0].body);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("p2.jpg")), pictures[2].body);
    const RunCounts counts = engine->job.Report().Counts();
    EXPECT_EQ(counts.saved, 2);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.notTried, 0);
    EXPECT_TRUE(counts.stopMessage.isEmpty()) << counts.stopMessage.toStdString();
    ASSERT_EQ(counts.failures.size(), 1);
    EXPECT_EQ(counts.failures[0].url, PicUrl(QStringLiteral("/n/1.jpg")));
    EXPECT_TRUE(counts.failures[0].reason.startsWith(QStringLiteral("write error: ")))
        << counts.failures[0].reason.toStdString();
    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

TEST_F(LongNamesTest, ANameTooLongForTheDiskFailsThatPictureAloneInThePool) {
    // A name the job was handed whole (a failure list of an earlier version): the disk refuses
    // it with "File name too long", which says nothing about the next picture.
    StartService();
    DownloadJob& job = engine->job;
    job.ClearItems();
    job.baseFolder = Root();
    job.Run().threadCount = 1;
    const QStringList names{QStringLiteral("a.jpg"), QString(300, QLatin1Char('x')) + QStringLiteral(".jpg"),
                            QStringLiteral("c.jpg")};
    for (int i = 0; i < names.size(); ++i) {
        ServePicture(QStringLiteral("/t/%1.jpg").arg(i), PictureBytes(900 + i, char('a' + i)));
        job.items.append({PicUrl(QStringLiteral("/t/%1.jpg").arg(i)), names[i], QString(), QString()});
    }
    job.Report().Reset();
    BeginAlbumAccounting(job, QStringLiteral("album"));

    RunWorkerPool(engine);
    EndAlbumAccounting(job);

    EXPECT_EQ(ReadFile(Root() + QStringLiteral("a.jpg")), PictureBytes(900, 'a'));
    EXPECT_EQ(ReadFile(Root() + QStringLiteral("c.jpg")), PictureBytes(902, 'c'));
    const RunCounts counts = job.Report().Counts();
    EXPECT_EQ(counts.saved, 2);
    ASSERT_EQ(counts.failures.size(), 1);
    EXPECT_EQ(counts.failures[0].url, PicUrl(QStringLiteral("/t/1.jpg")));
    EXPECT_EQ(counts.failures[0].reason, QStringLiteral("write error: File name too long"));
    EXPECT_TRUE(counts.stopMessage.isEmpty());
    // A name the disk refuses fails that picture alone: the run goes on.
    EXPECT_FALSE(engine->stop.Requested());
}

} // namespace
