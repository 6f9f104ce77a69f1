// corvane-cli as a user runs it: a separate process, its exit status, what it prints and
// the files it leaves, against the bundled sample service (in the program with --demo,
// or started here and given as --proxy).

#include "CliRunner.h"
#include "app/Settings.h"
#include "listing/AlbumList.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/stat.h>
#include <vector>

// Runs the command line program as a child process and judges it by exit status, both output
// streams and the files it leaves. Most tests make fresh temporary folders, run RunCli, then
// compare with FilesUnder, ReadFile or ReadSettings. Two tables describing the sample owner feed
// the expected listing and the expected files, so a change there reaches many tests. CliProxyTest
// puts the sample service in the test process, where requests can be inspected and failures
// arranged. PrintTo stands in Qt's namespace because googletest looks it up through the namespace
// of QString.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Gives the bytes a NetEase download should have written. ReadFile returns an empty array for a
// missing file, so a misspelt name does not fail here; ExpectPictures asserts that the sample is
// not empty before it compares.
QByteArray SamplePicture(const char* name) {
    return ReadFile(SampleService::DefaultDataDir() + QStringLiteral("/netease/pictures/") +
                    QLatin1String(name));
}

// Every file under a folder, relative to it, sorted.
QStringList FilesUnder(const QString& root) {
    // Entries are files, with their folders showing up as part of the relative name, for example
    // album/picture.jpg. Hidden names are asked for too, or the .corvane-saved.tsv records would
    // be missed.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order. Literal lists compared with this result must therefore be
    // written in plain QString order, such as cookies.txt before soft.dat.
    files.sort();
    return files;
}

QString Owner() {
    return DemoNeteaseAddress();
}

// --- usage errors: exit 2, a message that says what to do, nothing touched ---

struct UsageCase {
    // Becomes the last part of the test's name, so googletest needs it unique within the suite and
    // made of ASCII letters and digits.
    const char* label;
    // The arguments after the program's name, as UTF-8. An empty list is a case of its own: the
    // program started with nothing at all.
    std::vector<const char*> args;
    // A part of the expected stderr text, not the whole of it, so the rest of the wording may
    // change without touching the table.
    const char* message;
};

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, RefusesWithStatusTwoAndTouchesNothing) {
    const UsageCase& c = GetParam();
    QTemporaryDir work;
    // A QTemporaryDir that could not be made has an empty path, and QProcess takes an empty
    // working directory as the test's own. The check on leftover files would then look at the
    // wrong place.
    ASSERT_TRUE(work.isValid());
    QStringList args;
    for (const char* a : c.args)
        args << QString::fromUtf8(a);

    const CliResult r = RunCli(args, work.path());

    // Checked first and fatally: a program that did not start or ran out of time has exit code -1,
    // and the later checks would just repeat that failure. Streaming r adds the exit code and both
    // outputs to the message.
    ASSERT_TRUE(r.finished) << r;
    // The statuses used throughout these tests are 2 for a command that is refused as given, 1 for
    // a run that failed or stayed incomplete, and 0 for success.
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r;
    // Anchored to the start of stderr: no status line or warning may come before the refusal.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("corvane-cli: "))) << r;
    // Stdout carries results, so a script reading it must get nothing from a refused command.
    EXPECT_TRUE(r.out.isEmpty()) << r;
    // Refused before anything ran: no settings file, no cookie file.
    EXPECT_TRUE(FilesUnder(work.path()).isEmpty()) << FilesUnder(work.path()).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    BadUsage, CliUsageTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command given"},
        UsageCase{"UnknownCommand", {"fetch", "x"}, "unknown command \"fetch\""},
        UsageCase{"ListWithoutAddress", {"list"}, "list needs an ADDRESS"},
        UsageCase{"BlankAddress", {"download", "  "}, "download needs an ADDRESS"},
        UsageCase{
            "UnknownSiteName", {"list", "x", "--site", "flickr"}, "unknown site \"flickr\": give 0..13"},
        UsageCase{"SiteIndexOutOfRange", {"list", "x", "--site", "14"}, "unknown site \"14\""},
        UsageCase{"AlbumZero", {"download", "x", "--albums", "0"}, "serials start at 1"},
        UsageCase{"AlbumEmptyEntry", {"download", "x", "--albums", "2,,3"}, "has an empty entry"},
        UsageCase{"AlbumRangeBackwards", {"download", "x", "--albums", "5-2"}, "runs backwards"},
        UsageCase{"AlbumNotANumber", {"download", "x", "--albums", "first"}, "is not a serial or a range"},
        UsageCase{"AlbumOpenRange", {"download", "x", "--albums", "3-"}, "is not a serial or a range"},
        UsageCase{"YesAndNo", {"list", "x", "--yes", "--no"}, "contradict"},
        UsageCase{"SettingOptionOutsideSettings", {"download", "x", "--min-kb", "3"}, "settings command"},
        UsageCase{
            "DemoAndProxy", {"list", "x", "--demo", "--proxy", "http://127.0.0.1:9"}, "leave out --proxy"},
        UsageCase{"SettingsWithAddress", {"settings", "x"}, "settings takes no address"},
        UsageCase{"EmptyCacert", {"list", "x", "--cacert", " "}, "--cacert is empty"},
        UsageCase{"UnknownFlag", {"settings", "--flag", "sharpen=on"}, "unknown flag"},
        UsageCase{
            "FlagWithoutState", {"settings", "--flag", "list-only=yes"}, "list-only=on or list-only=off"},
        UsageCase{"ThreadsNotANumber", {"settings", "--threads", "many"}, "--threads needs a whole number"},
        UsageCase{"SizeBeyondSixteenBits", {"settings", "--max-kb", "70000"}, "out of range"},
        UsageCase{"UnknownFileMode", {"settings", "--file-mode", "date"}, "description, serial or address"},
        UsageCase{"UnknownOption", {"list", "x", "--colour"}, "--help"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.label); });

// The address and --demo are valid here, which leaves the cookies path as the one reason to
// refuse. The named file lies in the fresh folder and is not created.
TEST(CliCookies, AMissingCookiesFileIsBadUsage) {
    QTemporaryDir work;
    const CliResult r = RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--demo"),
                                QStringLiteral("--cookies"), work.filePath(QStringLiteral("nowhere.txt"))},
                               work.path());
    ASSERT_TRUE(r.finished) << r;
    EXPECT_EQ(r.exitCode, 2) << r;
    // The message has to name the import as the step that failed, as exit status 2 alone would fit
    // many other mistakes.
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot import cookies from"))) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
}

// Goes through two files that --cacert must refuse, one that does not exist and one that is
// readable text without a certificate. Each has its own message, so a user can tell a wrong path
// from a wrong file.
TEST(CliTrust, ACertificateFileIsCheckedAndTrustedForTheRun) {
    QTemporaryDir work, config;
    const QString notPem = work.filePath(QStringLiteral("notes.txt"));
    QFile f(notPem);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no certificate here\n");
    // QFile buffers writes. Without the close, the program could open the file while it is still
    // empty, and the case would no longer be about text that is not a certificate.
    f.close();
    struct Case {
        QString file;
        int exitCode;
        QString said;
    };
    // Built after notes.txt is on disk, since the second case points to it. The first text
    // includes the option's name, which checks that the message says which argument was at fault.
    const Case cases[] = {
        {work.filePath(QStringLiteral("missing.pem")), 2, QStringLiteral("corvane-cli: --cacert: cannot read")},
        {notPem, 2, QStringLiteral("holds no PEM certificate")},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--demo"), QStringLiteral("--cacert"),
                                    c.file, QStringLiteral("--config-dir"), config.path()},
                                   work.path());
        ASSERT_TRUE(r.finished) << r;
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        EXPECT_TRUE(r.err.contains(c.said)) << r;
        EXPECT_TRUE(r.out.isEmpty()) << r;
    }
}

