// corvane-cli --cookies-from-browser against browser profiles the tests make in each browser's
// schema, and --limit-rate as the user gives it; the sample service, given as --proxy, records
// what every request carried.

#include "CliRunner.h"
#include "cli/CliBrowserCookies.h"
#include "cli/Console.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"
#include "support/BrowserProfiles.h"
#include "web/ConfigFileLock.h"
#include "web/CookieStore.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace browsertest;

namespace {

// Checks which cookies leave the program, which are kept and which are shown, and how a rate cap
// is read, stored and applied. A cookie test writes a browser profile with known values, runs a
// listing through the sample service in this process, and then compares the recorded Cookie
// headers, cookies.txt and the program's output with those values. The cap tests read the stored
// setting back or time a download. The service must be started before a run, because its proxy
// address is one of the arguments.
QString Owner() {
    return DemoNeteaseAddress(); // http://photo.163.com/corvane_demo/
}

class CliBrowserCookies : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(svc.Start());
    }

    // Lists the sample owner with cookies taken from spec, written as browser:profile path. The
    // config directory is the fixture's own, so cookies.txt can be read there after the run.
    CliResult List(const QString& spec) {
        return RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                       QStringLiteral("--config-dir"), config.path(), QStringLiteral("--cookies-from-browser"), spec},
                      work.path());
    }
    // The Cookie header of every request, in order, as "host path: cookies".
    QList<SampleRequest> Requests() const { return svc.Requests(); }

    // The first request goes to the owner's page on photo.163.com and carries the login; no
    // request carries a cookie of another site, and no request to another domain the login.
    void ExpectLoginSentToItsHostOnly(const CliResult& r, const QByteArray& login) {
        const QList<SampleRequest> requests = Requests();
        ASSERT_FALSE(requests.isEmpty()) << r;
        EXPECT_EQ(requests.front().host, QStringLiteral("photo.163.com"));
        EXPECT_TRUE(requests.front().Header("Cookie").contains(login)) << requests.front().Header("Cookie").toStdString();
        bool otherDomainSeen = false;
        for (const SampleRequest& q : requests) {
            // Every foreign cookie in these tests has the value "not-ours", so one search covers
            // them all.
            EXPECT_FALSE(q.Header("Cookie").contains("not-ours")) << q.host.toStdString();
            // A cookie for .163.com may go to any host below that domain, so only hosts outside it
            // must not see the login.
            if (!q.host.endsWith(QStringLiteral("163.com"))) {
                otherDomainSeen = true;
                EXPECT_FALSE(q.Header("Cookie").contains(login)) << q.host.toStdString();
            }
        }
        // Collected only for the failure message, to show where the requests went.
        QStringList hosts;
        for (const SampleRequest& q : requests)
            hosts << q.host;
        // If all requests stayed within 163.com, the check inside the loop would never have run
        // and would prove nothing.
        EXPECT_TRUE(otherDomainSeen) << "the listing also asks another domain: "
                                     << hosts.join(QLatin1Char(' ')).toStdString();
        // Kept for the next run like a login of the login window, never shown.
        const QByteArray kept = ReadFile(QDir(config.path()).filePath(QStringLiteral("cookies.txt")));
        // In cookies.txt a tab stands between name and value, so NTES_SESS=ff-login-value is
        // looked up with a tab in place of the '='. The replacement works on a copy, because login
        // is needed again below.
        EXPECT_TRUE(kept.contains(QByteArray(login).replace('=', '\t'))) << kept.toStdString();
        EXPECT_FALSE(kept.contains("not-ours"));
        // The part after the '=', for example ff-login-value. It alone is the secret; the cookie's
        // name may appear in the output.
        const QByteArray value = login.mid(login.indexOf('=') + 1);
        EXPECT_FALSE(r.out.contains(QString::fromUtf8(value))) << r;
        EXPECT_FALSE(r.err.contains(QString::fromUtf8(value))) << r;
    }

    SampleService svc;
    // Separate directories keep the browser's files, the program's settings and the working
    // directory apart, so a file found in one of them has a clear origin.
    QTemporaryDir work, config, profile;
};

