// corvane-cli follows the conventions of the command-line download tools: the short options,
// the run's own thread count and timeout, one language per run, refusals before any request,
// one JSON shape, and no file left in the working directory. The program runs as a separate
// process against the bundled sample service.

#include "CliRunner.h"
#include "app/Settings.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kOwner = DemoNeteaseAddress();

QStringList Args(std::initializer_list<QString> args) {
    return QStringList(args);
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A run as a user makes it: no configuration folder chosen, a home of its own.
struct UserRun {
    QTemporaryDir home, work;
    QProcessEnvironment env;
    UserRun() {
        env = CleanEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    }
    QString ConfigFolder() const { return home.filePath(QStringLiteral(".config/corvane")); }
    CliResult Run(const QStringList& args) const { return RunCliWith(args, work.path(), env); }
};

// --- files: the configuration folder, never the working directory ---

TEST(CliFiles, ARunLeavesNoFileInTheWorkingDirectoryAndKeepsItsSettingsInTheConfigFolder) {
    UserRun user;
    ASSERT_TRUE(user.home.isValid() && user.work.isValid());
    const CliResult set = user.Run(Args({"settings", "--site", "netease", "--threads", "8"}));
    ASSERT_EQ(set.exitCode, 0) << set;
    const CliResult list = user.Run(Args({"--demo", "list", kOwner}));
    ASSERT_EQ(list.exitCode, 0) << list;
    EXPECT_EQ(FilesIn(user.work.path()), QStringList()) << "the working directory stays as it was";
    EXPECT_EQ(FilesIn(user.ConfigFolder()), (QStringList{"cookies.txt", "soft.dat"}));
    SettingsBlock block{};
    SettingsFromBytes(block, ReadFile(QDir(user.ConfigFolder()).filePath(QStringLiteral("soft.dat"))));
    EXPECT_EQ(block.down[2].threadCount, 8) << "a settings change is kept";
}

TEST(CliFiles, TheEnvironmentVariableAndAPortableSoftDatChooseTheFolder) {
    UserRun user;
    QTemporaryDir chosen;
    QProcessEnvironment env = user.env;
    env.insert(QStringLiteral("CORVANE_CONFIG_DIR"), chosen.path());
    ASSERT_EQ(RunCliWith(Args({"settings", "--threads", "4"}), user.work.path(), env).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(QDir(chosen.path()).filePath(QStringLiteral("soft.dat"))));
    EXPECT_FALSE(QFileInfo::exists(user.ConfigFolder()));

    // A soft.dat already in the working directory (a portable copy) is used where it is.
    ASSERT_TRUE(QFile::copy(QDir(chosen.path()).filePath(QStringLiteral("soft.dat")),
                            QDir(user.work.path()).filePath(QStringLiteral("soft.dat"))));
    const CliResult r = user.Run(Args({"settings", "--threads", "6"}));
    ASSERT_EQ(r.exitCode, 0) << r;
    SettingsBlock block{};
    SettingsFromBytes(block, ReadFile(QDir(user.work.path()).filePath(QStringLiteral("soft.dat"))));
    EXPECT_EQ(block.down[2].threadCount, 6);
    EXPECT_FALSE(QFileInfo::exists(user.ConfigFolder()));
}

// --- the option table ---

TEST(CliConventions, VersionNamesTheLibraries) {
    QTemporaryDir work;
    for (const QString& option : {QStringLiteral("-V"), QStringLiteral("--version")}) {
        const CliResult r = RunCli({option}, work.path());
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("corvane-cli 13.05.25.01\n"))) << r;
        for (const char* library : {"Qt 6.", "libcurl ", "zlib "})
            EXPECT_TRUE(r.out.contains(QLatin1String(library))) << library << "\n" << r;
    }
}

