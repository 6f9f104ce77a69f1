// How AddPhoto names the files of an album and builds its folder.

#include "DownloadFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

namespace {

// Checks how AddPhoto turns an address and a description into file names, an album folder and a
// names file, and how MakeFolderPath builds nested folders. Table rows feed one parameterised
// test: each row sets the naming options, hands its pictures to AddPhoto and compares the job's
// lists and folder with the expected ones. The single tests below cover what a table cannot hold:
// time stamps, the names file, hundreds of duplicates and folder errors. They all work on
// dlg->job, which has to be emptied and given Root() as its base folder before the first AddPhoto
// of a round.
struct Picture {
    const char* url;
    const char* description;
};

// One row: the naming options, the album, the pictures in the order they are handed over, and the
// expected result.
struct NamingCase {
    const char* label;
    uint8_t fileMode;
    const char* filePrefix;
    const char* fileSuffix;
    // With equally many parts between the bars the lists work pairwise: "a|b" to "1|2" turns "cab"
    // into "c12". With unequal counts the whole from text, bar included, is one search string:
    // "a|b" to "1" turns "xa|bya" into "x1ya".
    const char* replaceFrom;
    const char* replaceTo;
    uint8_t folderMode;
    const char* folderPrefix;
    // Counts from 0, whereas "?2" in a folder prefix counts from 1: index 2 with "?2_" gives
    // "3_album2/".
    int albumIndex;
    std::vector<Picture> pictures;
    const char* folder; // album folder below the save path ("" = the save path itself)
    // One entry per item added, not per picture: the row with two blank addresses has three
    // pictures and one path.
    std::vector<const char*> paths;
};

// GoogleTest finds this overload through the namespace of NamingCase and prints the label for a
// failing row instead of the raw bytes.
void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << c.label;
}

// clang-format off
const NamingCase kNamingCases[] = {
    {"serial mode with prefix and album placeholder", FILE_MODE_SERIAL, "IMG_", "_?3", "", "", FOLDER_MODE_ALBUM,
     "", 1, {{"http://h/p/1.jpg", "first"}, {"http://h/p/2.jpg", "second"}}, "album1/", {"IMG_1_2.jpg", "IMG_2_2.jpg"}},
    {"alike descriptions get numbered duplicates", FILE_MODE_DESCRIPTION, "", "", "", "", FOLDER_MODE_ALBUM, "", 0,
     {{"http://h/1", "x"}, {"http://h/2", "x"}, {"http://h/3", "x"}}, "album0/", {"x.jpg", "x (1).jpg", "x (2).jpg"}},
    {"address mode takes the last part, else the serial", FILE_MODE_ADDRESS, "", "", "", "", FOLDER_MODE_ALBUM, "",
     0, {{"http://h/p/a.png", "d"}, {"nopath", "d"}}, "album0/", {"a.png.jpg", "2.jpg"}},
    {"replace lists of equal length replace pairwise", FILE_MODE_DESCRIPTION, "", "", "a|b", "1|2",
     FOLDER_MODE_ALBUM, "", 0, {{"http://h/1", "cab"}}, "album0/", {"c12.jpg"}},
    {"a shorter replace-to list replaces the whole from text", FILE_MODE_DESCRIPTION, "", "", "a|b", "1",
     FOLDER_MODE_ALBUM, "", 0, {{"http://h/1", "xa|bya"}}, "album0/", {"x1ya.jpg"}},
    {"folder mode none puts pictures into the save path", FILE_MODE_DESCRIPTION, "", "", "", "", FOLDER_MODE_NONE,
     "", 2, {{"http://h/1", "p"}}, "", {"p.jpg"}},
    {"?2 in the folder prefix is the album's list position", FILE_MODE_DESCRIPTION, "", "", "", "",
     FOLDER_MODE_ALBUM, "?2_", 2, {{"http://h/1", "p"}}, "3_album2/", {"p.jpg"}},
    {"every placeholder", FILE_MODE_SERIAL, "?1-?4-?5-?6-?7-?8-", "", "", "", FOLDER_MODE_NONE, "", 1,
     {{"http://h/1", "d"}}, "", {"album1-4000000000-9-2-3-owner-1.jpg"}},
    {"descriptions shaped like paths are names like any other", FILE_MODE_DESCRIPTION, "", "", "", "",
     FOLDER_MODE_ALBUM, "", 0,
     {{"http://h/1", "/etc/x"}, {"http://h/2", "..\\..\\x"}, {"http://h/3", "C:\\x"}, {"http://h/4", "../../x"}},
     "album0/", {"etcx.jpg", "x.jpg", "Cx.jpg", "x (1).jpg"}},
    {"an empty address adds no item", FILE_MODE_SERIAL, "", "", "", "", FOLDER_MODE_ALBUM, "", 0,
     {{"", "a"}, {"  ", "b"}, {"http://h/c", "c"}}, "album0/", {"1.jpg"}},
};
// clang-format on

class AddPhotoNaming : public DownloadFixture, public ::testing::WithParamInterface<NamingCase> {};

} // namespace

