// Cookies read from browser profiles the tests make in each browser's schema.
#include "support/BrowserProfiles.h"
#include "web/BrowserCookies.h"
#include "web/BrowserCookieDatabase.h"
#include "web/ChromiumCrypto.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace browsertest;

namespace {

// The domains the tests ask for. Cookies of .example.org and .google.com are put into the profiles
// to show that hosts outside this list are left out.
const QStringList kDomains = {QStringLiteral("163.com"), QStringLiteral("qq.com")};

// The environment variable for the length of a test.
class ScopedEnv {
public:
    // The old state is read before the new value is set. The pointer itself is kept, not a copy of
    // the name, so the name must outlive the object; the tests pass string literals.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    // Tells a variable that was unset from one that was set but empty: the first is removed again
    // at the end, the second is put back as an empty value.
    bool m_had = false;
    QByteArray m_old;
};

// An empty profile asks for the browser's default one, which the reader then has to find through
// HOME or XDG_CONFIG_HOME.
BrowserSource Source(Browser browser, const QString& profile = QString()) {
    BrowserSource s;
    s.browser = browser;
    s.profile = profile;
    return s;
}

// The line the reader should give for a cookie, in the Netscape cookie file format with tabs
// between the fields. The second field follows from the host's leading dot, the fourth from the
// secure flag. A cookie WHO=chrome of .163.com that expires at 1000 becomes ".163.com TRUE / FALSE
// 1000 WHO chrome", with tabs where the blanks are here; httpOnly puts "#HttpOnly_" before the
// host.
QByteArray Line(const TestCookie& c) {
    QByteArray line = c.httpOnly ? "#HttpOnly_" : "";
    line += c.host + (c.host.startsWith('.') ? "\tTRUE\t" : "\tFALSE\t") + c.path + (c.secure ? "\tTRUE\t" : "\tFALSE\t") +
            QByteArray::number(c.expires) + '\t' + c.name + '\t' + c.value;
    return line;
}

TEST(BrowserSourceSpec, NamesAndProfiles) {
    struct Case {
        const char* spec;
        bool ok;
        Browser browser;
        const char* profile;
    };
    // The browser's name is matched without regard to case, and what follows the colon is the
    // profile, blanks and slashes included. "firefox:" means the same as "firefox". In the rows
    // with ok false the browser is a filler that is not compared.
    const Case cases[] = {
        {"firefox", true, Browser::Firefox, ""},
        {"Chromium", true, Browser::Chromium, ""},
        {"chrome:Profile 1", true, Browser::Chrome, "Profile 1"},
        {"chromium:/home/u/.config/chromium/Default", true, Browser::Chromium, "/home/u/.config/chromium/Default"},
        {"firefox:", true, Browser::Firefox, ""},
        {"safari", false, Browser::Firefox, ""},
        {"", false, Browser::Firefox, ""},
        {":Default", false, Browser::Firefox, ""},
    };
    for (const Case& c : cases) {
        BrowserSource source;
        QString error;
        EXPECT_EQ(ParseBrowserSource(QLatin1String(c.spec), source, error), c.ok) << c.spec;
        if (c.ok) {
            EXPECT_EQ(source.browser, c.browser) << c.spec;
            EXPECT_EQ(source.profile, QLatin1String(c.profile)) << c.spec;
        } else {
            // A refused name must tell the user which names are accepted, also when the name is
            // empty as in ":Default".
            EXPECT_TRUE(error.contains(QStringLiteral("give firefox, chromium or chrome"))) << error.toStdString();
        }
    }
}

TEST(BrowserCookieDomains, AHostBelongsToADomainWhenItIsItOrLiesUnderIt) {
    struct Case {
        const char* host;
        bool in;
    };
    // The domain has to match from the right and at a dot: "x163.com" ends in "163.com" but is
    // another domain, and "163.com.evil.org" has it at the wrong end. ".com" is a parent of a
    // listed domain, not part of it. A leading dot and the case of letters make no difference.
    const Case cases[] = {
        {".163.com", true},     {"163.com", true},        {"photo.163.com", true}, {"a.b.qq.com", true},
        {"PHOTO.163.COM", true}, {"x163.com", false},      {"163.com.evil.org", false},
        {".com", false},        {"", false},              {"126.net", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CookieHostInDomains(QLatin1String(c.host), kDomains), c.in) << c.host;
}

TEST(FirefoxCookies, OnlyTheServicesUnexpiredCookiesBecomeLines) {
    QTemporaryDir dir;
    const TestCookie login{".163.com", "NTES_SESS", "s3cr3t", InAYear(), false, true};
    // The bar and the blank in the value must come through unchanged, and the path and the secure
    // flag differ from the defaults so that a reader with fixed fields would fail.
    const TestCookie hostOnly{"photo.163.com", "P_INFO", "a|b c", InAYear(), true, false, "/album"};
    const TestCookie foreign{".example.org", "SID", "not-ours", InAYear()};
    // The domain is a listed one, so the expiry of 1000 seconds after the epoch is the one reason
    // to drop this cookie.
    const TestCookie expired{".qq.com", "skey", "old", 1000};
    ASSERT_TRUE(MakeFirefoxProfile(dir.path(), {login, hostOnly, foreign, expired}));

    const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox, dir.path()), kDomains);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    // The lists are compared in order, so the lines must also come in the order the cookies were
    // put in.
    EXPECT_EQ(read.lines, (QList<QByteArray>{Line(login), Line(hostOnly)}));
    EXPECT_EQ(read.notDecrypted, 0);
    EXPECT_EQ(read.database, QDir(dir.path()).filePath(QStringLiteral("cookies.sqlite")));
}

