// Names that fit the disk, write errors of one name told from those of the disk, temporary files
// of killed runs cleared away, and the record of saved pictures kept line by line.

#include "download/FileNames.h"
#include "download/SavedRecord.h"
#include "DownloadFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Bytes(const QString& s) {
    return int(QFile::encodeName(s).size());
}

QString Repeat(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct FitCase {
    const char* what;
    QString stem;
    QString tail;
    int limit;
    QString expected;
};

TEST(FitName, CutsTheStemAtACharacterBoundaryAndKeepsTheTail) {
    const QString han = QStringLiteral("长"); // 3 bytes in UTF-8
    const QString face = QString::fromUcs4(U"\U0001F600"); // 4 bytes, a surrogate pair in UTF-16
    const QString accented = QStringLiteral("e\u0301"); // e and a combining accent: 3 bytes
    const FitCase cases[] = {
        {"fits unchanged", QStringLiteral("花"), QStringLiteral(".jpg"), 7, QStringLiteral("花.jpg")},
        {"exactly at the limit", Repeat(han, 10), QStringLiteral(".jpg"), 34, Repeat(han, 10) + ".jpg"},
        {"one byte short: a whole character goes", Repeat(han, 10), QStringLiteral(".jpg"), 33,
         Repeat(han, 9) + ".jpg"},
        {"never half a character", Repeat(han, 10), QStringLiteral(".jpg"), 32, Repeat(han, 9) + ".jpg"},
        {"the duplicate suffix is kept", Repeat(han, 10), QStringLiteral(" (12).jpg"), 30,
         Repeat(han, 7) + " (12).jpg"},
        {"a surrogate pair stays whole", Repeat(face, 5), QStringLiteral(".jpg"), 4 + 4 * 2 + 3,
         Repeat(face, 2) + ".jpg"},
        {"a combining mark stays with its letter", Repeat(accented, 4), QStringLiteral(".jpg"), 4 + 3 * 2 + 2,
         Repeat(accented, 2) + ".jpg"},
        {"spaces left at the cut go", QStringLiteral("ab  cd"), QStringLiteral(".jpg"), 4 + 4,
         QStringLiteral("ab.jpg")},
        {"no tail (a folder)", Repeat(han, 100), QString(), 255, Repeat(han, 85)},
    };
    for (const FitCase& c : cases) {
        const QString got = FitName(c.stem, c.tail, c.limit);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_LE(Bytes(got), c.limit) << c.what;
    }
}

TEST(FitName, AFolderOnLinuxTakesNamesOf255Bytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(FolderNameLimit(dir.path()), 255);
    EXPECT_EQ(PictureNameLimit(dir.path()), 255 - kTemporaryNameReserve);
    // The reserve holds the longest temporary suffix the workers write.
    EXPECT_EQ(kTemporaryNameReserve, int(QByteArray(".4294967295-4294967295.part").size()));
}

TEST(IsNameError, OnlyErrorsOfTheNameAreOneFilesOwn) {
    for (int e : {ENAMETOOLONG, EINVAL, EILSEQ, EISDIR})
        EXPECT_TRUE(IsNameError(e)) << e;
    for (int e : {0, ENOSPC, EROFS, EDQUOT, EACCES, EPERM, EIO, ENOENT, EEXIST})
        EXPECT_FALSE(IsNameError(e)) << e;
}

// The pid of a process that has ended (and been reaped).
qint64 EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(RemoveLeftoverPartFiles, RemovesOnlyTemporaryFilesOfProcessesThatAreGone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const qint64 self = QCoreApplication::applicationPid();
    const qint64 gone = EndedPid();
    const qint64 parent = ::getppid(); // alive, whoever it is
    const QString goneName = QStringLiteral("花.jpg.%1-3.part").arg(gone);
    const QString oldOwnName = QStringLiteral("old.jpg.%1-0.part").arg(self);
    const QStringList kept{
        QStringLiteral("a.jpg.%1-0.part").arg(self),   // this process, written now
        QStringLiteral("b.jpg.%1-7.part").arg(parent), // a live process
        QStringLiteral("c.jpg.%1.part").arg(gone),     // not the pattern: no serial
        QStringLiteral(".%1-1.part").arg(gone),        // not the pattern: no name
        QStringLiteral("d.jpg.%1-1.part.jpg").arg(gone),
        QStringLiteral("e.jpg.x%1-1.part").arg(gone),
        QStringLiteral("f.jpg"),
    };
    for (const QString& name : kept + QStringList{goneName, oldOwnName})
        ASSERT_TRUE(WriteFile(folder + name, "x")) << name.toStdString();
    // A file of this very pid from before this process started: an earlier process had the pid.
    {
        QFile old(folder + oldOwnName);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
    }
    // Below the folder nothing is touched, and a folder of that pattern is no file to remove.
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("sub")));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("sub/") + goneName, "x"));
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("g.jpg.%1-1.part").arg(gone)));

    EXPECT_EQ(RemoveLeftoverPartFiles(folder), 2);
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + name)) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + goneName));
    EXPECT_FALSE(QFileInfo::exists(folder + oldOwnName));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("sub/") + goneName));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("g.jpg.%1-1.part").arg(gone)).isDir());
}