TEST_P(AddPhotoNaming, NamesFilesAndFolder) {
    const NamingCase& c = GetParam();
    for (int i = 0; i < 3; ++i) {
        ST_PERLISTRECORD r;
        r.strName = QStringLiteral("album%1").arg(i);
        r.nScore = 4000000000u;
        r.nNumber = 9;
        AddAlbum(engine, r);
    }
    dlg->albums.nSelected = 2;
    engine->memo.userFolder = QStringLiteral("owner/");
    NamingRecord& n = Naming();
    n.fileMode = c.fileMode;
    n.folderMode = c.folderMode;
    SetNamingText(n.filePrefix, QString::fromUtf8(c.filePrefix));
    SetNamingText(n.fileSuffix, QString::fromUtf8(c.fileSuffix));
    SetNamingText(n.replaceFrom, QString::fromUtf8(c.replaceFrom));
    SetNamingText(n.replaceTo, QString::fromUtf8(c.replaceTo));
    SetNamingText(n.folderPrefix, QString::fromUtf8(c.folderPrefix));

    engine->job.ClearItems();
    engine->job.baseFolder = Root();
    for (const Picture& p : c.pictures)
        AddPhoto(engine, QString::fromUtf8(p.url), QString::fromUtf8(p.description), QString(),
                 c.albumIndex);

    QStringList expected;
    for (const char* p : c.paths)
        expected << QString::fromUtf8(p);
    EXPECT_EQ(engine->job.Paths(), expected);
    EXPECT_EQ(engine->job.Urls().size(), expected.size());
    EXPECT_EQ(engine->job.Headers().size(), expected.size());
    const QString folder = Root() + QString::fromUtf8(c.folder);
    EXPECT_EQ(engine->job.baseFolder, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Whatever the description said, every target is a file directly in the album folder.
    for (const QString& p : engine->job.Paths())
        EXPECT_EQ(QFileInfo(engine->job.baseFolder + p).absolutePath() + QLatin1Char('/'), folder)
            << p.toStdString();
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QStringLiteral("已获取到%1张图片信息").arg(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, AddPhotoNaming, ::testing::ValuesIn(kNamingCases));

using AddPhotoTest = DownloadFixture;

TEST_F(AddPhotoTest, EmptyDescriptionsWithinOneSecondGetDuplicateTimeStamps) {
    const int album = AddTestAlbum(QStringLiteral("a"));
    // Two calls may straddle a second boundary; then the names differ legitimately: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        engine->job.ClearItems();
        engine->job.baseFolder = Root();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        AddPhoto(engine, QStringLiteral("http://h/1"), QString(), QString(), album);
        AddPhoto(engine, QStringLiteral("http://h/2"), QStringLiteral("   "), QString(), album);
        if (QDateTime::currentSecsSinceEpoch() != before) continue;
        ASSERT_EQ(engine->job.Paths().size(), 2);
        const QRegularExpression stamp(QStringLiteral("^(\\d{14})\\.jpg$"));
        const QRegularExpressionMatch m = stamp.match(engine->job.Paths()[0]);
        ASSERT_TRUE(m.hasMatch()) << engine->job.Paths()[0].toStdString();
        EXPECT_EQ(engine->job.Paths()[1], m.captured(1) + QStringLiteral(" (1).jpg"));
        return;
    }
    FAIL() << "the clock never stayed within one second";
}

TEST_F(AddPhotoTest, NamesFileStartsAfreshWithTheFirstPictureAndKeepsOneLinePerPicture) {
    const int album = AddTestAlbum(QStringLiteral("相册"));
    Naming().flags = FLAG_NAMES_FILE;
    const QString file = Root() + QStringLiteral("相册/相册.txt");

    engine->job.ClearItems();
    engine->job.baseFolder = Root();
    AddPhoto(engine, QStringLiteral("http://h/1"), QStringLiteral("第一"), QString(), album);
    AddPhoto(engine, QStringLiteral("http://h/2"), QStringLiteral("two\r\nlines"), QString(), album);
    AddPhoto(engine, QStringLiteral("http://h/3"), QStringLiteral("第三"), QString(), album);
    EXPECT_EQ(ReadFile(file),
              Utf16File({QStringLiteral("第一"), QStringLiteral("two lines"), QStringLiteral("第三")}));

    // The same album downloaded again replaces the old file.
    engine->job.ClearItems();
    engine->job.baseFolder = Root();
    AddPhoto(engine, QStringLiteral("http://h/9"), QStringLiteral("新"), QString(), album);
    EXPECT_EQ(ReadFile(file), Utf16File({QStringLiteral("新")}));
}

TEST_F(AddPhotoTest, ManyAlikeDescriptionsStayDistinct) {
    const int album = AddTestAlbum(QStringLiteral("a"));
    engine->job.ClearItems();
    engine->job.baseFolder = Root();
    AddPhoto(engine, QStringLiteral("http://h/0"), QStringLiteral("x (2)"), QString(), album);
    for (int i = 1; i <= 400; ++i)
        AddPhoto(engine, QStringLiteral("http://h/%1").arg(i), QStringLiteral("x"), QString(), album);
    const QStringList& paths = engine->job.Paths();
    ASSERT_EQ(paths.size(), 401);
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), 401);
    // "x (2).jpg" was taken by a description of its own: the duplicates skip it.
    EXPECT_EQ(paths[1], QStringLiteral("x.jpg"));
    EXPECT_EQ(paths[2], QStringLiteral("x (1).jpg"));
    EXPECT_EQ(paths[3], QStringLiteral("x (3).jpg"));
    EXPECT_EQ(paths[400], QStringLiteral("x (400).jpg"));
}

TEST_F(AddPhotoTest, MakeFolderPathCreatesEveryLevelOrNamesTheOneThatFails) {
    EXPECT_TRUE(MakeFolderPath(engine, QStringLiteral("  %1a/b/c  ").arg(Root())));
    EXPECT_TRUE(QFileInfo(Root() + QStringLiteral("a/b/c")).isDir());
    EXPECT_TRUE(view.MessageTexts().isEmpty());

    ASSERT_TRUE(WriteFile(Root() + QStringLiteral("plain"), "x"));
    EXPECT_FALSE(MakeFolderPath(engine, Root() + QStringLiteral("plain/sub/")));
    EXPECT_EQ(view.MessageTexts(), QStringList{Root() + QStringLiteral("plain")});
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("plain/sub")));
}