TEST(FirefoxCookies, ExpiryInMillisecondsIsReadAsSeconds) {
    QTemporaryDir dir;
    // InAYear is called once and kept in the cookie, so the database and the expected line hold
    // the same number. Line writes it in seconds; a reader that took the stored milliseconds as
    // they are would give a number a thousand times larger.
    const TestCookie login{".163.com", "NTES_SESS", "v", InAYear()};
    const TestCookie expired{".163.com", "OLD", "v", 1000000};
    ASSERT_TRUE(MakeFirefoxProfile(dir.path(), {login, expired}, /*msExpiry=*/true));
    const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox, dir.path()), kDomains);
    EXPECT_EQ(read.lines, QList<QByteArray>{Line(login)});
}

TEST(FirefoxCookies, CookiesStillInTheWriteAheadLogOfARunningBrowserAreRead) {
    QTemporaryDir dir;
    const TestCookie login{".163.com", "NTES_SESS", "fresh", InAYear()};
    // The connection must live to the end of the test: dropping it would end the state of a
    // running browser that this test is about.
    const HeldDatabase running = MakeFirefoxProfile(dir.path(), {login}, false, /*holdInWal=*/true);
    ASSERT_TRUE(running);
    const QString wal = QDir(dir.path()).filePath(QStringLiteral("cookies.sqlite-wal"));
    // Without rows in the log the test would prove nothing, as a reader that ignores the -wal file
    // could pass too.
    ASSERT_GT(QFileInfo(wal).size(), 0) << "the cookie is in the log only";
    // Both files are taken before the read, since opening a WAL database in place can move the log
    // into the main file.
    const QByteArray mainBefore = FileBytes(QDir(dir.path()).filePath(QStringLiteral("cookies.sqlite")));
    const QByteArray walBefore = FileBytes(wal);

    const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox, dir.path()), kDomains);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.lines, QList<QByteArray>{Line(login)});
    // The browser's files are left exactly as they were.
    EXPECT_EQ(FileBytes(QDir(dir.path()).filePath(QStringLiteral("cookies.sqlite"))), mainBefore);
    EXPECT_EQ(FileBytes(wal), walBefore);
}