TEST(SavedRecord, AppendedLinesAreReadAfterTheSortedBlockAndCompactedBySave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString file = folder + SavedRecord::FileName();

    // A record as an earlier version wrote it: sorted, nothing appended.
    const QByteArray older = "# corvane saved pictures 1: name<TAB>address\n"
                             "a.jpg\thttp://h/a\n"
                             "b.jpg\thttp://h/b\n";
    ASSERT_TRUE(WriteFile(file, older));
    SavedRecord record;
    record.Load(folder);
    EXPECT_EQ(record.Count(), 2);
    EXPECT_EQ(record.NameOf(QStringLiteral("http://h/b")), QStringLiteral("b.jpg"));

    // Each saved picture goes to the file at once, as a line of its own.
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/0"), QStringLiteral("0.jpg")));
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/a"), QStringLiteral("a (1).jpg")));
    EXPECT_EQ(ReadFile(file), older + "0.jpg\thttp://h/0\na (1).jpg\thttp://h/a\n");

    // Another run reads the sorted block and the lines after it; a later line wins.
    SavedRecord again;
    again.Load(folder);
    EXPECT_EQ(again.Count(), 3);
    EXPECT_EQ(again.NameOf(QStringLiteral("http://h/0")), QStringLiteral("0.jpg"));
    EXPECT_EQ(again.NameOf(QStringLiteral("http://h/a")), QStringLiteral("a (1).jpg"));
    EXPECT_TRUE(again.OwnerOf(QStringLiteral("a.jpg")).isEmpty());
    // ... and writes it compact and sorted, even when it saved nothing new.
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(ReadFile(file), QByteArray("# corvane saved pictures 1: name<TAB>address\n"
                                         "0.jpg\thttp://h/0\n"
                                         "a (1).jpg\thttp://h/a\n"
                                         "b.jpg\thttp://h/b\n"));
}

TEST(SavedRecord, ALineCutOffByAKillIsDroppedAndTheNextAppendStartsAFreshLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString file = folder + SavedRecord::FileName();
    ASSERT_TRUE(WriteFile(file, "# corvane saved pictures 1: name<TAB>address\n"
                                "a.jpg\thttp://h/a\n"
                                "b.jpg\thttp://h/b-cut-sh"));
    SavedRecord record;
    record.Load(folder);
    EXPECT_EQ(record.Count(), 1);
    EXPECT_TRUE(record.OwnerOf(QStringLiteral("b.jpg")).isEmpty());
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/c"), QStringLiteral("c.jpg")));
    EXPECT_EQ(ReadFile(file), QByteArray("# corvane saved pictures 1: name<TAB>address\n"
                                         "a.jpg\thttp://h/a\n"
                                         "c.jpg\thttp://h/c\n"));

    SavedRecord again;
    again.Load(folder);
    EXPECT_EQ(again.Count(), 2);
    EXPECT_EQ(again.NameOf(QStringLiteral("http://h/c")), QStringLiteral("c.jpg"));

    // Without a record the first append writes the header.
    QTemporaryDir empty;
    SavedRecord fresh;
    fresh.Load(empty.path() + QLatin1Char('/'));
    ASSERT_TRUE(fresh.Append(QStringLiteral("http://h/x"), QStringLiteral("x.jpg")));
    EXPECT_EQ(ReadFile(empty.path() + QLatin1Char('/') + SavedRecord::FileName()),
              QByteArray("# corvane saved pictures 1: name<TAB>address\nx.jpg\thttp://h/x\n"));
}

TEST(SavedRecord, ALineAfterTheRecordWasReplacedOrRemovedGoesIntoTheRecordTheFolderHasNow) {
    // A whole save of the same folder's record (its own, or another album's sharing the folder)
    // renames a new file over it, and a removal takes it away: neither may swallow the next line.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    const QString file = folder + SavedRecord::FileName();
    const QByteArray header = "# corvane saved pictures 1: name<TAB>address\n";
    SavedRecord record;
    record.Load(folder);
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/b"), QStringLiteral("b.jpg")));

    SavedRecord other;
    other.Load(folder);
    other.Set(QStringLiteral("http://h/a"), QStringLiteral("a.jpg"));
    ASSERT_TRUE(other.Save());
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/c"), QStringLiteral("c.jpg")));
    EXPECT_EQ(ReadFile(file), header + "a.jpg\thttp://h/a\nb.jpg\thttp://h/b\nc.jpg\thttp://h/c\n");

    // The album's own save keeps the line the other album wrote meanwhile.
    ASSERT_TRUE(record.Save());
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/d"), QStringLiteral("d.jpg")));
    EXPECT_EQ(ReadFile(file),
              header + "a.jpg\thttp://h/a\nb.jpg\thttp://h/b\nc.jpg\thttp://h/c\nd.jpg\thttp://h/d\n");

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(record.Append(QStringLiteral("http://h/e"), QStringLiteral("e.jpg")));
    EXPECT_EQ(ReadFile(file), header + "e.jpg\thttp://h/e\n");
}

} // namespace