TEST(CliConventions, HelpIsGroupedUnderTheProgramsName) {
    QTemporaryDir work;
    const CliResult r = RunCli({QStringLiteral("--help")}, work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: corvane-cli "))) << r;
    qsizetype at = 0;
    for (const char* group : {"\nWhat to download:\n", "\nRun options:\n", "\nNetwork and trust:\n", "\nCookies:\n",
                              "\nSettings-only options", "\nProgram:\n"}) {
        const qsizetype found = r.out.indexOf(QLatin1String(group), at);
        EXPECT_GT(found, at) << group << "\n" << r;
        at = std::max(at, found);
    }
    for (const char* option : {"  -d, --save <DIR>", "  -i, --input-file <FILE>", "  -v, --verbose",
                               "  -q, --quiet", "  -V, --version"})
        EXPECT_TRUE(r.out.contains(QLatin1String(option))) << option;
    // --help-all is gone rather than half working.
    const CliResult all = RunCli({QStringLiteral("--help-all")}, work.path());
    EXPECT_EQ(all.exitCode, 2) << all;
    EXPECT_TRUE(all.err.contains(QStringLiteral("Unknown option 'help-all'. Run corvane-cli --help"))) << all;
    EXPECT_FALSE(all.err.contains(QStringLiteral(".."))) << all;
}

struct ValueCase {
    const char* label;
    std::vector<const char*> args;
    std::vector<const char*> lines; // each on standard error, in order
};

class CliValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CliValueTest, EachBadValueHasItsOwnMessage) {
    const ValueCase& c = GetParam();
    QTemporaryDir work;
    QStringList args;
    for (const char* a : c.args)
        args << QString::fromUtf8(a);
    const CliResult r = RunCli(args, work.path());
    EXPECT_EQ(r.exitCode, 2) << r;
    qsizetype at = 0;
    for (const char* line : c.lines) {
        const qsizetype found = r.err.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, 0) << line << "\n" << r;
        if (found >= 0) at = found;
    }
    EXPECT_TRUE(r.out.isEmpty()) << r;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CliValueTest,
    ::testing::Values(
        ValueCase{"RunThreadsAndTimeout",
                  {"download", "x", "--threads", "99", "--timeout", "5"},
                  {"corvane-cli: --threads \"99\": give a whole number from 1 to 15",
                   "\ncorvane-cli: --timeout \"5\": give a whole number from 10 to 65535"}},
        ValueCase{"SettingsThreadsAndTimeout",
                  {"settings", "--threads", "99", "--timeout", "5"},
                  {"corvane-cli: --threads \"99\": give a whole number from 1 to 15",
                   "corvane-cli: --timeout \"5\": give a whole number of seconds, 10 or more",
                   "Nothing was changed."}},
        ValueCase{"UnknownOptionHasOnePeriod", {"list", "x", "-o"}, {"Unknown option 'o'. Run corvane-cli"}},
        ValueCase{"VerboseAndQuiet", {"list", "x", "-v", "-q"}, {"--verbose and --quiet contradict"}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.label); });

// --- refusals before anything is asked ---

class CliRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(svc.Start());
    }
    SampleService svc;
};

TEST_F(CliRefusalTest, AWebAddressNoServiceRecognisesIsRefusedBeforeAnyRequest) {
    QTemporaryDir work;
    const CliResult r =
        RunCli(Args({"list", "http://www.example.org/albums/", "--proxy", svc.ProxyUrl()}), work.path());
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral(
        "corvane-cli: no supported service recognises http://www.example.org/albums/; corvane-cli --help "
        "lists them.")))
        << r;
    EXPECT_TRUE(svc.Requests().isEmpty());
    // A bare name still goes to the selected service (whose own rule then judges it), and --site
    // takes any address.
    const CliResult bare = RunCli(Args({"list", "corvane_demo", "--proxy", svc.ProxyUrl()}), work.path());
    EXPECT_TRUE(bare.err.contains(QStringLiteral("on site 2 (netease"))) << bare;
    EXPECT_FALSE(bare.err.contains(QStringLiteral("no supported service"))) << bare;
    svc.ClearRequests();
    const CliResult withSite = RunCli(
        Args({"list", "http://www.example.org/albums/", "--site", "netease", "--proxy", svc.ProxyUrl()}),
        work.path());
    EXPECT_FALSE(withSite.err.contains(QStringLiteral("no supported service"))) << withSite;
    EXPECT_FALSE(svc.Requests().isEmpty());
}

TEST_F(CliRefusalTest, ASaveFolderThatIsAFileIsRefusedBeforeTheListing) {
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("taken"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const CliResult r = RunCli(Args({"download", kOwner, "--proxy", svc.ProxyUrl(), "-d", file}), work.path());
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("the save folder \"%1\" is a file. Choose a folder").arg(file))) << r;
    EXPECT_TRUE(svc.Requests().isEmpty());
}