// profiles.ini: an install's default wins over the profile marked Default=1.
TEST(FirefoxCookies, TheDefaultProfileComesFromProfilesIni) {
    struct Case {
        const char* label;
        const char* ini;
        const char* expected; // the profile folder whose cookie is read
    };
    // In the first case the [Install...] section and Default=1 name different folders, so the
    // result shows which one counts. The last case has neither mark, and its single profile is
    // taken.
    const Case cases[] = {
        {"InstallDefaultWins",
         "[Profile0]\nName=default\nIsRelative=1\nPath=aaaa.default\nDefault=1\n\n"
         "[Profile1]\nName=default-release\nIsRelative=1\nPath=bbbb.default-release\n\n"
         "[Install4F96D1932A9F858E]\nDefault=bbbb.default-release\nLocked=1\n",
         "bbbb.default-release"},
        {"MarkedDefault",
         "[Profile0]\nName=one\nIsRelative=1\nPath=aaaa.default\n\n"
         "[Profile1]\nName=two\nIsRelative=1\nPath=bbbb.default-release\nDefault=1\n",
         "bbbb.default-release"},
        {"TheOnlyProfile", "[Profile0]\nName=one\nIsRelative=1\nPath=aaaa.default\n", "aaaa.default"},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        // HOME points into a temporary folder, so the profiles of the user who runs the tests are
        // not looked at.
        const ScopedEnv env("HOME", home.path().toUtf8());
        const QString root = home.path() + QStringLiteral("/.mozilla/firefox");
        for (const char* profile : {"aaaa.default", "bbbb.default-release"}) {
            // The cookie's value is the name of its own folder, so the line that is read tells
            // which profile was opened.
            const TestCookie cookie{".163.com", "WHO", profile, InAYear()};
            ASSERT_TRUE(MakeFirefoxProfile(QDir(root).filePath(QLatin1String(profile)), {cookie}));
        }
        QFile ini(QDir(root).filePath(QStringLiteral("profiles.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(c.ini);
        ini.close();
        const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox), kDomains);
        ASSERT_EQ(read.lines.size(), 1) << c.label << " " << read.error.toStdString();
        // The tabs around WHO make this a check of the whole value, not just of its ending.
        EXPECT_TRUE(read.lines[0].endsWith(QByteArray("\tWHO\t") + c.expected)) << c.label;
        // A profile named as in profiles.ini.
        const BrowserCookieRead named = ReadBrowserCookies(Source(Browser::Firefox, QStringLiteral("one")), kDomains);
        // The first case has no profile of this name, so its result is not checked. In
        // MarkedDefault the name leads to aaaa.default although the default is the other folder,
        // which shows that a given name goes before the default.
        if (QByteArray(c.ini).contains("Name=one\n")) {
            ASSERT_EQ(named.lines.size(), 1) << c.label;
            EXPECT_TRUE(named.lines[0].endsWith("\tWHO\taaaa.default")) << c.label;
        }
    }
}

TEST(FirefoxCookies, AProfileWithoutCookiesSaysSo) {
    QTemporaryDir home;
    const ScopedEnv env("HOME", home.path().toUtf8());
    // Without a profile the search fails at its first step, the missing profiles.ini. With a
    // folder given below, that step is skipped and the missing database is what gets reported.
    BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox), kDomains);
    EXPECT_TRUE(read.error.contains(QStringLiteral("Firefox has no profiles.ini"))) << read.error.toStdString();
    read = ReadBrowserCookies(Source(Browser::Firefox, home.path()), kDomains);
    EXPECT_TRUE(read.error.contains(QStringLiteral("holds no cookies.sqlite"))) << read.error.toStdString();
    EXPECT_TRUE(read.lines.isEmpty());
}

