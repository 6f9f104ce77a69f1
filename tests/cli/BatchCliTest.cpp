// corvane-cli for batch runs: several owners in one command or from an input file, host limits
// and throttled hosts, album.json beside the pictures. The program runs as a separate process
// against the bundled sample service (--demo, or started here and given as --proxy).

#include "CliRunner.h"
#include "app/Settings.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

// Judges each run of the program by its exit status, its two output streams and the files it
// leaves. Several tests compare runs with each other: runs for one owner at a time give the
// expected text or tree, and the combined run must match it. Tests on the CliBatchProxy fixture
// start the sample service inside the test process, so they can set delays or refusals before a
// run and read the recorded requests after it. A parameter table covers refused arguments. Each
// test makes its own temporary directories, so no files pass from one to another.
QStringList Names(const std::map<QString, QByteArray>& tree) {
    QStringList names;
    for (const auto& [name, content] : tree)
        names << name;
    return names;
}

// Both addresses are built during static initialisation, normally before main and before an
// application object exists, so the Demo functions must not depend on either. The 5 is the site
// number that album.json reports for this owner further down.
const QString kNetease = DemoNeteaseAddress();
const QString kSite56 = DemoAddress(5);

// Lets a call mix plain literals with QString values: each element is converted to QString on its
// way into the list.
QStringList Args(std::initializer_list<QString> list) {
    return QStringList(list);
}

// The two single runs save into the same directory, so its tree is the union of both owners. The
// combined run and the input-file run each get an empty directory and must rebuild exactly that
// union.
TEST(CliBatch, TwoOwnersInOneCommandAndAnInputFileGiveTheTreeOfSeparateRuns) {
    QTemporaryDir work, separate, together, fromFile;
    const CliResult first =
        RunCli(Args({"--demo", "download", kNetease, "--save", separate.path()}), work.path());
    // The sample owner's verification albums are declined without a terminal: status 1.
    ASSERT_EQ(first.exitCode, 1) << first;
    const CliResult second =
        RunCli(Args({"--demo", "download", kSite56, "--save", separate.path()}), work.path());
    ASSERT_EQ(second.exitCode, 0) << second;
    const std::map<QString, QByteArray> expected = Tree(separate.path());
    // Guards the comparisons below: with at least nine files expected, two empty or nearly empty
    // trees cannot pass as equal.
    ASSERT_GT(expected.size(), 8u) << Names(expected).join(QLatin1Char('\n')).toStdString();

    const CliResult both =
        RunCli(Args({"--demo", "download", kNetease, kSite56, "--save", together.path()}), work.path());
    // The second owner alone ends with 0, but the declined albums of the first are enough to make
    // the whole run end with 1.
    ASSERT_EQ(both.exitCode, 1) << both;
    // The maps hold names and contents, so a changed byte fails as well as a missing file. The
    // message prints the names only, because picture data would be unreadable.
    EXPECT_EQ(Tree(together.path()), expected)
        << Names(Tree(together.path())).join(QLatin1Char('\n')).toStdString();
    // Each owner's albums under its header line, and one summary for the whole run.
    EXPECT_TRUE(both.out.startsWith(QStringLiteral("# %1\n").arg(kNetease))) << both;
    // The leading newline pins the header to the start of a line, after the first owner's output.
    EXPECT_TRUE(both.out.contains(QStringLiteral("\n# %1\n").arg(kSite56))) << both;
    EXPECT_EQ(both.err.count(QStringLiteral("Done: ")), 1) << both;
    EXPECT_TRUE(both.err.contains(QStringLiteral(" of 2 owners ("))) << both;

    const QString list = QDir(work.path()).filePath(QStringLiteral("owners.txt"));
    {
        // The inner scope closes the file, which flushes it, before the other process opens it.
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Apart from the two addresses there is a comment, an empty line, a line of spaces and an
        // indented comment. The second address has spaces on both sides, which must be trimmed for
        // the output to match.
        file.write("# owners to archive\n\n" + kNetease.toUtf8() + "\n   \n  # the 56 one:\n  " +
                   kSite56.toUtf8() + "  \n");
    }
    const CliResult listed =
        RunCli(Args({"--demo", "download", "--input-file", list, "--save", fromFile.path()}), work.path());
    ASSERT_EQ(listed.exitCode, 1) << listed;
    EXPECT_EQ(Tree(fromFile.path()), expected);
    // Equal text also proves that the owners are taken in the order of the file and that their
    // headers show the trimmed addresses.
    EXPECT_EQ(listed.out, both.out);
}