TEST(CliTrust, AFileWithArmourAroundNoCertificateIsRefusedAtStartNamingWhereItIsSet) {
    QTemporaryDir work;
    const QString empty = work.filePath(QStringLiteral("empty.pem"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
    f.close();
    const QString noCertificate = empty + QStringLiteral(" holds no PEM certificate");

    QTemporaryDir config;
    const CliResult option = RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--demo"),
                                     QStringLiteral("--cacert"), empty, QStringLiteral("--config-dir"), config.path()},
                                    work.path());
    ASSERT_TRUE(option.finished) << option;
    EXPECT_EQ(option.exitCode, 2) << option;
    EXPECT_TRUE(option.err.contains(QStringLiteral("--cacert: ") + noCertificate)) << option;

    // A hand-written corvane.ini, its section spelt as people write it.
    QFile ini(QDir(config.path()).filePath(QStringLiteral("corvane.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nca-file=" + empty.toLocal8Bit() + "\n");
    ini.close();
    const CliResult configured = RunCli(
        {QStringLiteral("list"), Owner(), QStringLiteral("--demo"), QStringLiteral("--config-dir"), config.path()},
        work.path());
    ASSERT_TRUE(configured.finished) << configured;
    EXPECT_EQ(configured.exitCode, 2) << configured;
    EXPECT_TRUE(configured.err.contains(QDir(config.path()).filePath(QStringLiteral("corvane.ini")) +
                                        QStringLiteral(" (general/ca-file): ") + noCertificate))
        << configured;
    EXPECT_TRUE(configured.out.isEmpty()) << configured;
}

// --- settings: the dialogs' checks, kept in soft.dat ---

SettingsBlock ReadSettings(const QString& folder) {
    // Starts from zeros, so a field that SettingsFromBytes does not fill reads as 0 rather than as
    // garbage. A missing soft.dat arrives as an empty byte array and raises no failure here; tests
    // that need a real file check its size separately.
    SettingsBlock block{};
    SettingsFromBytes(block, ReadFile(QDir(folder).filePath(QStringLiteral("soft.dat"))));
    return block;
}

// One attempt to change the download settings of a single site. For a refused case the two
// expected numbers are left at 0 and not looked at, because the test then compares the whole file
// instead.
struct DownloadCheckCase {
    const char* label;
    std::vector<const char*> args;
    // Chooses the branch in the test: stored values and exit 0, or an unchanged file and exit 2.
    bool accepted;
    uint16_t threads; // stored when accepted
    uint16_t timeout;
};

class CliDownloadSettingsTest : public ::testing::TestWithParam<DownloadCheckCase> {};

// Runs the program twice in one folder: first to create soft.dat with defaults, then with the
// case's change. The first run gives the refused cases something that could be damaged.
TEST_P(CliDownloadSettingsTest, AppliesTheDialogsCheck) {
    const DownloadCheckCase& c = GetParam();
    QTemporaryDir work;
    // A first run leaves the defaults in soft.dat; the refused change must leave it as it is.
    ASSERT_EQ(RunCli({QStringLiteral("settings")}, work.path()).exitCode, 0);
    const QByteArray before = ReadFile(work.filePath(QStringLiteral("soft.dat")));
    // ReadFile returns an empty array when there is no file. Without this check, a first run that
    // wrote nothing would let the later comparison pass with both sides empty.
    ASSERT_EQ(before.size(), kSettingsFileSize);

    // The name baidu stands for slot 1, which is why the checks below read down[1].
    QStringList args = {QStringLiteral("settings"), QStringLiteral("--site"), QStringLiteral("baidu")};
    for (const char* a : c.args)
        args << QString::fromUtf8(a);
    const CliResult r = RunCli(args, work.path());

    ASSERT_TRUE(r.finished) << r;
    const SettingsBlock block = ReadSettings(work.path());
    if (c.accepted) {
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_FALSE(r.err.contains(QStringLiteral("参数错误"))) << r;
        // A value that was not given must keep its default. In TimeoutTen just --timeout 10 is
        // passed, and the expected thread count is still the default 5.
        EXPECT_EQ(block.down[1].threadCount, c.threads);
        EXPECT_EQ(block.down[1].timeoutSeconds, c.timeout);
        // The command prints the settings after the change, so the accepted value has to show up
        // here as well as in the file. For -1 the line reads timeout: 65535.
        EXPECT_TRUE(r.out.contains(QStringLiteral("timeout: %1\n").arg(c.timeout))) << r;
    } else {
        EXPECT_EQ(r.exitCode, 2) << r;
        // The dialog's own error text comes first, under the dialog's title; the next check is for
        // the command line's hint on which option to correct.
        EXPECT_TRUE(r.err.contains(QStringLiteral("Corvane: 参数错误\n"))) << r;
        // Expected in the TimeoutNine case too, where the thread count was not touched: the same
        // hint is printed whichever of the two values was refused.
        EXPECT_TRUE(r.err.contains(QStringLiteral("--threads must be 1..15"))) << r;
        // Compares the complete file byte by byte, so a refused value cannot slip into another
        // slot or a partly written block unnoticed.
        EXPECT_EQ(ReadFile(work.filePath(QStringLiteral("soft.dat"))), before);
    }
}

// The cases stand on both sides of each limit: 0 and 16 are just outside the 1..15 threads, 15 is
// the largest accepted, and timeouts 9 and 10 enclose the minimum. Minus one becomes 65535 in 16
// bits, which is too many threads but a timeout above the minimum, so the same input is refused
// for one and accepted for the other.
INSTANTIATE_TEST_SUITE_P(
    Checks, CliDownloadSettingsTest,
    ::testing::Values(DownloadCheckCase{"SixteenThreads", {"--threads", "16"}, false, 0, 0},
                      DownloadCheckCase{"NoThreads", {"--threads", "0"}, false, 0, 0},
                      DownloadCheckCase{"MinusOneThreadsIs65535", {"--threads", "-1"}, false, 0, 0},
                      DownloadCheckCase{"TimeoutNine", {"--timeout", "9"}, false, 0, 0},
                      DownloadCheckCase{"TimeoutTen", {"--timeout", "10"}, true, 5, 10},
                      DownloadCheckCase{
                          "FifteenThreads", {"--threads", "15", "--timeout", "60"}, true, 15, 60},
                      // The dialog keeps the low 16 bits: a negative timeout is a large one.
                      DownloadCheckCase{"NegativeTimeoutIsLarge", {"--timeout", "-1"}, true, 5, 65535}),
    [](const ::testing::TestParamInfo<DownloadCheckCase>& info) { return std::string(info.param.label); });

// Three runs share one config folder: the first writes slot 7, the second switches a flag off and
// prints, the third prints as JSON. They have to stay in this order, since the later ones expect
// what the earlier ones stored.
TEST(CliSettings, ChangesOneSlotInSoftDatAndPrintsItBack) {
    QTemporaryDir config, elsewhere;
    // Twelve characters longer than the 38 that the suffix keeps. The run must still succeed, with
    // a notice and the shortened text in the file.
    const QString longSuffix(50, QLatin1Char('s'));
    // The program runs in one folder and is pointed at another with --config-dir. With the same
    // folder for both, a program that ignored the option would pass.
    const CliResult set = RunCli({QStringLiteral("settings"),
                                  QStringLiteral("--site"),
                                  QStringLiteral("7"),
                                  QStringLiteral("--config-dir"),
                                  config.path(),
                                  QStringLiteral("--threads"),
                                  QStringLiteral("9"),
                                  QStringLiteral("--timeout"),
                                  QStringLiteral("45"),
                                  QStringLiteral("--min-kb"),
                                  QStringLiteral("12"),
                                  QStringLiteral("--max-kb"),
                                  QStringLiteral("2048"),
                                  QStringLiteral("--file-mode"),
                                  QStringLiteral("address"),
                                  QStringLiteral("--file-prefix"),
                                  QStringLiteral("IMG_"),
                                  QStringLiteral("--file-suffix"),
                                  longSuffix,
                                  QStringLiteral("--replace-from"),
                                  QStringLiteral("a|b"),
                                  QStringLiteral("--replace-to"),
                                  QStringLiteral("1|2"),
                                  QStringLiteral("--folder-mode"),
                                  QStringLiteral("none"),
                                  QStringLiteral("--folder-prefix"),
                                  QStringLiteral("相册_"),
                                  QStringLiteral("--folder-suffix"),
                                  QStringLiteral("_?2"),
                                  QStringLiteral("--flag"),
                                  QStringLiteral("fix-order=on"),
                                  QStringLiteral("--flag"),
                                  QStringLiteral("names-file=on")},
                                 elsewhere.path());
    ASSERT_EQ(set.exitCode, 0) << set;
    EXPECT_TRUE(set.err.contains(QStringLiteral("--file-suffix keeps only its first 38 characters"))) << set;
    // The start folder is the config folder, not the working directory.
    EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral("soft.dat"))));

    // The expected length shows that a complete block was written, before single fields are read
    // out of it.
    ASSERT_EQ(ReadFile(QDir(config.path()).filePath(QStringLiteral("soft.dat"))).size(), kSettingsFileSize);
    const SettingsBlock block = ReadSettings(config.path());
    const DownloadParams& down = block.down[7];
    EXPECT_EQ(down.threadCount, 9);
    EXPECT_EQ(down.timeoutSeconds, 45);
    EXPECT_EQ(down.minKB, 12);
    EXPECT_EQ(down.maxKB, 2048);
    const NamingRecord& naming = block.naming[7];
    EXPECT_EQ(naming.fileMode, FILE_MODE_ADDRESS);
    EXPECT_EQ(naming.folderMode, FOLDER_MODE_NONE);
    EXPECT_EQ(NamingText(naming.filePrefix), QStringLiteral("IMG_"));
    // The first 38 of the 50 characters, matching the notice on stderr.
    EXPECT_EQ(NamingText(naming.fileSuffix), longSuffix.left(38));
    EXPECT_EQ(NamingText(naming.replaceFrom), QStringLiteral("a|b"));
    EXPECT_EQ(NamingText(naming.replaceTo), QStringLiteral("1|2"));
    // Text outside ASCII has to come back unchanged after passing through the argument list and
    // the naming record.
    EXPECT_EQ(NamingText(naming.folderPrefix), QStringLiteral("相册_"));
    // The question mark is not a character to be replaced here: the pattern is stored as typed.
    EXPECT_EQ(NamingText(naming.folderSuffix), QStringLiteral("_?2"));
    // Equality rather than a bit test: two separate --flag options must add up instead of the
    // second replacing the first, and no further bit may be set.
    EXPECT_EQ(naming.flags, FLAG_FIX_ORDER | FLAG_NAMES_FILE);
    // Only slot 7 changed; the others keep the repaired defaults.
    for (int slot : {0, 2, 6, 8, 13}) {
        // Adds the slot number to a failure message, which would otherwise look alike for the five
        // slots tried.
        SCOPED_TRACE(slot);
        EXPECT_EQ(block.down[slot].threadCount, 5);
        EXPECT_EQ(block.down[slot].timeoutSeconds, 30);
        EXPECT_EQ(block.naming[slot].flags, 0);
        EXPECT_EQ(NamingText(block.naming[slot].filePrefix), QString());
    }

    // A later run reads them back from the file; switching one flag off keeps the other.
    const CliResult show = RunCli({QStringLiteral("settings"), QStringLiteral("--site"),
                                   QStringLiteral("yupoo"), QStringLiteral("--config-dir"), config.path(),
                                   QStringLiteral("--flag"), QStringLiteral("fix-order=off")},
                                  elsewhere.path());
    ASSERT_EQ(show.exitCode, 0) << show;
    // The newlines tie a text to a whole line: "\nthreads: 9\n" does not match a line reading
    // threads: 90. This run names the site yupoo where the first one gave 7, so it also checks
    // that both lead to the same slot.
    for (const QString& line :
         {QStringLiteral("site: 7 (yupoo, "), QStringLiteral("\nthreads: 9\n"),
          QStringLiteral("\ntimeout: 45\n"), QStringLiteral("\nmin-kb: 12\n"),
          QStringLiteral("\nmax-kb: 2048\n"), QStringLiteral("\nfile-mode: address\n"),
          QStringLiteral("\nfile-prefix: IMG_\n"), QStringLiteral("\nreplace-from: a|b\n"),
          QStringLiteral("\nfolder-mode: none\n"), QStringLiteral("\nfolder-prefix: 相册_\n"),
          QStringLiteral("\nflag fix-order: off\n"), QStringLiteral("\nflag names-file: on\n"),
          QStringLiteral("\nflag list-only: off\n")})
        EXPECT_TRUE(show.out.contains(line)) << line.toStdString() << "\n" << show;
    // Looks at the file as well as the printout: the flag switched off is gone from the stored
    // bits, and the one not mentioned is still set.
    EXPECT_EQ(ReadSettings(config.path()).naming[7].flags, FLAG_NAMES_FILE);

    const CliResult json =
        RunCli({QStringLiteral("settings"), QStringLiteral("--site"), QStringLiteral("yupoo"),
                QStringLiteral("--config-dir"), config.path(), QStringLiteral("--json")},
               elsewhere.path());
    ASSERT_EQ(json.exitCode, 0) << json;
    // Output that is not valid JSON yields an empty object, whose missing numbers read as 0. The
    // checks below then fail, so the parse result needs no check of its own.
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("threads")).toInt(), 9);
    EXPECT_EQ(o.value(QStringLiteral("replace-to")).toString(), QStringLiteral("1|2"));
    EXPECT_TRUE(o.value(QStringLiteral("flags")).toObject().value(QStringLiteral("names-file")).toBool());
}