// Chromium's schemas: version 24 and later put the host's SHA-256 before the value.
TEST(ChromiumCookies, V10ValuesAreDecryptedInEverySchema) {
    struct Case {
        const char* label;
        int version;
        const char* where; // the database inside the profile folder
    };
    // The databases also lie in two places, below Network and directly in the profile folder, and
    // the reader has to find both. A hash left in place in schema 24 would put 32 extra bytes
    // before the value.
    const Case cases[] = {
        {"Schema24WithHostHash", 24, "Network/Cookies"},
        {"Schema23WithoutHash", 23, "Cookies"},
        {"Schema18", 18, "Cookies"},
    };
    for (const Case& c : cases) {
        QTemporaryDir profile;
        // The value holds "=" and ";", which separate cookies in a header but are plain characters
        // here.
        const TestCookie login{".163.com", "NTES_SESS", "value with = and ;", InAYear(), true, true};
        // Expiry 0 marks a session cookie and must not be taken for a time long past, as the 1000
        // of the expired cookie is.
        const TestCookie session{"photo.163.com", "JSESSIONID", "abc", 0};
        const TestCookie foreign{".google.com", "NID", "x", InAYear()};
        const TestCookie expired{".163.com", "OLD", "x", 1000};
        ASSERT_TRUE(MakeChromiumCookies(QDir(profile.path()).filePath(QLatin1String(c.where)),
                                        {login, session, foreign, expired}, c.version));
        const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Chromium, profile.path()), kDomains);
        EXPECT_TRUE(read.error.isEmpty()) << c.label << read.error.toStdString();
        // A session cookie is for this run only (expiry 0).
        EXPECT_EQ(read.lines, (QList<QByteArray>{Line(login), Line(session)})) << c.label;
        EXPECT_EQ(read.notDecrypted, 0) << c.label;
        // The note is for values that could not be read, so it stays empty when each wanted cookie
        // was decrypted.
        EXPECT_TRUE(read.note.isEmpty()) << c.label;
    }
}

TEST(ChromiumCookies, TheDefaultProfileLiesUnderTheConfigFolder) {
    QTemporaryDir config;
    const ScopedEnv env("XDG_CONFIG_HOME", config.path().toUtf8());
    // Both cookies have the same host and name; the value tells from which browser's folder the
    // line came.
    const TestCookie chromium{".163.com", "WHO", "chromium", InAYear()};
    const TestCookie chrome{".163.com", "WHO", "chrome", InAYear()};
    ASSERT_TRUE(MakeChromiumCookies(config.path() + QStringLiteral("/chromium/Default/Cookies"), {chromium}, 24));
    ASSERT_TRUE(MakeChromiumCookies(config.path() + QStringLiteral("/google-chrome/Profile 2/Cookies"), {chrome}, 24));
    EXPECT_EQ(ReadBrowserCookies(Source(Browser::Chromium), kDomains).lines, QList<QByteArray>{Line(chromium)});
    EXPECT_EQ(ReadBrowserCookies(Source(Browser::Chrome, QStringLiteral("Profile 2")), kDomains).lines,
              QList<QByteArray>{Line(chrome)});
    // A browser's data folder stands for its Default profile.
    EXPECT_EQ(ReadBrowserCookies(Source(Browser::Chromium, config.path() + QStringLiteral("/chromium")), kDomains).lines,
              QList<QByteArray>{Line(chromium)});
    // Chrome has just "Profile 2" here. Asked for the default, the reader reports the missing
    // database and does not fall back to another profile.
    const BrowserCookieRead none = ReadBrowserCookies(Source(Browser::Chrome), kDomains);
    EXPECT_TRUE(none.error.contains(QStringLiteral("holds no Cookies database"))) << none.error.toStdString();
}