TEST(CliBatch, ListPrintsEachOwnersAlbumsUnderAHeaderLine) {
    QTemporaryDir work;
    const CliResult one = RunCli(Args({"--demo", "list", kNetease}), work.path());
    const CliResult other = RunCli(Args({"--demo", "list", kSite56}), work.path());
    ASSERT_EQ(one.exitCode, 0) << one;
    ASSERT_EQ(other.exitCode, 0) << other;
    EXPECT_FALSE(one.out.startsWith(QLatin1Char('#'))) << "one owner: the list as before";

    const CliResult both = RunCli(Args({"--demo", "list", kNetease, kSite56}), work.path());
    ASSERT_EQ(both.exitCode, 0) << both;
    EXPECT_EQ(both.out, QStringLiteral("# %1\n").arg(kNetease) + one.out +
                            QStringLiteral("# %1\n").arg(kSite56) + other.out);

    // An owner that lists nothing fails the run, and the others still get their turn.
    const CliResult withBad = RunCli(
        Args({"--demo", "list", QStringLiteral("http://photo.163.com/nobody_here/"), kSite56}), work.path());
    EXPECT_EQ(withBad.exitCode, 1) << withBad;
    EXPECT_TRUE(withBad.out.endsWith(QStringLiteral("# %1\n").arg(kSite56) + other.out)) << withBad;

    // As JSON: the same shape as for one owner, one array of albums, each naming its owner.
    const CliResult json = RunCli(Args({"--demo", "list", kNetease, kSite56, "--json"}), work.path());
    const CliResult oneJson = RunCli(Args({"--demo", "list", kNetease, "--json"}), work.path());
    ASSERT_EQ(json.exitCode, 0) << json;
    const QJsonArray albums = QJsonDocument::fromJson(json.out.toUtf8()).array();
    const QJsonArray oneAlbums = QJsonDocument::fromJson(oneJson.out.toUtf8()).array();
    ASSERT_EQ(oneAlbums.size(), 7) << oneJson;
    ASSERT_GT(albums.size(), 7) << json;
    QStringList owners;
    for (const QJsonValue& album : albums)
        owners << album.toObject().value(QStringLiteral("owner")).toString();
    EXPECT_EQ(owners.count(kNetease), 7) << json;
    EXPECT_EQ(owners.count(kSite56), albums.size() - 7) << json;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(albums.at(i), oneAlbums.at(i)) << i;
}

TEST(CliBatch, WriteMetadataPutsAnAlbumJsonMatchingTheFilesIntoEveryAlbumFolder) {
    QTemporaryDir work, save;
    const CliResult r =
        RunCli(Args({"--demo", "download", kSite56, "--save", save.path(), "--write-metadata"}), work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    const QString owner = QDir(save.path()).filePath(QStringLiteral("corvane_demo"));
    int albums = 0;
    for (const QString& album : QDir(owner).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(QDir(owner).filePath(album));
        QJsonParseError error;
        const QJsonObject o =
            QJsonDocument::fromJson(ReadFile(folder.filePath(QStringLiteral("album.json"))), &error).object();
        // Stops at the first album whose file does not parse. Empty text is a parse error too, so
        // the field checks below work on real content.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << album.toStdString();
        ++albums;
        EXPECT_EQ(o.value(QStringLiteral("album")).toString(), album);
        EXPECT_EQ(o.value(QStringLiteral("owner")).toString(), QStringLiteral("corvane_demo"));
        EXPECT_EQ(o.value(QStringLiteral("site")).toInt(), 5);
        EXPECT_FALSE(o.value(QStringLiteral("key")).toString().isEmpty());
        QStringList described;
        for (const QJsonValue& v : o.value(QStringLiteral("pictures")).toArray()) {
            const QJsonObject p = v.toObject();
            const QString file = p.value(QStringLiteral("file")).toString();
            described << file;
            // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53, far
            // above a picture's size, so the cast loses nothing.
            EXPECT_EQ(qint64(p.value(QStringLiteral("size")).toDouble()),
                      QFileInfo(folder.filePath(file)).size());
            EXPECT_TRUE(
                p.value(QStringLiteral("url")).toString().startsWith(QStringLiteral("http://img.56.com/")))
                << p.value(QStringLiteral("url")).toString().toStdString();
        }
        // Sorted by name, and QStringList compares element by element. The pictures array must
        // therefore name every file once, in this same order, with nothing extra.
        QStringList pictures = folder.entryList(QDir::Files, QDir::Name);
        pictures.removeAll(QStringLiteral("album.json"));
        EXPECT_EQ(described, pictures) << album.toStdString();
    }
    // Without this count the loop would also pass on a missing or empty owner folder.
    EXPECT_EQ(albums, 3);
    // Without the option, a run writes none.
    QTemporaryDir plain;
    ASSERT_EQ(RunCli(Args({"--demo", "download", kSite56, "--save", plain.path()}), work.path()).exitCode, 0);
    for (const auto& [name, content] : Tree(plain.path()))
        EXPECT_FALSE(name.endsWith(QStringLiteral("album.json"))) << name.toStdString();
}

// Runs the service in the test process and leaves it to each test to pass svc.ProxyUrl() to the
// program. A failed ASSERT in SetUp keeps the test body from running.
class CliBatchProxy : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(svc.Start());
    }
    // Gives the highest peak of simultaneous requests among the hosts asked since the last
    // ClearRequests, or 0 if there were none. A host occurs once per request, but repeats do not
    // change a maximum: peaks of 1 and 5 give 5.
    int MostOpenOnAnyHost() const {
        int most = 0;
        for (const SampleRequest& r : svc.Requests())
            most = std::max(most, svc.MaxOpenRequests(r.host));
        return most;
    }
    // GoogleTest builds a new fixture object for each test, so behaviours and recorded requests do
    // not carry over.
    SampleService svc;
};