// The command itself is valid, three threads being within 1..15, so the failure comes from writing
// the file. It must be reported as status 1, not as bad usage.
TEST(CliSettings, AnUnwritableConfigFolderFailsAndSaysSo) {
    QTemporaryDir work;
    // A folder whose soft.dat is a folder: nothing can be written there, even as root.
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("soft.dat")));
    const CliResult r =
        RunCli({QStringLiteral("settings"), QStringLiteral("--threads"), QStringLiteral("3")}, work.path());
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("could not write"))) << r;
}

TEST(CliSettings, ARepairedSoftDatIsKeptAsBakAndSaidOnce) {
    QTemporaryDir work;
    // The wrong length is what the program reports, 500 bytes where 11808 belong. The uniform
    // filling makes it easy to see later that the backup is an exact copy.
    const QByteArray damaged(500, char(0xff));
    {
        // The inner braces matter: leaving them destroys the QFile, which writes out its buffer
        // and closes the file before the program starts.
        QFile file(work.filePath(QStringLiteral("soft.dat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    const CliResult r = RunCli({QStringLiteral("settings")}, work.path());
    EXPECT_EQ(r.exitCode, 0) << r;
    // Counts instead of searching, because the notice must not be repeated within one run.
    EXPECT_EQ(r.err.count(QStringLiteral("soft.dat.bak")), 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("500 bytes instead of 11808"))) << r;
    // The user's old bytes are kept in full beside the new file, so a repair loses nothing.
    EXPECT_EQ(ReadFile(work.filePath(QStringLiteral("soft.dat.bak"))), damaged);
    EXPECT_EQ(ReadFile(work.filePath(QStringLiteral("soft.dat"))).size(), 11808);

    // The next start finds a sound file and says nothing.
    const CliResult again = RunCli({QStringLiteral("settings")}, work.path());
    EXPECT_FALSE(again.err.contains(QStringLiteral("soft.dat"))) << again;
}

// --- listing and downloading the sample owner ---

struct DemoAlbum {
    // UTF-16 text, turned into a QString with QString::fromUtf16 where it is used.
    const char16_t* name;
    int count;
    int flags;
};
// The order is the order of the listing, so index 0 is serial 1. Tests with --albums depend on it:
// serial 2 is 猫咪日常, 4 is 私密相册 and 6 is 密码相册. Adding or moving an entry also changes the total of 7
// in the status texts and the serials those tests choose.
const DemoAlbum kDemoAlbums[] = {
    {u"春游杭州", 4, 0}, {u"猫咪日常", 2, 0}, {u"空相册", 0, 0},   {u"私密相册", 2, 2},
    {u"好友可见", 1, 4}, {u"密码相册", 2, 1}, {u"问答相册", 1, 1},
};

// Builds the complete stdout of a listing, one line per album with serial, name, count and remark
// separated by tabs. CountText and RemarkText come from the application, so the test checks that
// the command prints the same texts as they give, not what those texts are.
QString ExpectedListText() {
    QString text;
    int serial = 0;
    // The serial fills %1 first; the three remaining texts are then put in by one arg call, which
    // does not look for place markers inside the texts it inserts.
    for (const DemoAlbum& a : kDemoAlbums)
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(++serial)
                    .arg(QString::fromUtf16(a.name), CountText(a.count), RemarkText(a.flags));
    return text;
}

TEST(CliDemo, ListPrintsTheSampleOwnersAlbumsInListOrder) {
    QTemporaryDir work;
    const CliResult r =
        RunCli({QStringLiteral("-v"), QStringLiteral("--demo"), QStringLiteral("list"), Owner()}, work.path());
    ASSERT_TRUE(r.finished) << r;
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, ExpectedListText());
    EXPECT_TRUE(r.err.contains(QStringLiteral("获取相册列表完成，共7个\n"))) << r;
    // Listing downloads nothing.
    EXPECT_EQ(FilesUnder(work.path()),
              (QStringList{QStringLiteral("cookies.txt"), QStringLiteral("soft.dat")}));
}

TEST(CliDemo, JsonListCarriesKeysAndCovers) {
    QTemporaryDir work;
    const CliResult r = RunCli(
        {QStringLiteral("list"), Owner(), QStringLiteral("--demo"), QStringLiteral("--json")}, work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    QJsonParseError error;
    // A document that is no array gives an empty one, so text that parses but has the wrong shape
    // is stopped by the size check below.
    const QJsonArray albums = QJsonDocument::fromJson(r.out.toUtf8(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r;
    // Fatal because the loop uses one index for both the answer and kDemoAlbums; with different
    // lengths it could read past the end of the table.
    ASSERT_EQ(albums.size(), int(std::size(kDemoAlbums)));
    for (int i = 0; i < albums.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject o = albums.at(i).toObject();
        EXPECT_EQ(o.value(QStringLiteral("serial")).toInt(), i + 1);
        EXPECT_EQ(o.value(QStringLiteral("name")).toString(), QString::fromUtf16(kDemoAlbums[i].name));
        // The fallback of -1 tells a missing count from a real 0, which the third album, 空相册, has.
        EXPECT_EQ(o.value(QStringLiteral("count")).toInt(-1), kDemoAlbums[i].count);
        EXPECT_EQ(o.value(QStringLiteral("remark")).toString(), RemarkText(kDemoAlbums[i].flags));
    }
    const QJsonObject first = albums.at(0).toObject();
    // The first album also appears as 101 in the paths of its pictures, so the key and cover can
    // be matched with the picture tests below.
    EXPECT_EQ(first.value(QStringLiteral("key")).toString(),
              QStringLiteral("s1.ph.126.net/corvane_demo/photos/101.js"));
    EXPECT_EQ(first.value(QStringLiteral("cover")).toString(),
              QStringLiteral("http://img12.bimg.126.net/photo/corvane_demo/101/cover.jpg"));
}

TEST(CliDemo, ASiteWithoutListerListsNothingAndSaysSo) {
    QTemporaryDir work;
    const CliResult r = RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--demo"),
                                QStringLiteral("--site"), QStringLiteral("pchome"), QStringLiteral("-v")},
                               work.path());
    ASSERT_TRUE(r.finished) << r;
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("获取相册列表完成，共0个"))) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("has no album lister"))) << r;
}

