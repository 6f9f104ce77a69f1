// The folder's record shared by several writers (albums of one run, other runs), pictures noted
// as on their way before their rename into place, and the temporary files of rewrites.

#include "download/SavedRecord.h"
#include "DownloadFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString Folder(const QTemporaryDir& dir) {
    return dir.path() + QLatin1Char('/');
}

TEST(SavedRecordSharing, EachWritersLinesSurviveTheOthersRewrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = Folder(dir);
    SavedRecord first, second;
    first.Load(folder);
    second.Load(folder);
    ASSERT_TRUE(first.Append(QStringLiteral("http://h/a"), QStringLiteral("a.jpg")));
    ASSERT_TRUE(second.Append(QStringLiteral("http://h/b"), QStringLiteral("b.jpg")));
    // Known to the first one only in memory (a name its formats fix gave).
    first.Set(QStringLiteral("http://h/c"), QStringLiteral("c.png"));
    ASSERT_TRUE(first.Save());
    ASSERT_TRUE(second.Save());

    SavedRecord after;
    after.Load(folder);
    EXPECT_EQ(after.Count(), 3);
    EXPECT_EQ(after.NameOf(QStringLiteral("http://h/a")), QStringLiteral("a.jpg"));
    EXPECT_EQ(after.NameOf(QStringLiteral("http://h/b")), QStringLiteral("b.jpg"));
    EXPECT_EQ(after.NameOf(QStringLiteral("http://h/c")), QStringLiteral("c.png"));
    // The rewrite also told the second writer what the first one had.
    EXPECT_EQ(second.NameOf(QStringLiteral("http://h/c")), QStringLiteral("c.png"));
    EXPECT_EQ(ReadFile(folder + SavedRecord::FileName()),
              QByteArray("# corvane saved pictures 1: name<TAB>address\n"
                         "a.jpg\thttp://h/a\nb.jpg\thttp://h/b\nc.png\thttp://h/c\n"));
}

TEST(SavedRecordSharing, ANameBeginningWithAHashIsAPictureNotAComment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = Folder(dir);
    SavedRecord record;
    record.Load(folder);
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/t"), QStringLiteral("#春天# 花开.jpg")));
    ASSERT_TRUE(record.Save());
    SavedRecord again;
    again.Load(folder);
    EXPECT_EQ(again.NameOf(QStringLiteral("http://h/t")), QStringLiteral("#春天# 花开.jpg"));
    EXPECT_EQ(again.Count(), 1);
}

struct PendingCase {
    const char* label;
    bool fileBefore;       // a file of that name was there before the pending line (an hour old)
    bool fileAfter;        // the picture was renamed into place after the pending line
    const char* laterLine; // a line appended after the pending one ("" = none)
    const char* nameOfUrl; // what the next Load says the address was saved under
};

void PrintTo(const PendingCase& c, std::ostream* os) {
    *os << c.label;
}

const PendingCase kPendingCases[] = {
    {"renamed into place after its line", false, true, "", "x.jpg"},
    {"killed during its transfer", false, false, "", ""},
    {"the file there is older than the line", true, false, "", ""},
    {"a later line gives the name to another address", false, true, "x.jpg\thttp://h/other\n", ""},
    {"a later line saves the address under another name", false, true, "y.jpg\thttp://h/p\n", "y.jpg"},
};

class SavedRecordPending : public ::testing::TestWithParam<PendingCase> {};