TEST(CliCookies, AMissingFileSaysWhyAndAMalformedLineIsNamedByItsNumber) {
    QTemporaryDir work;
    const CliResult missing = RunCli(
        Args({"--demo", "list", kOwner, "--cookies", work.filePath(QStringLiteral("nowhere.txt"))}), work.path());
    EXPECT_EQ(missing.exitCode, 2) << missing;
    EXPECT_TRUE(missing.err.contains(QStringLiteral("nowhere.txt\": there is no such file."))) << missing;

    const QString cookies = work.filePath(QStringLiteral("cookies.in.txt"));
    QFile f(cookies);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# Netscape HTTP Cookie File\n"
            ".163.com\tTRUE\t/\tFALSE\t0\tNTES_SESS\tabc\n"
            "\n"
            "this line is no cookie\n"
            "#HttpOnly_.163.com\tTRUE\t/\tFALSE\t0\tP_INFO\tdef\n");
    f.close();
    const CliResult r = RunCli(Args({"--demo", "list", kOwner, "--cookies", cookies}), work.path());
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("cookies.in.txt\" line 4 is no cookie"))) << r;
    EXPECT_EQ(r.err.count(QStringLiteral(" is no cookie")), 1) << r;
}

// --- what a run says, and in which language ---

TEST(CliTalk, OneLanguagePerRunAndTheWindowsLinesOnlyWhenVerbose) {
    QTemporaryDir work, save;
    const QStringList args = Args({"--demo", "download", kOwner, "-d", save.path(), "--albums", "1-2"});
    const CliResult normal = RunCli(args, work.path());
    ASSERT_EQ(normal.exitCode, 0) << normal;
    EXPECT_TRUE(normal.err.contains(QStringLiteral("Listed 7 albums.\n"))) << normal;
    EXPECT_TRUE(normal.err.contains(QStringLiteral("Album 2 of 2: 猫咪日常\n"))) << normal;
    for (const char* windowText : {"正在获取相册列表", "获取相册列表完成", "正在下载第", "已下载", "下载完毕"})
        EXPECT_FALSE(normal.err.contains(QString::fromUtf8(windowText))) << windowText << "\n" << normal;

    QProcessEnvironment chinese = CleanEnvironment();
    chinese.insert(QStringLiteral("CORVANE_CONFIG_DIR"), work.path());
    chinese.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("zh_CN.UTF-8"));
    QTemporaryDir save2;
    const CliResult zh = RunCliWith(Args({"--demo", "download", kOwner, "-d", save2.path(), "--albums", "1-2"}),
                                    work.path(), chinese);
    ASSERT_EQ(zh.exitCode, 0) << zh;
    EXPECT_TRUE(zh.err.contains(QStringLiteral("获取相册列表完成，共7个\n"))) << zh;
    EXPECT_TRUE(zh.err.contains(QStringLiteral("正在下载第2/2个图集：猫咪日常\n"))) << zh;
    EXPECT_TRUE(zh.err.contains(QStringLiteral("下载完毕：2个相册共6张图片（保存6张）"))) << zh;
    for (const char* english : {"Listed ", "Album ", "Done:", "Demo:", " saved"})
        EXPECT_FALSE(zh.err.contains(QLatin1String(english))) << english << "\n" << zh;

    // -v adds the window's status lines, each on a line of its own, as the window words them.
    QTemporaryDir save3;
    const CliResult verbose =
        RunCli(Args({"--demo", "download", kOwner, "-d", save3.path(), "--albums", "1-2", "-v"}), work.path());
    ASSERT_EQ(verbose.exitCode, 0) << verbose;
    for (const char* line : {"\n获取相册列表完成，共7个\n", "\n正在下载第1/2个图集\n", "\n已下载4/4......\n",
                             "\n下载完毕\n", "Listed 7 albums.\n"})
        EXPECT_TRUE(verbose.err.contains(QString::fromUtf8(line))) << line << "\n" << verbose;

    // -q: errors and questions only.
    QTemporaryDir save4;
    const CliResult quiet = RunCli(Args({"--demo", "download", kOwner, "-d", save4.path(), "-q"}), work.path());
    EXPECT_EQ(quiet.exitCode, 1) << quiet; // two albums ask for a verification, declined
    EXPECT_FALSE(quiet.err.contains(QStringLiteral("Listed"))) << quiet;
    EXPECT_FALSE(quiet.err.contains(QStringLiteral("Done:"))) << quiet;
    EXPECT_FALSE(quiet.err.contains(QStringLiteral("Demo:"))) << quiet;
    EXPECT_EQ(quiet.err.count(QStringLiteral("是否进行验证")), 4) << quiet; // each question and its album's line
    EXPECT_EQ(quiet.err.count(QStringLiteral("answered no")), 2) << quiet;
}

// --- input, the run's own parameters, selection and JSON ---