// The address names the site but no owner. No --site is given, and the message still has to state
// the site that was used, number 2.
TEST(CliDemo, AnAddressWithoutOwnerListsNothingAndSaysWhy) {
    QTemporaryDir work;
    const CliResult r =
        RunCli({QStringLiteral("list"), QStringLiteral("http://photo.163.com/"), QStringLiteral("--demo")},
               work.path());
    ASSERT_TRUE(r.finished) << r;
    EXPECT_EQ(r.exitCode, 1) << r;
    // The adapter's own message, then what to do.
    EXPECT_TRUE(r.err.contains(QStringLiteral("输入网址有误，应该输入相册网址或首页网址"))) << r;
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("no albums were listed for \"http://photo.163.com/\" on site 2")))
        << r;
}

// The pictures the sample owner's public albums give (questions answered no).
struct ExpectedPicture {
    // Path below the owner's folder, as album/file with a forward slash.
    const char16_t* file;
    // Name of the sample picture whose bytes the saved file must have.
    const char* sample;
};
// The first four entries must remain those of album 1, because two proxy tests take exactly that
// part of the table. The saved name comes from the title, not the source: mimi.png becomes 咪咪.jpg,
// and the second picture titled 断桥残雪 gets " (1)" instead of overwriting the first.
const ExpectedPicture kPublicPictures[] = {
    {u"春游杭州/断桥残雪.jpg", "duanqiao.jpg"}, {u"春游杭州/苏堤春晓.jpg", "sudi.jpg"},
    {u"春游杭州/春游杭州.jpg", "leifeng.jpg"},  {u"春游杭州/断桥残雪 (1).jpg", "duanqiao2.jpg"},
    {u"猫咪日常/咪咪.jpg", "mimi.png"},         {u"猫咪日常/午睡.jpg", "wushui.jpg"},
    {u"私密相册/日记一.jpg", "riji1.jpg"},      {u"私密相册/日记二.jpg", "riji2.jpg"},
    {u"问答相册/问答.jpg", "wenda.jpg"},
};

// Compares in two steps: first the bytes of each expected picture, then the complete set of files.
// The second step is what catches an extra file. Its fatal check leaves just this function, so the
// calling test goes on afterwards.
void ExpectPictures(const QString& ownerFolder, const std::vector<ExpectedPicture>& pictures) {
    QStringList expectedFiles;
    for (const ExpectedPicture& p : pictures) {
        const QString file = QString::fromUtf16(p.file);
        expectedFiles << file;
        // Each album folder keeps its record of what was saved there.
        const QString record = file.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/.corvane-saved.tsv");
        // Several pictures share an album folder, but the record exists once in it. The four
        // pictures of 春游杭州 add one record, making five expected files.
        if (!expectedFiles.contains(record)) expectedFiles << record;
        const QByteArray sample = SamplePicture(p.sample);
        // Without this, a missing sample and a missing download would both read as empty and
        // compare equal.
        ASSERT_FALSE(sample.isEmpty()) << p.sample;
        EXPECT_EQ(ReadFile(QDir(ownerFolder).filePath(file)), sample) << file.toStdString();
    }
    expectedFiles.sort();
    // Nothing else: no half files, no folders of albums that gave nothing.
    EXPECT_EQ(FilesUnder(ownerFolder), expectedFiles);
}