TEST_F(CliBrowserCookies, AFirefoxProfilesLoginIsSentToItsHost) {
    // The leading dot makes the cookie valid for subdomains too, which is why it reaches
    // photo.163.com.
    const TestCookie login{".163.com", "NTES_SESS", "ff-login-value", InAYear()};
    const TestCookie foreign{".example.org", "SID", "not-ours", InAYear()};
    ASSERT_TRUE(MakeFirefoxProfile(profile.path(), {login, foreign}));
    const CliResult r = List(QStringLiteral("firefox:") + profile.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    // Two cookies are in the profile, but the one for example.org is not counted: it is left out
    // at import, not just held back when sending.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cookies: 1 of the services' domains imported from firefox"))) << r;
    ExpectLoginSentToItsHostOnly(r, "NTES_SESS=ff-login-value");
}

// Chromium's values are encrypted (v10) by the test as the browser does; schema 24 puts the host's
// SHA-256 before the value, older schemas do not.
TEST_F(CliBrowserCookies, AChromiumProfilesEncryptedLoginIsSentToItsHostInEverySchema) {
    for (const int version : {24, 23}) {
        // Drops the first pass's requests, so that front() below is the first request of this
        // pass.
        svc.ClearRequests();
        QTemporaryDir chromiumProfile, freshConfig;
        // The version is part of the value because both passes share the config directory. In the
        // second pass a kept cr-login-24 cannot be mistaken for a freshly decrypted cr-login-23.
        const TestCookie login{".163.com", "NTES_SESS", "cr-login-" + QByteArray::number(version), InAYear()};
        // There is no leading dot, so it belongs to this one host, and the expiry of 0 marks a
        // session cookie.
        const TestCookie hostOnly{"photo.163.com", "P_INFO", "host-only", 0};
        const TestCookie foreign{".example.org", "SID", "not-ours", InAYear()};
        ASSERT_TRUE(MakeChromiumCookies(QDir(chromiumProfile.path()).filePath(QStringLiteral("Cookies")),
                                        {login, hostOnly, foreign}, version));
        const CliResult r =
            RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                    QStringLiteral("--config-dir"), config.path(), QStringLiteral("--cookies-from-browser"),
                    QStringLiteral("chromium:") + chromiumProfile.path()},
                   work.path());
        ASSERT_EQ(r.exitCode, 0) << r;
        // The login and the host-only cookie make 2; the foreign one is left out.
        EXPECT_TRUE(r.err.contains(QStringLiteral("Cookies: 2 of the services' domains imported from chromium"))) << r;
        ExpectLoginSentToItsHostOnly(r, "NTES_SESS=cr-login-" + QByteArray::number(version));
        // The host-only session cookie went to its host for this run, and is not kept.
        EXPECT_TRUE(Requests().front().Header("Cookie").contains("P_INFO=host-only"));
        EXPECT_FALSE(ReadFile(QDir(config.path()).filePath(QStringLiteral("cookies.txt"))).contains("host-only"));
    }
}

// Some values locked with the secret store's password, one plain: the plain one is used.
TEST_F(CliBrowserCookies, V11ValuesWithoutASecretStoreAreNamedAndCountedAndTheRunGoesOn) {
    const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus");
    const TestCookie locked1{".163.com", "NTES_SESS", "locked-one", InAYear()};
    const TestCookie locked2{".163.com", "S_INFO", "locked-two", InAYear()};
    TestCookie plain{".163.com", "P_INFO", "plain-value", InAYear()};
    plain.ownPrefix = "";
    ASSERT_TRUE(MakeChromiumCookies(QDir(profile.path()).filePath(QStringLiteral("Cookies")), {locked1, locked2, plain},
                                    24, "v11", "from-the-keyring"));
    const CliResult r = List(QStringLiteral("chromium:") + profile.path());
    qputenv("DBUS_SESSION_BUS_ADDRESS", old);
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cookies: 1 of the services' domains imported from chromium"))) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral(
        "Note: the desktop's secret store (Secret Service over D-Bus) could not be reached: 2 cookies could not be "
        "read")))
        << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("locked-"))) << r;
    EXPECT_TRUE(Requests().front().Header("Cookie").contains("P_INFO=plain-value"));
    EXPECT_FALSE(Requests().front().Header("Cookie").contains("NTES_SESS"));
}

// Not one value could be read: a run as a stranger while the user believes to be logged in
// helps nobody.
TEST_F(CliBrowserCookies, NotOneValueDecryptedFailsTheImport) {
    const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus");
    const TestCookie locked1{".163.com", "NTES_SESS", "locked-one", InAYear()};
    const TestCookie locked2{".163.com", "S_INFO", "locked-two", InAYear()};
    ASSERT_TRUE(MakeChromiumCookies(QDir(profile.path()).filePath(QStringLiteral("Cookies")), {locked1, locked2}, 24,
                                    "v11", "from-the-keyring"));
    const CliResult r = List(QStringLiteral("chromium:") + profile.path());
    qputenv("DBUS_SESSION_BUS_ADDRESS", old);
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral(
        "corvane-cli: cannot import cookies from chromium: not one of the services' cookies could be read: the "
        "desktop's secret store (Secret Service over D-Bus) could not be reached: 2 cookies could not be read")))
        << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("locked-"))) << r;
    EXPECT_TRUE(Requests().isEmpty()) << "nothing is asked without the login";
}