TEST_F(CliBatchProxy, MaxPerHostKeepsEveryHostWithinTheLimit) {
    // The picture host answers slowly, so the five workers overlap on an album's pictures.
    SampleBehaviour slow;
    slow.delayMs = 200;
    svc.SetBehaviour(QStringLiteral("img.56.com"), QStringLiteral("/*"), slow);
    QTemporaryDir work, unlimited, limited;

    const CliResult free = RunCli(
        Args({"download", kSite56, "--proxy", svc.ProxyUrl(), "--save", unlimited.path()}), work.path());
    ASSERT_EQ(free.exitCode, 0) << free;
    // Proves that the limit of 2 has something to hold back. If the free run stayed at 2 or below,
    // the second half would pass without any limit at work.
    ASSERT_GT(MostOpenOnAnyHost(), 2) << "the run never had more than two requests open to a host";

    // Forgets the free run; its peak above 2 would otherwise be counted against the limited one.
    svc.ClearRequests();
    const CliResult r = RunCli(Args({"download", kSite56, "--proxy", svc.ProxyUrl(), "--save", limited.path(),
                                     "--max-per-host", "2"}),
                               work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    // Exactly 2, not merely at most 2: a run that fetched one picture at a time would keep the
    // limit too, but would waste it.
    EXPECT_EQ(MostOpenOnAnyHost(), 2);
    EXPECT_EQ(Tree(limited.path()), Tree(unlimited.path()));
    // The run's choice is not kept.
    EXPECT_FALSE(QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("corvane.ini"))));
}

TEST_F(CliBatchProxy, APictureRefusedSixTimesIsNamedInTheFailureReportWithItsReason) {
    SampleBehaviour refusing;
    // One first request and five retries make 1 + 5 = 6 tries, and all of them are refused.
    refusing.throttleTimes = 6;
    refusing.retryAfter = "0"; // no wait, so the five retries take no time
    // Only this path is refused, so the other pictures of the album can still be saved and exactly
    // one failure is expected.
    svc.SetBehaviour(QStringLiteral("img12.bimg.126.net"),
                     QStringLiteral("/photo/corvane_demo/101/duanqiao.jpg"), refusing);
    QTemporaryDir work, save;
    const CliResult r = RunCli(Args({"download", kNetease, "--proxy", svc.ProxyUrl(), "--save", save.path(),
                                     "--albums", "1", "--json"}),
                               work.path());
    EXPECT_EQ(r.exitCode, 1) << r;
    // Counted at the service, so the number of tries is proved independently of what the program's
    // message claims.
    EXPECT_EQ(svc.RequestCount(QStringLiteral("img12.bimg.126.net"),
                               QStringLiteral("/photo/corvane_demo/101/duanqiao.jpg")),
              6);
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("failed: http://img12.bimg.126.net/photo/corvane_demo/101/duanqiao.jpg: HTTP 429 "
                       "(gave up after 5 retries)")))
        << r;
    // With --json the whole standard output must be one object. A stray line would break the parse
    // and leave the failures array empty, while the readable "failed:" line goes to the error
    // stream.
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    ASSERT_EQ(o.value(QStringLiteral("failures")).toArray().size(), 1) << r;
    EXPECT_EQ(o.value(QStringLiteral("failures"))
                  .toArray()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("reason"))
                  .toString(),
              QStringLiteral("HTTP 429 (gave up after 5 retries)"));
    EXPECT_EQ(o.value(QStringLiteral("failed")).toInt(), 1);
}