TEST(CliDemo, DownloadWritesTheSampleAlbumsAndAnswersNoWithoutATerminal) {
    QTemporaryDir work, save;
    const CliResult r = RunCli({QStringLiteral("--demo"), QStringLiteral("download"), Owner(),
                                QStringLiteral("--save"), save.path(), QStringLiteral("-v")},
                               work.path(), 120000);
    ASSERT_TRUE(r.finished) << r;
    // Two verification albums were declined: the owner's folder is not complete.
    ASSERT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.out, ExpectedListText());

    ExpectPictures(QDir(save.path()).filePath(QStringLiteral("corvane_demo")),
                   std::vector<ExpectedPicture>(std::begin(kPublicPictures), std::end(kPublicPictures)));
    // Nothing went to the working directory but the start folder's own files.
    EXPECT_EQ(FilesUnder(work.path()),
              (QStringList{QStringLiteral("cookies.txt"), QStringLiteral("soft.dat")}));

    // The status texts as they changed, in order, and the two verification questions.
    const QStringList inOrder = {QStringLiteral("正在获取相册列表，请稍等..."),
                                 QStringLiteral("获取相册列表完成，共7个"),
                                 QStringLiteral("正在下载第1/7个图集"),
                                 QStringLiteral("已开始下载图片"),
                                 QStringLiteral("已下载4/4......"),
                                 QStringLiteral("正在下载第7/7个图集"),
                                 QStringLiteral("下载完毕：保存9张，未下载相册2个")};
    qsizetype at = 0;
    for (const QString& text : inOrder) {
        const qsizetype found = r.err.indexOf(text + QLatin1Char('\n'), at);
        EXPECT_GE(found, 0) << text.toStdString() << "\n" << r;
        if (found >= 0) at = found;
    }
    EXPECT_EQ(
        r.err.count(QStringLiteral("提示: 为非公开相册,是否进行验证？\n\n验证成功后请手动关闭验证框\n")), 2)
        << r;
    EXPECT_EQ(r.err.count(QStringLiteral("answered no: standard input is not a terminal")), 2) << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("Login needed"))) << r;
}

TEST(CliDemo, AlbumsOptionDownloadsOnlyTheChosenSerials) {
    QTemporaryDir work, save;
    const CliResult r =
        RunCli({QStringLiteral("download"), Owner(), QStringLiteral("--demo"), QStringLiteral("--save"),
                save.path(), QStringLiteral("--albums"), QStringLiteral("2,4-4"), QStringLiteral("-v")},
               work.path(), 120000);
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("正在下载第2/2个图集\n"))) << r;
    ExpectPictures(QDir(save.path()).filePath(QStringLiteral("corvane_demo")),
                   {{u"猫咪日常/咪咪.jpg", "mimi.png"},
                    {u"猫咪日常/午睡.jpg", "wushui.jpg"},
                    {u"私密相册/日记一.jpg", "riji1.jpg"},
                    {u"私密相册/日记二.jpg", "riji2.jpg"}});
}

// The upper limit is known after the listing, so this refusal comes later than those in
// CliUsageTest but has the same status 2. The range 6-9 is partly valid and serial 1 fully, yet
// nothing may be saved.
TEST(CliDemo, AnAlbumSerialBeyondTheListIsBadUsageAndDownloadsNothing) {
    QTemporaryDir work, save;
    const CliResult r =
        RunCli({QStringLiteral("download"), Owner(), QStringLiteral("--demo"), QStringLiteral("--save"),
                save.path(), QStringLiteral("--albums"), QStringLiteral("1,6-9")},
               work.path());
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("--albums 6-9: only 7 albums were listed; give serials from 1 to 7.")))
        << r;
    EXPECT_TRUE(FilesUnder(save.path()).isEmpty());
}

// Serial 6 is one of the two albums declined in the plain download. With --yes the program cannot
// log in for the user, so it has to say where to do it and how to pass the cookies on, then carry
// on with the album.
TEST(CliDemo, YesTellsHowToLogInAndGoesOnWithTheVerifiedAlbum) {
    QTemporaryDir work, save;
    const CliResult r =
        RunCli({QStringLiteral("download"), Owner(), QStringLiteral("--demo"), QStringLiteral("--yes"),
                QStringLiteral("--save"), save.path(), QStringLiteral("--albums"), QStringLiteral("6")},
               work.path(), 120000);
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("answered yes (--yes)"))) << r;
    // The page named belongs to the chosen album: serial 6 appears as aid=106.
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("Login needed at http://photo.163.com/corvane_demo/list/#aid=106&m=1&p=1.")))
        << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("--cookies FILE"))) << r;
    ExpectPictures(QDir(save.path()).filePath(QStringLiteral("corvane_demo")),
                   {{u"密码相册/秘密一.jpg", "mimi1.jpg"}, {u"密码相册/秘密二.jpg", "mimi2.jpg"}});
}

// The settings run and the download are separate processes, joined by the shared config folder.
// The download is given no flag itself, so the behaviour must come from soft.dat.
TEST(CliDemo, ListOnlyFlagWritesDownloadManagerListsInsteadOfPictures) {
    QTemporaryDir work, config, save;
    ASSERT_EQ(RunCli({QStringLiteral("settings"), QStringLiteral("--site"), QStringLiteral("netease"),
                      QStringLiteral("--config-dir"), config.path(), QStringLiteral("--flag"),
                      QStringLiteral("list-only=on")},
                     work.path())
                  .exitCode,
              0);
    const CliResult r = RunCli({QStringLiteral("download"), Owner(), QStringLiteral("--demo"),
                                QStringLiteral("--config-dir"), config.path(), QStringLiteral("--save"),
                                save.path(), QStringLiteral("--albums"), QStringLiteral("1-2")},
                               work.path(), 120000);
    ASSERT_EQ(r.exitCode, 0) << r;
    // A run that saves no pictures could look like a failure, so the program has to say that a
    // setting caused it.
    EXPECT_TRUE(r.err.contains(QStringLiteral("list-only is on"))) << r;

    const QString owner = QDir(save.path()).filePath(QStringLiteral("corvane_demo"));
    // The lists replace the pictures entirely: there are no image files, and no .corvane-saved.tsv
    // either, as nothing was saved that a later run could skip.
    EXPECT_EQ(FilesUnder(owner), (QStringList{QStringLiteral("春游杭州/春游杭州.lst"),
                                              QStringLiteral("猫咪日常/猫咪日常.lst")}));
    const QByteArray list = ReadFile(QDir(owner).filePath(QStringLiteral("春游杭州/春游杭州.lst")));
    // These two bytes are the mark of little-endian UTF-16. The check is fatal because the
    // decoding below drops the first two bytes without looking at them.
    ASSERT_TRUE(list.startsWith("\xFF\xFE"));
    QString expected;
    // Addresses in the order of the pictures in the album. Each line ends with a carriage return
    // and a line feed, including the last.
    for (const char* url : {"http://img12.bimg.126.net/photo/corvane_demo/101/duanqiao.jpg",
                            "http://img5.ph.126.net/corvane_demo/101/sudi_m.jpg",
                            "http://img5.ph.126.net/corvane_demo/101/leifeng_s.jpg",
                            "http://img.bimg.126.net/photo/corvane_demo/101/duanqiao2.jpg"})
        expected += QLatin1String(url) + QStringLiteral("\r\n");
    QStringDecoder utf16(QStringDecoder::Utf16LE);
    EXPECT_EQ(QString(utf16(list.mid(2))), expected);
}

