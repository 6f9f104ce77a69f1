// album.json beside the pictures: what it holds after a download, how a later run adds to it,
// and the merge and parse rules on their own.

#include "download/AlbumMetadata.h"
#include "DownloadFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

namespace {

// Checks album.json at two levels. First the JSON conversion and the merge run on records built in
// memory by Picture and Album. Then AlbumMetadataRun downloads from the sample service and
// compares the written file with the pictures on disk. A run needs the service started, pictures
// served, a lister installed and an album added and selected before DownloadAndWait. Calling
// DownloadAndWait again on the same folder shows how a later run builds on the earlier file.
PictureMetadata Picture(const char* file, const char* url, qint64 size,
                        const char* when = "2026-01-02T03:04:05Z") {
    PictureMetadata p;
    p.file = QString::fromUtf8(file);
    p.url = QString::fromUtf8(url);
    p.description = QStringLiteral("说明 ") + p.file;
    p.size = size;
    p.saved = QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate);
    return p;
}

// The count is fixed at 4 whatever the number of pictures, so a writer that stored the list's
// length instead would be noticed. The key is the field the merge rows vary, as it decides whether
// two records belong to the same album.
AlbumMetadata Album(const char* key, QList<PictureMetadata> pictures) {
    AlbumMetadata m;
    m.service = QStringLiteral("网易相册");
    m.site = 2;
    m.owner = QStringLiteral("corvane_demo");
    m.album = QStringLiteral("西湖");
    m.key = QString::fromUtf8(key);
    m.count = 4;
    m.pictures = std::move(pictures);
    return m;
}

// Keeps the order of the record, so comparing the result checks the sorting as well as the
// content.
QStringList FilesOf(const AlbumMetadata& m) {
    QStringList out;
    for (const PictureMetadata& p : m.pictures)
        out << p.file;
    return out;
}

TEST(AlbumMetadataJson, ReadsBackWhatItWrites) {
    const AlbumMetadata m =
        Album("101", {Picture("a.jpg", "http://h/a.jpg", 10), Picture("b.jpg", "http://h/b", 20)});
    AlbumMetadata back;
    ASSERT_TRUE(AlbumMetadataFromJson(AlbumMetadataToJson(m), back));
    EXPECT_EQ(back, m);

    // The count the service did not give is null, and reads back as unknown.
    AlbumMetadata unknown = m;
    // -1 is the in-memory form of an unknown count; the JSON form is null.
    unknown.count = -1;
    const QJsonObject o = QJsonDocument::fromJson(AlbumMetadataToJson(unknown)).object();
    EXPECT_TRUE(o.value(QStringLiteral("count")).isNull());
    EXPECT_EQ(o.value(QStringLiteral("pictures"))
                  .toArray()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("saved"))
                  .toString(),
              QStringLiteral("2026-01-02T03:04:05Z"));
    // back still holds count 4 from the first round, so reading null has to overwrite it rather
    // than leave the field untouched.
    ASSERT_TRUE(AlbumMetadataFromJson(AlbumMetadataToJson(unknown), back));
    EXPECT_EQ(back.count, -1);
}

TEST(AlbumMetadataJson, RefusesWhatIsNotAnAlbumFile) {
    // Filled beforehand so that a reader which clears or half fills its output before refusing the
    // text is caught.
    AlbumMetadata out = Album("keep", {});
    // In turn: empty, no JSON at all, an array at the top, an object without pictures, and
    // pictures that are not an array.
    for (const char* text : {"", "not json", "[1,2]", "{\"album\":\"x\"}", "{\"pictures\":3}"})
        EXPECT_FALSE(AlbumMetadataFromJson(QByteArray(text), out)) << text;
    EXPECT_EQ(out.key, QStringLiteral("keep")) << "a refused text leaves the output alone";
}

struct MergeCase {
    // Also becomes part of the test name, where GoogleTest accepts no spaces or punctuation.
    const char* label;
    AlbumMetadata earlier;
    AlbumMetadata now;
    QStringList files;               // the merged pictures, in order
    // Files left out are not checked for size; an empty map checks names and order only.
    std::map<QString, qint64> sizes; // what some of them must say
};

class AlbumMetadataMerge : public ::testing::TestWithParam<MergeCase> {};