TEST(CliBatch, SettingsKeepTheHostLimitsBesideSoftDatWhichKeepsItsSize) {
    QTemporaryDir config;
    const CliResult r = RunCli(Args({"settings", "--site", "56", "--config-dir", config.path(),
                                     "--max-per-host", "3", "--pause", "250"}),
                               config.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nmax-per-host: 3\npause: 250\n"))) << r;
    // The file must keep its fixed size although two more values were given, so those have to be
    // stored in corvane.ini beside it.
    EXPECT_EQ(QFileInfo(QDir(config.path()).filePath(QStringLiteral("soft.dat"))).size(), kSettingsFileSize);
    EXPECT_TRUE(QFileInfo::exists(QDir(config.path()).filePath(QStringLiteral("corvane.ini"))));

    // Read back; another site keeps none.
    const CliResult again =
        RunCli(Args({"settings", "--site", "56", "--config-dir", config.path()}), config.path());
    EXPECT_TRUE(again.out.contains(QStringLiteral("\nmax-per-host: 3\npause: 250\n"))) << again;
    const CliResult other =
        RunCli(Args({"settings", "--site", "netease", "--config-dir", config.path()}), config.path());
    EXPECT_TRUE(other.out.contains(QStringLiteral("\nmax-per-host: 0\npause: 0\n"))) << other;
}

// One refused command line. The label becomes part of the test name, so it must be unique and made
// of letters, digits or underscores; message need only be a part of the error output.
struct BatchUsage {
    const char* label;
    QStringList args;
    const char* message;
};

class CliBatchUsage : public ::testing::TestWithParam<BatchUsage> {};

TEST_P(CliBatchUsage, RefusesWithStatusTwo) {
    const BatchUsage& c = GetParam();
    QTemporaryDir work;
    // No case names the sample service, so the refusal has to come from the arguments themselves,
    // before a request is needed.
    const CliResult r = RunCli(c.args, work.path());
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r;
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).size(), 0) << "nothing was written";
}

// The values 65 and -1 lie just outside the ranges 0 to 64 and 0 to 60000. "x" only fills the
// place of an address.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBatchUsage,
    ::testing::Values(
        BatchUsage{"MaxPerHostNotANumber",
                   {"list", "x", "--max-per-host", "many"},
                   "--max-per-host \"many\": give a whole number from 0 to 64"},
        BatchUsage{"MaxPerHostTooLarge", {"list", "x", "--max-per-host", "65"}, "from 0 to 64"},
        BatchUsage{"PauseNegative",
                   {"download", "x", "--pause", "-1"},
                   "--pause \"-1\": give a whole number from 0 to 60000"},
        BatchUsage{"MissingInputFile",
                   {"download", "--input-file", "/nonexistent/owners.txt"},
                   "--input-file \"/nonexistent/owners.txt\" cannot be read"},
        BatchUsage{"MetadataForList", {"list", "x", "--write-metadata"}, "--write-metadata is for download"}),
    [](const ::testing::TestParamInfo<BatchUsage>& info) { return std::string(info.param.label); });

TEST(CliBatch, AnInputFileWithOnlyCommentsIsBadUsage) {
    QTemporaryDir work;
    const QString list = QDir(work.path()).filePath(QStringLiteral("owners.txt"));
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# nobody yet\n\n");
    }
    // Skipping comments and blank lines leaves an empty list. That must count as a usage error,
    // status 2, and not as a run that had nothing to do and succeeded.
    const CliResult r = RunCli(Args({"download", "--input-file", list}), work.path());
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("holds no address"))) << r;
}

} // namespace