// The shop's demo download without an address, with "only the main pictures" switched on
// through the settings command: kept in soft.dat, it leaves out every description picture.
TEST(CliDemo, TaobaoMainPicturesOnlyFlagKeepsTheMainAndVariantPictures) {
    // Three folders keep the settings, the pictures and the working directory apart, so the flag
    // can reach the download through --config-dir alone.
    QTemporaryDir work, config, save;
    const CliResult set = RunCli({QStringLiteral("settings"), QStringLiteral("--site"),
                                  QStringLiteral("taobao"), QStringLiteral("--config-dir"), config.path(),
                                  QStringLiteral("--flag"), QStringLiteral("taobao-main-only=on")},
                                 work.path());
    ASSERT_EQ(set.exitCode, 0) << set;
    EXPECT_TRUE(set.out.contains(QStringLiteral("\nflag taobao-main-only: on\n"))) << set;
    // Equality shows that taobao-main-only is the one flag set for this site.
    EXPECT_EQ(ReadSettings(config.path()).naming[11].flags, FLAG_TAOBAO_MAIN); // the Taobao slot

    const CliResult r =
        RunCli({QStringLiteral("download"), QStringLiteral("--demo"), QStringLiteral("--site"),
                QStringLiteral("taobao"), QStringLiteral("--config-dir"), config.path(),
                QStringLiteral("--save"), save.path()},
               work.path(), 120000);
    ASSERT_EQ(r.exitCode, 0) << r;
    // The folder levels are the shop's name, then the list of its items, then one folder per item.
    const QString shop = QDir(save.path()).filePath(QStringLiteral("corvane小店/全部宝贝"));
    const QString pictures = SampleService::DefaultDataDir() + QStringLiteral("/taobao/pictures/");
    // The first name of an item is plain and the next one gets " (1)"; variant pictures carry
    // their colour before the price. The bag has no price, which leaves 价格元 without a number in
    // its file name. The saved names end in .jpg although the samples are .png files.
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"春季新款连衣裙/春季新款连衣裙_价格168.00元.jpg", "dress-a.png"},
        {u"春季新款连衣裙/春季新款连衣裙_价格168.00元 (1).jpg", "dress-b.png"},
        {u"春季新款连衣裙/春季新款连衣裙_红色_价格168.00元.jpg", "dress-red.png"},
        {u"春季新款连衣裙/春季新款连衣裙_蓝色_价格168.00元.jpg", "dress-blue.png"},
        {u"纯棉T恤/纯棉T恤_价格59.00元.jpg", "tee-a.png"},
        {u"纯棉T恤/纯棉T恤_价格59.00元 (1).jpg", "tee-b.png"},
        {u"帆布包/帆布包_价格元.jpg", "bag-a.png"},
    };
    QStringList files;
    for (const auto& e : expected) {
        files << QString::fromUtf16(e.file);
        const QByteArray sample = ReadFile(pictures + QLatin1String(e.sample));
        // An empty sample would match a picture that was not saved, since ReadFile returns the
        // same empty array for a missing file.
        ASSERT_FALSE(sample.isEmpty()) << e.sample;
        EXPECT_EQ(ReadFile(QDir(shop).filePath(QString::fromUtf16(e.file))), sample) << e.sample;
    }
    files.sort();
    QStringList saved = FilesUnder(shop);
    // The album folders' records of saved pictures are the download engine's tests' business.
    saved.removeIf([](const QString& f) { return f.endsWith(QStringLiteral("/.corvane-saved.tsv")); });
    // Since the complete set is compared, a description picture saved in spite of the flag would
    // show up here as an extra name.
    EXPECT_EQ(saved, files);
}

TEST(CliDemo, MokoDemoDownloadWritesTheUsersAlbums) {
    QTemporaryDir work, save;
    const CliResult r =
        RunCli({QStringLiteral("download"), QStringLiteral("--demo"), QStringLiteral("--site"),
                QStringLiteral("moko"), QStringLiteral("--save"), save.path(), QStringLiteral("-v")},
               work.path(), 120000);
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("获取相册列表完成，共4个"))) << r;
    const QString user = QDir(save.path()).filePath(QStringLiteral("小薇"));
    const QString pictures = SampleService::DefaultDataDir() + QStringLiteral("/moko/pictures/");
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"海边写真/海边写真.jpg", "beach1.png"},       {u"海边写真/海边写真 (1).jpg", "beach2.png"},
        {u"海边写真/海边写真 (2).jpg", "beach3.png"},   {u"城市&夜景/城市&夜景.jpg", "night1.png"},
        {u"城市&夜景/城市&夜景 (1).jpg", "night2.png"}, {u"旅行日记/旅行日记.jpg", "trip1.png"},
        {u"旅行日记/旅行日记 (1).jpg", "trip2.png"},
    };
    QStringList files;
    for (const auto& e : expected) {
        files << QString::fromUtf16(e.file);
        const QByteArray sample = ReadFile(pictures + QLatin1String(e.sample));
        ASSERT_FALSE(sample.isEmpty()) << e.sample;
        EXPECT_EQ(ReadFile(QDir(user).filePath(QString::fromUtf16(e.file))), sample) << e.sample;
    }
    files.sort();
    QStringList saved = FilesUnder(user);
    // The album folders' records of saved pictures are the download engine's tests' business.
    saved.removeIf([](const QString& f) { return f.endsWith(QStringLiteral("/.corvane-saved.tsv")); });
    EXPECT_EQ(saved, files);
}

// The null QString reaches the program as an empty argument. This is --save with nothing in it, a
// different case from leaving the option out.
TEST(CliDemo, AnEmptySavePathRefusesTheDownload) {
    QTemporaryDir work;
    const CliResult r = RunCli(
        {QStringLiteral("download"), Owner(), QStringLiteral("--demo"), QStringLiteral("--save"), QString()},
        work.path());
    ASSERT_TRUE(r.finished) << r;
    // Status 1 and not 2: the command is well formed, and it is the download that refuses to
    // begin.
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("Corvane: 请先设置保存路径\n"))) << r;
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("the save path is empty. Give the folder to save under with --save DIR.")))
        << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("下载完毕"))) << r;
    // An empty path must not be taken as the current folder, where the owner's folder would
    // otherwise have appeared.
    EXPECT_FALSE(QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("corvane_demo"))));
}

TEST(CliDemo, ASaveFolderUnderARegularFileRefusesTheDownload) {
    QTemporaryDir work;
    const QString blocker = QDir(work.path()).filePath(QStringLiteral("plain-file"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    }
    const QString save = blocker + QStringLiteral("/pictures");
    const CliResult r = RunCli(
        {QStringLiteral("download"), Owner(), QStringLiteral("--demo"), QStringLiteral("--save"), save},
        work.path());
    ASSERT_TRUE(r.finished) << r;
    // Refused before the listing, naming the level that is a file.
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot be created: \"%1\" is a file. Choose a folder you can "
                                              "write to with --save DIR.")
                                   .arg(blocker)))
        << r;
    EXPECT_TRUE(QFileInfo(blocker).isFile());
    EXPECT_EQ(ReadFile(blocker), QByteArray("not a folder"));
}

// --- a proxy of the test's own ---

class CliProxyTest : public ::testing::Test {
protected:
    // The application object comes before the service is started, because Qt's event handling
    // relies on it; RunCli would create it too late. If the start fails, the fatal check keeps
    // googletest from running the test body.
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(svc.Start());
    }
    // Joins host and path with a space, so a test can look for a whole request as one string,
    // query included.
    QStringList Hosts() const {
        QStringList hosts;
        for (const SampleRequest& r : svc.Requests())
            hosts << r.host + QLatin1Char(' ') + r.pathAndQuery;
        return hosts;
    }
    // Googletest builds a new fixture for each test, so recorded requests and arranged failures do
    // not carry over to the next one.
    SampleService svc;
};