TEST(ChromiumCookies, V11ValuesWithoutAReachableSecretStoreAreCountedAndNamed) {
    // An address without a bus behind it makes the secret store unreachable on each machine, also
    // on a desktop with an unlocked keyring, so the result does not depend on where the test runs.
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus");
    QTemporaryDir profile;
    const QString file = QDir(profile.path()).filePath(QStringLiteral("Cookies"));
    const TestCookie a{".163.com", "NTES_SESS", "locked-value-1", InAYear()};
    const TestCookie b{"photo.163.com", "P_INFO", "locked-value-2", InAYear()};
    ASSERT_TRUE(MakeChromiumCookies(file, {a, b}, 24, "v11", "keyring-password"));
    const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Chromium, profile.path()), kDomains);
    // The database itself was read, so this is no error: the locked cookies are counted in
    // notDecrypted and explained in the note, and the caller can go on with what it has.
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_EQ(read.notDecrypted, 2);
    EXPECT_TRUE(read.note.contains(QStringLiteral("secret store (Secret Service over D-Bus) could not be reached")))
        << read.note.toStdString();
    EXPECT_TRUE(read.note.contains(QStringLiteral("2 cookies could not be read"))) << read.note.toStdString();
    // The note names the keyring entry, so that the user knows what to unlock.
    EXPECT_TRUE(read.note.contains(QStringLiteral("\"Chromium Safe Storage\""))) << read.note.toStdString();
    EXPECT_FALSE(read.note.contains(QStringLiteral("locked-value"))) << "a value is never shown";
}

TEST(ChromiumCookies, AValueThatDoesNotDecryptIsCountedNotGuessed) {
    QTemporaryDir profile;
    const QString file = QDir(profile.path()).filePath(QStringLiteral("Cookies"));
    // v10 values of another password: the padding does not come out.
    const TestCookie a{".163.com", "NTES_SESS", "0123456789abcdef-0123456789abcdef", InAYear()};
    // Schema 23 puts no host hash before the value, so wrong padding is the sign of a wrong key
    // that this test relies on.
    ASSERT_TRUE(MakeChromiumCookies(file, {a}, 23, "v10", "not-peanuts"));
    const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Chromium, profile.path()), kDomains);
    // Both outcomes are allowed, because a wrong key can by chance leave bytes that look like
    // valid padding.
    EXPECT_LE(read.lines.size(), 1);
    if (!read.lines.isEmpty()) { // a 1-in-256 chance of valid padding: then the value is garbage, not the cookie
        EXPECT_FALSE(read.lines[0].contains("0123456789abcdef"));
    } else {
        EXPECT_EQ(read.notDecrypted, 1);
        // One cookie is told in the singular; the test above expects "2 cookies". The wording also
        // differs from the case of an unreachable store.
        EXPECT_TRUE(read.note.contains(QStringLiteral("1 cookie could not be decrypted"))) << read.note.toStdString();
    }
}

TEST(ChromiumCookies, TheKeyAndCipherAreChromiumsOwn) {
    using namespace BrowserCookiesDetail;
    // PBKDF2-HMAC-SHA1("peanuts", "saltysalt", 1, 16): the key every Linux Chromium uses for v10.
    EXPECT_EQ(ChromiumKey("peanuts").toHex(), QByteArray("fd621fe5a2b402539dfa147ca9272778"));
    QByteArray plain;
    const QByteArray cipher = ChromiumEncrypt(ChromiumKey("peanuts"), "hello");
    // "hello" has 5 bytes and is padded with 11 more to fill one AES block of 16.
    EXPECT_EQ(cipher.size(), 16);
    ASSERT_TRUE(ChromiumDecrypt(ChromiumKey("peanuts"), cipher, plain));
    EXPECT_EQ(plain, QByteArray("hello"));
    // Five bytes are no whole number of 16-byte blocks, so the input is refused before any padding
    // could be looked at.
    EXPECT_FALSE(ChromiumDecrypt(ChromiumKey("peanuts"), "short", plain));
}

