// The download-manager list, file times in list order and picture types from signatures.

#include "download/OutputLists.h"
#include "DownloadFixture.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace {

// Checks what is done to pictures after a download: naming them by their leading bytes, writing
// the address list, and dating files in list order. The signature table drives one parameterized
// test, which writes each head to a temporary file and compares the path handed back. The
// remaining tests fill the job's parallel lists by hand, put matching files below the save path,
// call one function and then read the disk again. No download runs, so an item without a file
// stands for one that failed.
struct SignatureCase {
    const char* label;
    QByteArray head;
    const char* file;
    const char* typed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SignatureCase; failures then show the label instead of a byte dump.
void PrintTo(const SignatureCase& c, std::ostream* os) {
    *os << c.label;
}

// Heads with zero bytes need the explicit length, or QByteArray would stop at the first zero. The
// tga and cur heads agree in their first four bytes and differ only in the fifth, 0 against 1, so
// a shorter comparison could not tell them apart.
const SignatureCase kSignatures[] = {
    {"jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4), "a.png", "a.jpg"},
    {"png", QByteArray("\x89PNG\r\n", 6), "a.jpg", "a.png"},
    {"gif", QByteArray("GIF89a"), "a.jpg", "a.gif"},
    {"bmp", QByteArray("BM\x10\x00\x00\x00", 6), "a.jpg", "a.bmp"},
    {"tga", QByteArray("\x00\x00\x02\x00\x00\x00", 6), "a.jpg", "a.tga"},
    {"ico", QByteArray("\x00\x00\x01\x00\x01\x00", 6), "a.jpg", "a.ico"},
    {"cur", QByteArray("\x00\x00\x02\x00\x01\x00", 6), "a.jpg", "a.cur"},
    {"tiff little-endian", QByteArray("II*\x00", 4), "a.jpg", "a.tiff"},
    {"tiff big-endian", QByteArray("MM\x00*", 4), "a.jpg", "a.tiff"},
    {"text keeps its extension", QByteArray("hello world"), "notes.txt", "notes.txt"},
    {"a short file keeps its extension", QByteArray("\x00\x00", 2), "a.jpg", "a.jpg"},
    {"only the file name's dot counts", QByteArray("BM", 2), "noext", "noext.bmp"},
};

class Signatures : public ::testing::TestWithParam<SignatureCase> {};

// Gives -1 when stat fails, so a missing file can't pass for one dated at the epoch.
int64_t ModificationSeconds(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}
int64_t AccessSeconds(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int64_t(st.st_atime) : -1;
}

} // namespace

TEST_P(Signatures, DetectPictureTypeGivesTheSignaturesExtension) {
    const SignatureCase& c = GetParam();
    QTemporaryDir tmp;
    // The folder name has a dot on purpose: for "noext", a search for the last dot of the whole
    // path would cut inside "x.y" instead of appending ".bmp".
    const QString dir = tmp.path() + QStringLiteral("/x.y/");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(WriteFile(dir + QString::fromUtf8(c.file), c.head));
    QString typed;
    ASSERT_TRUE(DetectPictureType(dir + QString::fromUtf8(c.file), &typed));
    EXPECT_EQ(typed, dir + QString::fromUtf8(c.typed));
}

// Cases are numbered by their place in the table, so inserting a row in the middle shifts the test
// names after it.
INSTANTIATE_TEST_SUITE_P(Cases, Signatures, ::testing::ValuesIn(kSignatures));

// False means the file can't be read; an unknown signature still gives true, with the path
// unchanged, as the text case shows.
TEST(DetectPictureTypeTest, MissingFileIsReported) {
    QString typed;
    EXPECT_FALSE(DetectPictureType(QStringLiteral("/nonexistent/corvane/a.jpg"), &typed));
}

using OutputListsTest = DownloadFixture;

TEST_F(OutputListsTest, ManagerListHoldsEveryAddressInJobOrder) {
    DownloadJob& job = engine->job;
    for (const QString& url : {QStringLiteral("http://h/1.jpg"), QStringLiteral("http://h/图/2.jpg"),
                               QStringLiteral("http://h/3")})
        job.items.append({url, QString(), QString(), QString()});
    const QString file = Root() + QStringLiteral("list.lst");
    ASSERT_TRUE(WriteFile(file, QByteArray(500, 'z'))); // an old, longer list is replaced
    ASSERT_TRUE(WriteManagerList(job, file));
    EXPECT_EQ(ReadFile(file), Utf16File(job.Urls()));

    EXPECT_FALSE(WriteManagerList(job, Root() + QStringLiteral("missing/list.lst")));
}

TEST_F(OutputListsTest, FixOrderDatesEachPictureAMinuteBeforeThePreviousOne) {
    DownloadJob& job = engine->job;
    job.baseFolder = Root();
    for (int i = 0; i < 6; ++i) {
        job.items.append(
            {QStringLiteral("http://h/%1").arg(i), QStringLiteral("%1.jpg").arg(i), QString(), QString()});
        if (i != 2) { // item 2 failed to download
            ASSERT_TRUE(WriteFile(Root() + job.Paths().last(), "x"));
        }
    }
    const int64_t now = 1700000000;
    FixOrder(job, now);
    for (int i = 0; i < 6; ++i) {
        if (i == 2) continue;
        EXPECT_EQ(ModificationSeconds(Root() + job.Paths()[i]), now - 60 * i) << i;
        EXPECT_EQ(AccessSeconds(Root() + job.Paths()[i]), now - 60 * i) << i;
    }
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("2.jpg")));
    // The fifth picture is four minutes older than the first.
    EXPECT_EQ(ModificationSeconds(Root() + job.Paths()[0]) - ModificationSeconds(Root() + job.Paths()[4]),
              240);
}