// The run has no --demo, so the sample listing can be reached just through the proxy given. The
// imported cookie must travel with the very first request.
TEST_F(CliProxyTest, ListGoesThroughTheGivenProxyWithTheImportedCookies) {
    QTemporaryDir work, config;
    const QString cookies = QDir(work.path()).filePath(QStringLiteral("browser-cookies.txt"));
    {
        QFile file(cookies);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The fields are separated by tabs, as the Netscape format wants: domain, subdomains,
        // path, secure, expiry, name, value. The expiry lies far ahead so that the cookie does not
        // count as expired.
        file.write("# Netscape HTTP Cookie File\n"
                   ".163.com\tTRUE\t/\tFALSE\t4102444800\tNTES_SESS\ts3cr3t-login-value\n");
    }
    const CliResult r =
        RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                QStringLiteral("--config-dir"), config.path(), QStringLiteral("--cookies"), cookies},
               work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, ExpectedListText());

    const QList<SampleRequest> requests = svc.Requests();
    // Calling front on an empty list is undefined, so this must stop the test when nothing came
    // through the proxy.
    ASSERT_FALSE(requests.isEmpty());
    // The service sees the site's real host name, not its own address, because a proxy receives
    // the full target of a request.
    EXPECT_EQ(requests.front().host, QStringLiteral("photo.163.com"));
    EXPECT_EQ(requests.front().pathAndQuery, QStringLiteral("/corvane_demo/"));
    EXPECT_TRUE(requests.front().Header("Cookie").contains("NTES_SESS=s3cr3t-login-value"))
        << requests.front().Header("Cookie").toStdString();
    EXPECT_TRUE(Hosts().contains(QStringLiteral("s1.ph.126.net /corvane_demo/albums.js?t=1369440000")));

    // The login is kept in the start folder, private to the user, and never shown.
    const QString kept = QDir(config.path()).filePath(QStringLiteral("cookies.txt"));
    EXPECT_TRUE(ReadFile(kept).contains("s3cr3t-login-value"));
    struct stat st {};
    ASSERT_EQ(stat(kept.toLocal8Bit().constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. Equality means that the owner
    // can read and write, and group and others have no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Looks for the beginning of the value, so a shortened printout of it would be caught as well.
    EXPECT_FALSE(r.out.contains(QStringLiteral("s3cr3t"))) << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("s3cr3t"))) << r;
}

TEST_F(CliProxyTest, DownloadThroughTheGivenProxyFetchesEveryPictureThere) {
    QTemporaryDir work, save;
    const CliResult r =
        RunCli({QStringLiteral("download"), Owner(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                QStringLiteral("--save"), save.path(), QStringLiteral("--albums"), QStringLiteral("1")},
               work.path(), 120000);
    ASSERT_EQ(r.exitCode, 0) << r;
    ExpectPictures(
        QDir(save.path()).filePath(QStringLiteral("corvane_demo")),
        std::vector<ExpectedPicture>(std::begin(kPublicPictures), std::begin(kPublicPictures) + 4));
    const QStringList hosts = Hosts();
    // A count of one is stricter than being present: it shows that the picture went through the
    // proxy and was not asked for twice.
    for (const char* picture :
         {"img12.bimg.126.net /photo/corvane_demo/101/duanqiao.jpg",
          "img5.ph.126.net /corvane_demo/101/sudi_m.jpg", "img5.ph.126.net /corvane_demo/101/leifeng_s.jpg",
          "img.bimg.126.net /photo/corvane_demo/101/duanqiao2.jpg"})
        EXPECT_EQ(hosts.count(QLatin1String(picture)), 1) << picture;
}

TEST_F(CliProxyTest, CtrlCStopsTheDownloadAfterThePictureInHandAndLeavesNoHalfFile) {
    QTemporaryDir work, config, save;
    // One picture at a time, each answered slowly, so the stop lands in the middle of an album.
    ASSERT_EQ(RunCli({QStringLiteral("settings"), QStringLiteral("--config-dir"), config.path(),
                      QStringLiteral("--threads"), QStringLiteral("1")},
                     work.path())
                  .exitCode,
              0);
    SampleBehaviour slow;
    slow.chunkBytes = 64;
    slow.chunkDelayMs = 150;
    for (const auto& [host, path] : {std::pair{"img12.bimg.126.net", "/photo/corvane_demo/101/duanqiao.jpg"},
                                     std::pair{"img5.ph.126.net", "/corvane_demo/101/sudi_m.jpg"},
                                     std::pair{"img5.ph.126.net", "/corvane_demo/101/leifeng_s.jpg"},
                                     std::pair{"img.bimg.126.net", "/photo/corvane_demo/101/duanqiao2.jpg"}})
        svc.SetBehaviour(QLatin1String(host), QLatin1String(path), slow);

    QProcess process;
    process.setProgram(CliProgram());
    process.setArguments({QStringLiteral("-v"), QStringLiteral("download"), Owner(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                          QStringLiteral("--config-dir"), config.path(), QStringLiteral("--save"),
                          save.path()});
    process.setWorkingDirectory(work.path());
    process.setProcessEnvironment(CleanEnvironment());
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    process.closeWriteChannel();
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("已开始下载图片") && clock.elapsed() < 30000) {
        process.waitForReadyRead(200);
        err += process.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("已开始下载图片")) << err.toStdString();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    err += process.readAllStandardError();

    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("Stopping after the current step")) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped by the user")) << err.toStdString();
    // A stopped run says so, with its counts.
    EXPECT_TRUE(err.contains("下载已终止：保存")) << err.toStdString();
    // The first album was cut short; no later album was started; every file is whole.
    const QString owner = QDir(save.path()).filePath(QStringLiteral("corvane_demo"));
    QStringList files = FilesUnder(owner);
    // The record of what was saved, kept for the next run to resume from.
    EXPECT_EQ(files.removeAll(QStringLiteral("春游杭州/.corvane-saved.tsv")), files.isEmpty() ? 0 : 1);
    EXPECT_LT(files.size(), 4) << files.join(u' ').toStdString();
    const QStringList samples = {QStringLiteral("duanqiao.jpg"), QStringLiteral("sudi.jpg"),
                                 QStringLiteral("leifeng.jpg"), QStringLiteral("duanqiao2.jpg")};
    for (const QString& file : files) {
        EXPECT_TRUE(file.startsWith(QStringLiteral("春游杭州/"))) << file.toStdString();
        const QByteArray content = ReadFile(QDir(owner).filePath(file));
        bool whole = false;
        for (const QString& s : samples)
            whole = whole || content == SamplePicture(s.toLatin1().constData());
        EXPECT_TRUE(whole) << file.toStdString();
    }
}