// Firefox puts profiles.ini under ~/.config/mozilla/firefox for a new home folder and keeps using
// ~/.mozilla/firefox where that exists.
TEST(FirefoxCookies, ProfilesAreLookedForInBothFirefoxFolders) {
    struct Case {
        const char* label;
        const char* xdgConfigHome; // under the home folder; "" unset
        QStringList roots;         // folders under the home folder given a profile each, in order
        const char* expected;      // whose cookie is read
    };
    const Case cases[] = {
        {"ConfigFolderByDefault", "", {".config/mozilla/firefox"}, ".config/mozilla/firefox"},
        {"XdgConfigHome", "xdg", {"xdg/mozilla/firefox", ".config/mozilla/firefox"}, "xdg/mozilla/firefox"},
        {"DotMozillaWins", "", {".config/mozilla/firefox", ".mozilla/firefox"}, ".mozilla/firefox"},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        const ScopedEnv homeEnv("HOME", home.path().toUtf8());
        const QByteArray xdg = *c.xdgConfigHome ? (home.path() + QLatin1Char('/') + QLatin1String(c.xdgConfigHome)).toUtf8()
                                                : QByteArray();
        const ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg);
        for (const QString& root : c.roots) {
            const QString folder = QDir(home.path()).filePath(root);
            const TestCookie cookie{".163.com", "WHERE", root.toUtf8(), InAYear()};
            ASSERT_TRUE(MakeFirefoxProfile(QDir(folder).filePath(QStringLiteral("p.default")), {cookie}));
            QFile ini(QDir(folder).filePath(QStringLiteral("profiles.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Profile0]\nName=mine\nIsRelative=1\nPath=p.default\n");
        }
        const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox), kDomains);
        ASSERT_EQ(read.lines.size(), 1) << c.label << " " << read.error.toStdString();
        EXPECT_TRUE(read.lines[0].endsWith(QByteArray("\tWHERE\t") + c.expected)) << c.label;
        // A profile named as in profiles.ini, from the same folder.
        const BrowserCookieRead named = ReadBrowserCookies(Source(Browser::Firefox, QStringLiteral("mine")), kDomains);
        ASSERT_EQ(named.lines.size(), 1) << c.label << " " << named.error.toStdString();
        EXPECT_TRUE(named.lines[0].endsWith(QByteArray("\tWHERE\t") + c.expected)) << c.label;
    }
}

TEST(FirefoxCookies, WithoutProfilesIniTheErrorNamesEveryFolderSearched) {
    QTemporaryDir home;
    const ScopedEnv homeEnv("HOME", home.path().toUtf8());
    const ScopedEnv xdgEnv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/xdg")).toUtf8());
    const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox), kDomains);
    EXPECT_EQ(read.failure, BrowserCookieFailure::NoProfile);
    EXPECT_TRUE(read.error.contains(QStringLiteral("Firefox has no profiles.ini in \"%1/.mozilla/firefox\" or "
                                                   "\"%1/xdg/mozilla/firefox\"")
                                        .arg(home.path())))
        << read.error.toStdString();
}

QList<TestCookie> ManyLogins(int n) {
    QList<TestCookie> cookies;
    for (int i = 0; i < n; ++i)
        cookies.append({".163.com", "C" + QByteArray::number(i), "value-" + QByteArray::number(i), InAYear()});
    return cookies;
}

// A garbled data page: the rows before it read well, the old reader stopped there silently and
// imported those.
TEST(BrowserDatabases, ADatabaseDamagedPartWayIsNotReadInPart) {
    QTemporaryDir firefox, chromium;
    ASSERT_TRUE(MakeFirefoxProfile(firefox.path(), ManyLogins(400)));
    const QString chromiumFile = QDir(chromium.path()).filePath(QStringLiteral("Cookies"));
    ASSERT_TRUE(MakeChromiumCookies(chromiumFile, ManyLogins(400), 24));
    const struct {
        BrowserSource source;
        QString file;
    } cases[] = {{Source(Browser::Firefox, firefox.path()), QDir(firefox.path()).filePath(QStringLiteral("cookies.sqlite"))},
                 {Source(Browser::Chromium, chromium.path()), chromiumFile}};
    for (const auto& c : cases) {
        ASSERT_EQ(ReadBrowserCookies(c.source, kDomains).lines.size(), 400);
        ASSERT_TRUE(GarbleLastTablePage(c.file));
        ASSERT_NE(IntegrityCheck(c.file), QByteArray("ok"));
        const BrowserCookieRead read = ReadBrowserCookies(c.source, kDomains);
        EXPECT_EQ(read.failure, BrowserCookieFailure::Damaged) << read.error.toStdString();
        EXPECT_TRUE(read.error.startsWith(
            QStringLiteral("the cookie database of \"%1\" is damaged: ").arg(QFileInfo(c.file).absolutePath())))
            << read.error.toStdString();
        EXPECT_TRUE(read.lines.isEmpty()) << read.lines.size() << " lines of a damaged database";
    }
}