// What cannot be read safely ends the run before a request is made, with status 2, and nothing
// of the database is kept.
TEST_F(CliBrowserCookies, ADamagedDatabaseOrAFifoBesideItFailsTheImport) {
    QList<TestCookie> many;
    for (int i = 0; i < 400; ++i)
        many.append({".163.com", "C" + QByteArray::number(i), "value-" + QByteArray::number(i), InAYear()});
    QTemporaryDir damaged, withFifo;
    ASSERT_TRUE(MakeFirefoxProfile(damaged.path(), many));
    ASSERT_TRUE(GarbleLastTablePage(QDir(damaged.path()).filePath(QStringLiteral("cookies.sqlite"))));
    ASSERT_TRUE(MakeFirefoxProfile(withFifo.path(), many));
    const QString fifo = QDir(withFifo.path()).filePath(QStringLiteral("cookies.sqlite-wal"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString profile;
        QString message;
    } cases[] = {
        {damaged.path(), QStringLiteral("corvane-cli: cannot import cookies from firefox: the cookie database of "
                                        "\"%1\" is damaged: ")
                             .arg(damaged.path())},
        {withFifo.path(),
         QStringLiteral("corvane-cli: cannot import cookies from firefox: the cookies of firefox cannot be copied: "
                        "\"%1\" is not a regular file.")
             .arg(fifo)},
    };
    for (const auto& c : cases) {
        svc.ClearRequests();
        const CliResult r = RunCli({QStringLiteral("list"), Owner(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                                    QStringLiteral("--config-dir"), config.path(), QStringLiteral("--cookies-from-browser"),
                                    QStringLiteral("firefox:") + c.profile},
                                   work.path(), 20000);
        ASSERT_TRUE(r.finished) << "the import waited: " << r;
        EXPECT_EQ(r.exitCode, 2) << r;
        EXPECT_TRUE(r.err.contains(c.message)) << r;
        EXPECT_TRUE(Requests().isEmpty());
        EXPECT_FALSE(ReadFile(QDir(config.path()).filePath(QStringLiteral("cookies.txt"))).contains("value-"));
    }
}

// Another run holds cookies.txt's lock for longer than the import waits: the imported cookies
// are not kept, and the run says so and fails (the real wait is 30 s).
TEST(CliKeepImportedCookies, ALockHeldLongerThanTheWaitFailsAndSaysSo) {
    QTemporaryDir config;
    CookieStore& store = CookieStore::Instance();
    ASSERT_TRUE(store.Load(config.path()));
    const QByteArray line = ".163.com\tTRUE\t/\tFALSE\t" + QByteArray::number(InAYear()) + "\tNTES_SESS\tkept-login";
    ASSERT_EQ(store.ImportNetscapeLines({line}, QStringLiteral("test")), 1);
    const QString file = QDir(config.path()).filePath(QStringLiteral("cookies.txt"));
    Console console(false, Console::Level::Normal);
    {
        const ConfigFileLock otherRun(file, 0);
        ASSERT_TRUE(otherRun.Held());
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(KeepImportedCookies(console, file, 300));
        EXPECT_GE(waited.elapsed(), 250);
        EXPECT_LT(waited.elapsed(), 10000);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // Once the other run is done, the same call keeps them.
    EXPECT_TRUE(KeepImportedCookies(console, file, 300));
    EXPECT_TRUE(ReadFile(file).contains("\tNTES_SESS\tkept-login"));
    store.Clear();
}

// One refused command line: label names the test, and message is a piece of text that the error
// output must contain.
struct BrowserUsage {
    const char* label;
    QStringList args;
    const char* message;
};

class CliBrowserUsage : public ::testing::TestWithParam<BrowserUsage> {};

TEST_P(CliBrowserUsage, RefusesWithStatusTwo) {
    const BrowserUsage& c = GetParam();
    QTemporaryDir work;
    const CliResult r = RunCli(c.args, work.path());
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r;
}

// The 10G case fails on its suffix, as only k and M are known, and 2000M on its size, above the
// limit of 1024M. Where message holds just the option and its value, it still proves which
// argument was refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBrowserUsage,
    ::testing::Values(
        BrowserUsage{"UnknownBrowser",
                     {"list", "x", "--cookies-from-browser", "safari"},
                     "--cookies-from-browser: unknown browser \"safari\": give firefox, chromium or chrome"},
        BrowserUsage{"ProfileWithoutCookies",
                     {"list", "x", "--demo", "--cookies-from-browser", "chromium:/nonexistent/profile"},
                     "cannot import cookies from chromium: the chromium profile \"/nonexistent/profile\" holds no "
                     "Cookies database"},
        BrowserUsage{"RateNotANumber",
                     {"download", "x", "--limit-rate", "fast"},
                     "--limit-rate \"fast\": give bytes per second as a number, with k or M for 1024 or 1024*1024"},
        BrowserUsage{"RateWithUnknownSuffix", {"download", "x", "--limit-rate", "10G"}, "--limit-rate \"10G\""},
        BrowserUsage{"RateNegative", {"list", "x", "--limit-rate", "-5k"}, "--limit-rate \"-5k\""},
        BrowserUsage{"RateTooHigh", {"settings", "--limit-rate", "2000M"}, "at most 1024M"}),
    [](const ::testing::TestParamInfo<BrowserUsage>& info) { return std::string(info.param.label); });

TEST(CliLimitRate, TheSettingsCommandKeepsTheCapForTheSite) {
    QTemporaryDir config;
    const CliResult r = RunCli({QStringLiteral("settings"), QStringLiteral("--site"), QStringLiteral("56"),
                                QStringLiteral("--config-dir"), config.path(), QStringLiteral("--limit-rate"),
                                QStringLiteral("1.5M")},
                               config.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    // 1.5M is 1.5 * 1024 * 1024 = 1572864 bytes, and divided by 1024 that is 1536k. The text
    // output uses the short form, while the file and the JSON output hold plain bytes.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nlimit-rate: 1536k\n"))) << r;
    // Reads the file directly, which pins the stored key as well: --site 56 is kept under site5.
    const QSettings ini(QDir(config.path()).filePath(QStringLiteral("corvane.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("site5/limit-rate")).toLongLong(), 1536 * 1024);

    const CliResult again = RunCli({QStringLiteral("settings"), QStringLiteral("--site"), QStringLiteral("56"),
                                    QStringLiteral("--config-dir"), config.path(), QStringLiteral("--json")},
                                   config.path());
    EXPECT_TRUE(again.out.contains(QStringLiteral("\"limit-rate\": 1572864"))) << again;
    const CliResult other = RunCli({QStringLiteral("settings"), QStringLiteral("--site"), QStringLiteral("netease"),
                                    QStringLiteral("--config-dir"), config.path()},
                                   config.path());
    // A site without a stored cap reports 0, so the value given for 56 has not become a general
    // one.
    EXPECT_TRUE(other.out.contains(QStringLiteral("\nlimit-rate: 0\n"))) << other;
}

TEST(CliLimitRate, ADownloadIsHeldToTheCapForThisRunOnly) {
    // This test has no fixture, so it sets up the application object and the service itself, in
    // the same order as SetUp above.
    EnsureApplication();
    SampleService svc;
    ASSERT_TRUE(svc.Start());
    // The album's first picture made large: 300 KB, so the cap shows.
    const QByteArray big(300 * 1024, 'p');
    svc.SetResponse(QStringLiteral("img12.bimg.126.net"), QStringLiteral("/photo/corvane_demo/101/duanqiao.jpg"), big,
                    "image/jpeg");
    QTemporaryDir work, save;
    QElapsedTimer timer;
    timer.start();
    const CliResult r = RunCli({QStringLiteral("download"), Owner(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                                QStringLiteral("--save"), save.path(), QStringLiteral("--albums"), QStringLiteral("1"),
                                QStringLiteral("--limit-rate"), QStringLiteral("100k")},
                               work.path());
    // Taken before the checks so that only the run is timed. Starting the process is included,
    // which can only lengthen the time and so cannot break a lower bound.
    const qint64 elapsed = timer.elapsed();
    ASSERT_EQ(r.exitCode, 0) << r;
    // More than 300 KB at 100 KB/s: about 3 s at the least (a lower bound only).
    EXPECT_GE(elapsed, 2000) << r;
    QStringList saved;
    QDirIterator it(save.path(), QDir::Files, QDirIterator::Subdirectories);
    // Finds the picture by its exact size, 307200 bytes, so the test does not depend on folder or
    // file names, and a shortened file is not counted.
    while (it.hasNext())
        if (QFileInfo(it.next()).size() == big.size()) saved << it.filePath();
    EXPECT_EQ(saved.size(), 1) << "the large picture is saved whole";
    EXPECT_FALSE(QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("corvane.ini")))) << "not kept";
}

} // namespace