TEST_F(OutputListsTest, SetFileTimesToRefusesTimesAtOrBeforeTheEpoch) {
    const QString file = Root() + QStringLiteral("a.jpg");
    ASSERT_TRUE(WriteFile(file, "x"));
    const int64_t before = ModificationSeconds(file);
    EXPECT_FALSE(SetFileTimesTo(file, 0));
    EXPECT_FALSE(SetFileTimesTo(file, -5));
    EXPECT_EQ(ModificationSeconds(file), before);
    EXPECT_FALSE(SetFileTimesTo(Root() + QStringLiteral("none.jpg"), 100));
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("none.jpg")));
}

TEST_F(OutputListsTest, FixFormatsRenamesFilesWithoutReplacingAnother) {
    DownloadJob& job = engine->job;
    job.baseFolder = Root();
    const QByteArray png("\x89PNG\r\n\x1A\n", 8);
    const QByteArray bmp("BM\x01\x02\x03\x04\x05", 7);
    for (const QString& path : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                                QStringLiteral("gone.jpg"), QStringLiteral("d.jpg")})
        job.items.append({QStringLiteral("http://h/x"), path, QString(), QString()});
    ASSERT_TRUE(WriteFile(Root() + QStringLiteral("a.jpg"), png));
    ASSERT_TRUE(WriteFile(Root() + QStringLiteral("b.jpg"), bmp));
    ASSERT_TRUE(WriteFile(Root() + QStringLiteral("b.bmp"), "somebody else's file"));
    ASSERT_TRUE(WriteFile(Root() + QStringLiteral("c.jpg"), PictureBytes(20, 'c')));
    ASSERT_TRUE(WriteFile(Root() + QStringLiteral("d.jpg"), "plain text"));

    FixFormats(job);

    EXPECT_EQ(job.Paths(),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b (1).bmp"), QStringLiteral("c.jpg"),
                           QStringLiteral("gone.jpg"), QStringLiteral("d.jpg")}));
    EXPECT_EQ(ReadFile(Root() + QStringLiteral("a.png")), png);
    EXPECT_EQ(ReadFile(Root() + QStringLiteral("b (1).bmp")), bmp);
    EXPECT_EQ(ReadFile(Root() + QStringLiteral("b.bmp")), QByteArray("somebody else's file"));
    EXPECT_EQ(FilesBelow(Root()),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("b (1).bmp"), QStringLiteral("b.bmp"),
                           QStringLiteral("c.jpg"), QStringLiteral("d.jpg")}));
}