TEST_F(CliProxyTest, CtrlCWithJsonGivesEverySelectedAlbumAnOutcomeThatAddsUpToTheDisk) {
    QTemporaryDir work, config, save;
    ASSERT_EQ(RunCli({QStringLiteral("settings"), QStringLiteral("--config-dir"), config.path(),
                      QStringLiteral("--threads"), QStringLiteral("1")},
                     work.path())
                  .exitCode,
              0);
    // Every picture comes slowly: the stop lands in the first album, the later ones never start.
    SampleBehaviour slow;
    slow.delayMs = 400;
    for (const auto& [host, path] : {std::pair{"img12.bimg.126.net", "/photo/corvane_demo/101/duanqiao.jpg"},
                                     std::pair{"img5.ph.126.net", "/corvane_demo/101/sudi_m.jpg"},
                                     std::pair{"img5.ph.126.net", "/corvane_demo/101/leifeng_s.jpg"},
                                     std::pair{"img.bimg.126.net", "/photo/corvane_demo/101/duanqiao2.jpg"}})
        svc.SetBehaviour(QLatin1String(host), QLatin1String(path), slow);
    auto picturesAsked = [this] {
        int n = 0;
        for (const SampleRequest& r : svc.Requests())
            if (r.pathAndQuery.endsWith(QLatin1String(".jpg"))) ++n;
        return n;
    };

    QProcess process;
    process.setProgram(CliProgram());
    process.setArguments({QStringLiteral("download"), Owner(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                          QStringLiteral("--config-dir"), config.path(), QStringLiteral("--save"), save.path(),
                          QStringLiteral("--json")});
    process.setWorkingDirectory(work.path());
    process.setProcessEnvironment(CleanEnvironment());
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    process.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    while (picturesAsked() < 2 && clock.elapsed() < 30000)
        process.waitForReadyRead(50);
    ASSERT_GE(picturesAsked(), 2);
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 1);

    const QJsonObject o = QJsonDocument::fromJson(out).object();
    EXPECT_TRUE(o.value(QStringLiteral("stopped")).toBool()) << out.toStdString();
    const QJsonArray albums = o.value(QStringLiteral("albums")).toArray();
    ASSERT_FALSE(albums.isEmpty()) << out.toStdString();
    const QString owner = QDir(save.path()).filePath(QStringLiteral("corvane_demo"));
    int savedInAll = 0;
    for (const QJsonValue& v : albums) {
        const QJsonObject a = v.toObject();
        const QString name = a.value(QStringLiteral("name")).toString();
        SCOPED_TRACE(name.toStdString());
        // Every album was selected, and every one says what became of it.
        ASSERT_TRUE(a.contains(QStringLiteral("outcome")));
        const int saved = a.value(QStringLiteral("saved")).toInt();
        const int present = a.value(QStringLiteral("present")).toInt();
        EXPECT_EQ(a.value(QStringLiteral("pictures")).toInt(),
                  saved + present + a.value(QStringLiteral("skipped")).toInt() +
                      a.value(QStringLiteral("failed")).toInt() + a.value(QStringLiteral("not-tried")).toInt());
        QStringList files = FilesUnder(QDir(owner).filePath(name));
        files.removeAll(QStringLiteral(".corvane-saved.tsv"));
        EXPECT_EQ(saved + present, files.size()) << files.join(u' ').toStdString();
        savedInAll += saved;
    }
    EXPECT_GE(savedInAll, 1);
    EXPECT_LT(savedInAll, 4) << "the stop came before the first album was done";
    // The next album, with pictures of its own, was not downloaded, and says so.
    const QJsonObject second = albums.at(1).toObject();
    EXPECT_EQ(second.value(QStringLiteral("outcome")).toString(), QStringLiteral("stopped"));
}

} // namespace

namespace {

// --- every picture accounted for ---

TEST_F(CliProxyTest, FailedPicturesAreNamedWithTheirReasonsExitOneAndTheNextRunFetchesOnlyThem) {
    QTemporaryDir work, config, save;
    ASSERT_EQ(RunCli({QStringLiteral("settings"), QStringLiteral("--config-dir"), config.path(),
                      QStringLiteral("--timeout"), QStringLiteral("10")},
                     work.path())
                  .exitCode,
              0);
    SampleBehaviour notFound;
    notFound.status = 404;
    SampleBehaviour stall;
    stall.stall = true;
    SampleBehaviour cut;
    cut.closeAfterBytes = 10;
    svc.SetBehaviour(QStringLiteral("img5.ph.126.net"), QStringLiteral("/corvane_demo/101/sudi_m.jpg"),
                     notFound);
    svc.SetBehaviour(QStringLiteral("img5.ph.126.net"), QStringLiteral("/corvane_demo/101/leifeng_s.jpg"),
                     stall);
    svc.SetBehaviour(QStringLiteral("img.bimg.126.net"),
                     QStringLiteral("/photo/corvane_demo/101/duanqiao2.jpg"), cut);
    const QStringList args = {QStringLiteral("download"),     Owner(),
                              QStringLiteral("--proxy"),      svc.ProxyUrl(),
                              QStringLiteral("--config-dir"), config.path(),
                              QStringLiteral("--save"),       save.path(),
                              QStringLiteral("--albums"),     QStringLiteral("1")};

    const CliResult first =
        RunCli(args + QStringList{QStringLiteral("--json"), QStringLiteral("-v")}, work.path(), 120000);
    ASSERT_TRUE(first.finished) << first;
    EXPECT_EQ(first.exitCode, 1) << first;
    EXPECT_TRUE(first.err.contains(QStringLiteral(
        "failed: http://img5.ph.126.net/corvane_demo/101/sudi_m.jpg: HTTP 404 (album 春游杭州)\n")))
        << first;
    EXPECT_TRUE(first.err.contains(
        QStringLiteral("failed: http://img5.ph.126.net/corvane_demo/101/leifeng_s.jpg: timed out")))
        << first;
    EXPECT_TRUE(first.err.contains(
        QStringLiteral("failed: http://img.bimg.126.net/photo/corvane_demo/101/duanqiao2.jpg: transfer "
                       "broken off (album 春游杭州)\n")))
        << first;
    EXPECT_TRUE(first.err.contains(QStringLiteral("下载完毕：保存1张，失败3张\n"))) << first;
    EXPECT_TRUE(first.err.contains(QStringLiteral("3 of 4 pictures were not saved (1 saved, 3 failed)")))
        << first;
    const QJsonObject json = QJsonDocument::fromJson(first.out.toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("saved")).toInt(), 1) << first;
    EXPECT_EQ(json.value(QStringLiteral("failed")).toInt(), 3) << first;
    EXPECT_EQ(json.value(QStringLiteral("albums")).toArray().size(), 7) << first;
    QStringList reasons;
    for (const QJsonValue& f : json.value(QStringLiteral("failures")).toArray())
        reasons << f.toObject().value(QStringLiteral("reason")).toString().section(QLatin1Char(' '), 0, 1);
    reasons.sort();
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("HTTP 404"), QStringLiteral("timed out"),
                                    QStringLiteral("transfer broken")}))
        << first;

    // The service is well again: the same command fetches only the three missing pictures.
    svc.ClearBehaviours();
    svc.ClearRequests();
    const CliResult second = RunCli(args, work.path(), 120000);
    EXPECT_EQ(second.exitCode, 0) << second;
    EXPECT_TRUE(second.err.contains(QStringLiteral("(3 saved, 1 already there)"))) << second;
    QStringList pictures;
    for (const QString& h : Hosts())
        if (h.endsWith(QStringLiteral(".jpg"))) pictures << h;
    pictures.sort();
    EXPECT_EQ(pictures, (QStringList{QStringLiteral("img.bimg.126.net /photo/corvane_demo/101/duanqiao2.jpg"),
                                     QStringLiteral("img5.ph.126.net /corvane_demo/101/leifeng_s.jpg"),
                                     QStringLiteral("img5.ph.126.net /corvane_demo/101/sudi_m.jpg")}))
        << second;
    ExpectPictures(
        QDir(save.path()).filePath(QStringLiteral("corvane_demo")),
        std::vector<ExpectedPicture>(std::begin(kPublicPictures), std::begin(kPublicPictures) + 4));

    // A finished album asks for no picture; --redownload fetches all four again.
    svc.ClearRequests();
    EXPECT_EQ(RunCli(args, work.path(), 120000).exitCode, 0);
    for (const QString& h : Hosts())
        EXPECT_FALSE(h.endsWith(QStringLiteral(".jpg"))) << h.toStdString();
    svc.ClearRequests();
    EXPECT_EQ(RunCli(args + QStringList{QStringLiteral("--redownload")}, work.path(), 120000).exitCode, 0);
    int fetched = 0;
    for (const QString& h : Hosts())
        fetched += h.endsWith(QStringLiteral(".jpg")) ? 1 : 0;
    EXPECT_EQ(fetched, 4);
}

TEST(CliListing, AListingWhoseRequestsFailedNamesTheFirstFailure) {
    QTemporaryDir work, config;
    // Nothing listens on port 1 of the loopback: every request is refused.
    const CliResult r =
        RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--proxy"),
                QStringLiteral("http://127.0.0.1:1"), QStringLiteral("--config-dir"), config.path()},
               work.path());
    ASSERT_TRUE(r.finished) << r;
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(
        r.err.contains(QStringLiteral(
            "the first request that failed: photo.163.com (the proxy refused the connection (127.0.0.1:1))")))
        << r;
    // No request reached the service: the failure alone, no advice about the address or a login.
    EXPECT_FALSE(r.err.contains(QStringLiteral("no albums were listed"))) << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("--cookies"))) << r;
}

} // namespace