// The rows fix the merge rules. The same file and address with sizes 10 and then 11 ends as one
// entry of 11. An address that was a.jpg and is now a.png leaves a.png alone. A record with key
// 999 adds nothing to album 101. The result is ordered by file name, so z.jpg, y.jpg comes out as
// y.jpg, z.jpg.
TEST_P(AlbumMetadataMerge, KeepsEarlierPicturesAndTakesTheNewOnes) {
    const MergeCase& c = GetParam();
    const AlbumMetadata merged = MergeAlbumMetadata(c.earlier, c.now);
    EXPECT_EQ(FilesOf(merged), c.files) << c.label;
    for (const PictureMetadata& p : merged.pictures)
        if (c.sizes.count(p.file)) {
            // at() throws for a file that is not in the map, which is why count() is asked first.
            EXPECT_EQ(p.size, c.sizes.at(p.file)) << c.label << " " << p.file.toStdString();
        }
    // The album's own fields are always the latest listing's.
    EXPECT_EQ(merged.key, c.now.key);
    EXPECT_EQ(merged.count, c.now.count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlbumMetadataMerge,
    ::testing::Values(MergeCase{"LaterRunAddsPictures",
                                Album("101", {Picture("b.jpg", "http://h/b", 20),
                                              Picture("a.jpg", "http://h/a", 10)}),
                                Album("101", {Picture("c.jpg", "http://h/c", 30)}),
                                {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")},
                                {{QStringLiteral("a.jpg"), 10}}},
                      MergeCase{"SameFileTakesTheNewEntry",
                                Album("101", {Picture("a.jpg", "http://h/a", 10)}),
                                Album("101", {Picture("a.jpg", "http://h/a", 11)}),
                                {QStringLiteral("a.jpg")},
                                {{QStringLiteral("a.jpg"), 11}}},
                      MergeCase{"RenamedPictureIsTheSamePicture",
                                Album("101", {Picture("a.jpg", "http://h/a", 10)}),
                                Album("101", {Picture("a.png", "http://h/a", 10)}),
                                {QStringLiteral("a.png")},
                                {}},
                      MergeCase{"AnotherAlbumInTheSameFolderContributesNothing",
                                Album("999", {Picture("x.jpg", "http://h/x", 10)}),
                                Album("101", {Picture("a.jpg", "http://h/a", 1)}),
                                {QStringLiteral("a.jpg")},
                                {}},
                      MergeCase{"NothingEarlier",
                                AlbumMetadata(),
                                Album("101", {Picture("z.jpg", "u", 1), Picture("y.jpg", "v", 2)}),
                                {QStringLiteral("y.jpg"), QStringLiteral("z.jpg")},
                                {}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.label); });

// --- through a download ---

class AlbumMetadataRun : public DownloadFixture {
protected:
    // The album's pictures: /m/<k>.jpg, k < count, described with characters no file name keeps.
    void InstallLister(int count) {
        table.Set(kTestSite, kAnyVariant, {}, [count, this](SiteContext& d, int) {
            for (int k = 0; k < count; ++k)
                d.AddPhoto({PicUrl(QStringLiteral("/m/%1.jpg").arg(k)), Description(k), QString()});
        });
    }
    static QString Description(int k) { return QStringLiteral("湖/光:%1?").arg(k); }
    void ServePictures(int count) {
        for (int k = 0; k < count; ++k)
            ServePicture(QStringLiteral("/m/%1.jpg").arg(k), PictureBytes(1000 + 100 * k, char('a' + k)));
    }
    int AddListedAlbum() {
        ST_PERLISTRECORD r;
        r.strName = QStringLiteral("西湖");
        r.strKey = QStringLiteral("album-101");
        r.nCount = 5;
        return AddAlbum(engine, r) - 1;
    }
    QString Folder() const { return Root() + QStringLiteral("西湖/"); }
    QJsonObject ReadAlbumJson() const {
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(ReadFile(Folder() + QStringLiteral("album.json")), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return doc.object();
    }
    // album.json against the folder: every picture file, and nothing else, with its size.
    void ExpectMatchesTheFolder(const QJsonObject& o) {
        QStringList described;
        for (const QJsonValue& v : o.value(QStringLiteral("pictures")).toArray()) {
            const QJsonObject p = v.toObject();
            const QString file = p.value(QStringLiteral("file")).toString();
            described << file;
            EXPECT_EQ(qint64(p.value(QStringLiteral("size")).toDouble()), QFileInfo(Folder() + file).size())
                << file.toStdString();
        }
        QStringList onDisk = QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        onDisk.removeAll(QStringLiteral("album.json"));
        onDisk.removeAll(QStringLiteral(".corvane-saved.tsv"));
        EXPECT_EQ(described, onDisk);
    }
};

TEST_F(AlbumMetadataRun, ADownloadWritesAlbumJsonThatMatchesTheFilesAndALaterRunAddsToIt) {
    StartService();
    // Five are served although the first lister names four; the fifth waits for the second run.
    ServePictures(5);
    // The third picture is missing at first: it is not described.
    SampleBehaviour gone;
    gone.status = 404;
    service->SetBehaviour(kPicHost, QStringLiteral("/m/2.jpg"), gone);
    InstallLister(4);
    AddListedAlbum();
    SelectAllAlbums();
    // With two workers the pictures may finish in either order, but the entries must still come
    // out sorted.
    Params().threadCount = 2;
    Params().timeoutSeconds = 10;
    dlg->extra.writeMetadata = true;
    // Two seconds of slack, since the saved times are written in whole seconds and can lie
    // slightly before the real start.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);

    DownloadAndWait();

    QJsonObject o = ReadAlbumJson();
    EXPECT_EQ(o.value(QStringLiteral("service")).toString(), SiteDisplayNames().value(kTestSite));
    EXPECT_EQ(o.value(QStringLiteral("site")).toInt(), kTestSite);
    EXPECT_EQ(o.value(QStringLiteral("album")).toString(), QStringLiteral("西湖"));
    EXPECT_EQ(o.value(QStringLiteral("key")).toString(), QStringLiteral("album-101"));
    EXPECT_EQ(o.value(QStringLiteral("count")).toInt(), 5);
    QJsonArray pictures = o.value(QStringLiteral("pictures")).toArray();
    ASSERT_EQ(pictures.size(), 3);
    // Picture 2 answers 404 in this run, so the entries belong to 0, 1 and 3.
    const int expectedFirst[] = {0, 1, 3};
    std::map<QString, QString> savedTimes;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject p = pictures.at(i).toObject();
        const int k = expectedFirst[i];
        EXPECT_EQ(p.value(QStringLiteral("url")).toString(), PicUrl(QStringLiteral("/m/%1.jpg").arg(k)));
        EXPECT_EQ(p.value(QStringLiteral("description")).toString(), Description(k))
            << "as handed over, uncleaned";
        EXPECT_EQ(ReadFile(Folder() + p.value(QStringLiteral("file")).toString()),
                  PictureBytes(1000 + 100 * k, char('a' + k)));
        const QDateTime saved =
            QDateTime::fromString(p.value(QStringLiteral("saved")).toString(), Qt::ISODate);
        EXPECT_TRUE(saved >= before && saved <= QDateTime::currentDateTimeUtc().addSecs(2))
            << p.value(QStringLiteral("saved")).toString().toStdString();
        // Remembered by file name, to be held against the entries after the second run.
        savedTimes[p.value(QStringLiteral("file")).toString()] = p.value(QStringLiteral("saved")).toString();
    }
    ExpectMatchesTheFolder(o);
    // Written by temporary file and rename: nothing else is left in the folder.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).size(), 5);

    // The service is well again and the album has grown: the later run fetches the missing and
    // the new pictures, and album.json keeps the earlier entries as they were.
    service->ClearBehaviours();
    // Without this the requests of the first run would be counted below as well.
    service->ClearRequests();
    InstallLister(5);
    DownloadAndWait();
    // Only picture 2, which failed before, and picture 4, which is new; the other three are
    // already on disk and must not be fetched again.
    EXPECT_EQ(PictureRequests(), 2);
    o = ReadAlbumJson();
    pictures = o.value(QStringLiteral("pictures")).toArray();
    ASSERT_EQ(pictures.size(), 5);
    for (const QJsonValue& v : pictures) {
        const QJsonObject p = v.toObject();
        const QString file = p.value(QStringLiteral("file")).toString();
        // The two pictures fetched just now have no earlier time to compare with.
        if (savedTimes.count(file)) {
            EXPECT_EQ(p.value(QStringLiteral("saved")).toString(), savedTimes[file]) << file.toStdString();
        }
    }
    ExpectMatchesTheFolder(o);
}

TEST_F(AlbumMetadataRun, NoAlbumJsonWhenSwitchedOffAndTheRunsSwitchTurnsItOn) {
    StartService();
    ServePictures(2);
    InstallLister(2);
    AddListedAlbum();
    SelectAllAlbums();
    Params().timeoutSeconds = 10;

    DownloadAndWait();
    ASSERT_EQ(QDir(Folder()).entryList(QDir::Files).size(), 2) << "the two pictures";
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("album.json")));

    // The command line's --write-metadata: this run only, the setting stays off.
    dlg->metadataOverride = true;
    DownloadAndWait();
    // The override must act for the run without being copied into the stored setting.
    EXPECT_FALSE(dlg->extra.writeMetadata);
    const QJsonObject o = ReadAlbumJson();
    EXPECT_EQ(o.value(QStringLiteral("pictures")).toArray().size(), 2)
        << "pictures already there are described too";
    ExpectMatchesTheFolder(o);
}

} // namespace