TEST(BrowserDatabases, AFileThatIsNoDatabaseIsNamedSo) {
    QTemporaryDir profile;
    QFile file(QDir(profile.path()).filePath(QStringLiteral("cookies.sqlite")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'n'));
    file.close();
    const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox, profile.path()), kDomains);
    EXPECT_EQ(read.failure, BrowserCookieFailure::CannotOpen) << read.error.toStdString();
    EXPECT_TRUE(read.error.contains(QStringLiteral("cannot be read: it is not a database SQLite can open")))
        << read.error.toStdString();
}

// Chromium keeps a rollback journal: a copy taken while it writes holds pages of a transaction
// it never committed, and the journal what was committed.
TEST(ChromiumCookies, WhatTheBrowserHadNotCommittedIsRolledBack) {
    QTemporaryDir profile;
    const QString file = QDir(profile.path()).filePath(QStringLiteral("Cookies"));
    const TestCookie login{".163.com", "NTES_SESS", "committed-login", InAYear()};
    const TestCookie other{"photo.163.com", "P_INFO", "committed-other", InAYear()};
    ASSERT_TRUE(MakeChromiumCookies(file, {login, other}, 24, ""));
    const HeldDatabase writing = BeginUncommitted(
        file, "UPDATE cookies SET value = 'never-committed' WHERE name = 'NTES_SESS';"
              "DELETE FROM cookies WHERE name = 'P_INFO'");
    ASSERT_TRUE(writing);
    ASSERT_TRUE(FileBytes(file).contains("never-committed")) << "the transaction is in the database file";
    const QByteArray journal = FileBytes(file + QStringLiteral("-journal"));

    const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Chromium, profile.path()), kDomains);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.lines, (QList<QByteArray>{Line(login), Line(other)}));
    // Rolled back in the copy only.
    EXPECT_TRUE(FileBytes(file).contains("never-committed"));
    EXPECT_EQ(FileBytes(file + QStringLiteral("-journal")), journal);
}

// A browser that commits all the while the import copies: every read gives one committed state
// (two cookies each transaction sets alike are alike), or asks to try again.
TEST(ChromiumCookies, ACopyTakenWhileTheBrowserCommitsIsOneCommittedState) {
    QTemporaryDir profile;
    const QString file = QDir(profile.path()).filePath(QStringLiteral("Cookies"));
    // A and B pages apart, with other sites' cookies between them.
    QList<TestCookie> cookies{{".163.com", "A", "0", InAYear()}};
    for (int i = 0; i < 3000; ++i)
        cookies.append({".example.org", "X" + QByteArray::number(i), QByteArray(400, 'x'), InAYear()});
    cookies.append({".163.com", "B", "0", InAYear()});
    ASSERT_TRUE(MakeChromiumCookies(file, cookies, 24, ""));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    const auto exec = [db](const QByteArray& sql) { return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr); };
    ASSERT_EQ(exec("PRAGMA cache_size=10; CREATE TABLE filler(x BLOB)"), SQLITE_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread browser([&] {
        for (int n = 1; !stop; ++n) {
            const QByteArray v = QByteArray::number(n);
            // A spills into the file before B is set: a copy of the file alone is torn.
            exec("BEGIN; UPDATE cookies SET value = '" + v + "' WHERE name = 'A';"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                 "INSERT INTO filler SELECT randomblob(1000) FROM n;"
                 "UPDATE cookies SET value = '" + v + "' WHERE name = 'B'; DELETE FROM filler; COMMIT");
            ++commits;
            std::this_thread::sleep_for(std::chrono::milliseconds(n % 5 * 15));
        }
    });
    int whole = 0, refused = 0;
    for (int i = 0; i < 60; ++i) {
        const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Chromium, profile.path()), kDomains);
        if (read.failure == BrowserCookieFailure::BeingWritten) {
            ++refused;
            continue;
        }
        EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        if (read.lines.size() != 2) {
            ADD_FAILURE() << read.lines.size() << " cookies read";
            continue;
        }
        const QByteArray a = read.lines[0].mid(read.lines[0].lastIndexOf('\t') + 1);
        const QByteArray b = read.lines[1].mid(read.lines[1].lastIndexOf('\t') + 1);
        EXPECT_EQ(a, b) << "a state the browser never committed";
        ++whole;
    }
    stop = true;
    browser.join();
    sqlite3_close(db);
    EXPECT_GT(commits.load(), 5) << "the browser wrote while the import read";
    EXPECT_GT(whole, 0) << refused << " reads refused";
}