TEST(CliConventions, InputFromStandardInputAndAListOfTheChosenAlbums) {
    QTemporaryDir work;
    const CliResult r = RunCliWith(Args({"--demo", "list", "-i", "-", "--albums", "2,4"}), work.path(),
                                   CleanEnvironment(), 120000,
                                   QByteArray("# owners\n") + kOwner.toUtf8() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("2\t猫咪日常\t")) ) << r;
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 2) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n4\t私密相册\t"))) << r;

    const CliResult beyond = RunCli(Args({"--demo", "list", kOwner, "--albums", "9"}), work.path());
    EXPECT_EQ(beyond.exitCode, 2) << beyond;
    EXPECT_TRUE(beyond.err.contains(QStringLiteral("--albums 9: only 7 albums were listed"))) << beyond;
}

TEST(CliConventions, ARunsThreadsAndTimeoutAreNotKept) {
    QTemporaryDir work, save;
    ASSERT_EQ(RunCli(Args({"settings"}), work.path()).exitCode, 0);
    const QByteArray before = ReadFile(work.filePath(QStringLiteral("soft.dat")));
    const CliResult r = RunCli(
        Args({"--demo", "download", kOwner, "-d", save.path(), "--albums", "1", "--threads", "1", "--timeout", "60"}),
        work.path());
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(ReadFile(work.filePath(QStringLiteral("soft.dat"))), before);
}

TEST(CliConventions, DownloadJsonHasOneShapeAndCountsTheAlbumsOutcomes) {
    QTemporaryDir work, save;
    const CliResult r = RunCli(Args({"--demo", "download", kOwner, "-d", save.path(), "--json"}), work.path());
    ASSERT_EQ(r.exitCode, 1) << r;
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray owners = o.value(QStringLiteral("owners")).toArray();
    ASSERT_EQ(owners.size(), 1) << r;
    EXPECT_EQ(owners.at(0).toObject().value(QStringLiteral("address")).toString(), kOwner);
    // Counted from the albums themselves: the summary and the albums cannot disagree.
    QJsonObject counted;
    for (const QJsonValue& v : o.value(QStringLiteral("albums")).toArray()) {
        const QJsonObject album = v.toObject();
        EXPECT_EQ(album.value(QStringLiteral("owner")).toString(), kOwner);
        const QString outcome = album.value(QStringLiteral("outcome")).toString();
        counted.insert(outcome, counted.value(outcome).toInt() + 1);
    }
    EXPECT_EQ(o.value(QStringLiteral("albumOutcomes")).toObject(), counted) << r;
    EXPECT_EQ(counted.value(QStringLiteral("skipped")).toInt(), 2) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("; albums: 4 downloaded, 1 empty, 2 skipped."))) << r;
}

TEST(CliConventions, ADryRunPrintsTheFilesADownloadSavesAndMakesNothing) {
    QTemporaryDir work, parent;
    const QString save = parent.filePath(QStringLiteral("pictures"));
    const CliResult sim =
        RunCli(Args({"--demo", "download", kOwner, "-d", save, "--albums", "1-2", "--simulate"}), work.path());
    ASSERT_EQ(sim.exitCode, 0) << sim;
    EXPECT_FALSE(QFileInfo::exists(save)) << "a dry run makes no folder";
    EXPECT_TRUE(sim.err.contains(QStringLiteral("nothing was downloaded"))) << sim;
    QStringList simulated = sim.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    simulated.sort();

    const CliResult urls =
        RunCli(Args({"--demo", "download", kOwner, "-d", save, "--albums", "1-2", "--get-urls"}), work.path());
    ASSERT_EQ(urls.exitCode, 0) << urls;
    const QStringList addresses = urls.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(addresses.size(), simulated.size()) << urls;
    EXPECT_TRUE(addresses.contains(QStringLiteral("http://img8.ph.126.net/corvane_demo/102/mimi.png"))) << urls;

    // The real download saves exactly the files the dry run named.
    const CliResult real = RunCli(Args({"--demo", "download", kOwner, "-d", save, "--albums", "1-2"}), work.path());
    ASSERT_EQ(real.exitCode, 0) << real;
    QStringList saved;
    for (const auto& [name, content] : Tree(save))
        if (!name.endsWith(QStringLiteral(".corvane-saved.tsv"))) saved << QDir(save).filePath(name);
    saved.sort();
    EXPECT_EQ(saved, simulated);
    EXPECT_EQ(simulated.size(), 6);

    const CliResult listSim = RunCli(Args({"--demo", "list", kOwner, "--simulate"}), work.path());
    EXPECT_EQ(listSim.exitCode, 2) << listSim;
}

} // namespace