TEST_P(SavedRecordPending, TheNextLoadTakesTheFileOnlyWhenItIsThatPicture) {
    const PendingCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = Folder(dir);
    const QString file = folder + QStringLiteral("x.jpg");
    if (c.fileBefore) {
        ASSERT_TRUE(WriteFile(file, "another picture"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    {
        SavedRecord killed;
        killed.Load(folder);
        ASSERT_TRUE(killed.Append(QStringLiteral("http://h/q"), QStringLiteral("q.jpg")));
        ASSERT_TRUE(killed.AppendPending(QStringLiteral("http://h/p"), QStringLiteral("x.jpg"), QDateTime::currentMSecsSinceEpoch()));
        if (c.fileAfter) {
            ASSERT_TRUE(WriteFile(file, "the picture"));
        }
        // ... and the run is killed: nothing more of it reaches the record.
    }
    if (*c.laterLine) {
        QFile record(folder + SavedRecord::FileName());
        ASSERT_TRUE(record.open(QIODevice::Append));
        record.write(c.laterLine);
    }

    SavedRecord next;
    next.Load(folder);
    EXPECT_EQ(next.NameOf(QStringLiteral("http://h/p")), QString::fromUtf8(c.nameOfUrl));
    EXPECT_EQ(next.NameOf(QStringLiteral("http://h/q")), QStringLiteral("q.jpg"));
    ASSERT_TRUE(next.Save());
    const QByteArray written = ReadFile(folder + SavedRecord::FileName());
    EXPECT_FALSE(written.contains("#pending")) << written.toStdString();
    SavedRecord again;
    again.Load(folder);
    EXPECT_EQ(again.NameOf(QStringLiteral("http://h/p")), QString::fromUtf8(c.nameOfUrl));
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedRecordPending, ::testing::ValuesIn(kPendingCases));

TEST(SavedRecordPendingSave, APictureStillOnItsWayKeepsItsLineThroughARewrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = Folder(dir);
    SavedRecord record;
    record.Load(folder);
    // One album's picture is on its way while another album of the folder ends.
    ASSERT_TRUE(record.AppendPending(QStringLiteral("http://h/p"), QStringLiteral("x.jpg"), QDateTime::currentMSecsSinceEpoch()));
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/q"), QStringLiteral("q.jpg")));
    ASSERT_TRUE(record.Save());
    // The run is killed after the picture's rename, before its line.
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("x.jpg"), "the picture"));
    SavedRecord next;
    next.Load(folder);
    EXPECT_EQ(next.NameOf(QStringLiteral("http://h/p")), QStringLiteral("x.jpg"));
}

// The copy of this test program that holds the record's lock in the middle of a rewrite.
constexpr char kHoldRecordVariable[] = "CORVANE_TEST_HOLD_RECORD";

bool HoldRecordLockIfAsked() {
    const QByteArray folder = qgetenv(kHoldRecordVariable);
    if (folder.isEmpty()) return false;
    const int fd = ::open((folder + ".corvane-saved.tsv").constData(), O_RDWR | O_CREAT, 0644);
    const bool held =
        fd >= 0 && ::flock(fd, LOCK_EX) == 0 &&
        WriteFile(QFile::decodeName(folder) + QStringLiteral(".corvane-saved.tsv.Busy01"), "# half");
    std::printf(held ? "held\n" : "not held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return true;
}

TEST(SavedRecordTemporaries, ARewritesFileGoesOnceItsRunIsGone) {
    if (HoldRecordLockIfAsked()) return;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = Folder(dir);
    // Not the form of a rewrite's temporary file: stays.
    ASSERT_TRUE(WriteFile(folder + SavedRecord::FileName() + QStringLiteral(".keep"), "mine"));

    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_download";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    QProcess holder;
    holder.setProgram(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()));
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    holder.setArguments({QStringLiteral("--gtest_filter=%1.%2")
                             .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kHoldRecordVariable), folder);
    holder.setProcessEnvironment(env);
    holder.start();
    ASSERT_TRUE(holder.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("held\n") && holder.waitForReadyRead(20000))
        said += holder.readAllStandardOutput();
    ASSERT_TRUE(said.contains("\nheld\n")) << said.toStdString();

    // While its run lives, the rewrite's file is its own: the clean-up waits for the lock.
    auto removed =
        std::async(std::launch::async, [&folder] { return SavedRecord::RemoveLeftoverTemporaries(folder); });
    EXPECT_EQ(removed.wait_for(300ms), std::future_status::timeout);
    EXPECT_TRUE(QFileInfo::exists(folder + SavedRecord::FileName() + QStringLiteral(".Busy01")));

    holder.kill(); // SIGKILL: the lock goes with the process, the file stays
    holder.waitForFinished(10000);
    ASSERT_EQ(removed.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(removed.get(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + SavedRecord::FileName() + QStringLiteral(".Busy01")));
    EXPECT_TRUE(QFileInfo::exists(folder + SavedRecord::FileName() + QStringLiteral(".keep")));
}

} // namespace