// A FIFO under the name of a file beside the database: opening it to read would wait forever.
TEST(BrowserDatabases, AFileBesideTheDatabaseThatIsNoRegularFileIsRefusedWithoutWaiting) {
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        QTemporaryDir profile;
        ASSERT_TRUE(MakeFirefoxProfile(profile.path(), {{".163.com", "NTES_SESS", "v", InAYear()}}));
        const QString fifo = QDir(profile.path()).filePath(QStringLiteral("cookies.sqlite") + QLatin1String(suffix));
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        auto reading = std::async(std::launch::async, [&profile] {
            return ReadBrowserCookies(Source(Browser::Firefox, profile.path()), kDomains);
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Lets the stuck reader go on, so the test can end.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            FAIL() << suffix << ": the import waited on the FIFO";
        }
        const BrowserCookieRead read = reading.get();
        EXPECT_EQ(read.failure, BrowserCookieFailure::NotRegularFile) << suffix;
        EXPECT_TRUE(read.error.contains(QStringLiteral("\"%1\" is not a regular file").arg(fifo)))
            << read.error.toStdString();
        EXPECT_TRUE(read.lines.isEmpty());
    }
}

TEST(BrowserDatabases, AtMostTheBoundOfRowsIsReadAndTheNoteSaysWhenThereAreMore) {
    QTemporaryDir profile;
    ASSERT_TRUE(MakeFirefoxProfile(profile.path(), ManyLogins(5)));
    struct Case {
        int maxRows;
        int lines;
        bool note;
    };
    for (const Case& c : {Case{3, 3, true}, Case{5, 5, false}, Case{6, 5, false}}) {
        const BrowserCookieRead read = ReadBrowserCookies(Source(Browser::Firefox, profile.path()), kDomains, c.maxRows);
        EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        EXPECT_EQ(read.lines.size(), c.lines) << c.maxRows;
        EXPECT_EQ(read.note.contains(QStringLiteral("holds more than %1 cookies; only the first %1 were read")
                                         .arg(c.maxRows)),
                  c.note)
            << c.maxRows << " " << read.note.toStdString();
    }
}

// /dev/full answers every write with ENOSPC, as a full temporary folder does.
TEST(BrowserDatabases, ACopyIntoAFullFolderSaysSo) {
    QTemporaryDir profile;
    ASSERT_TRUE(MakeFirefoxProfile(profile.path(), ManyLogins(5)));
    QString error;
    EXPECT_EQ(browsercookies::CopyRegularFile(QDir(profile.path()).filePath(QStringLiteral("cookies.sqlite")),
                                              QStringLiteral("/dev/full"), error),
              browsercookies::CopyOutcome::Full)
        << error.toStdString();
    EXPECT_EQ(browsercookies::CopyRegularFile(QDir(profile.path()).filePath(QStringLiteral("absent")),
                                              QDir(profile.path()).filePath(QStringLiteral("copy")), error),
              browsercookies::CopyOutcome::Absent);
}

} // namespace
