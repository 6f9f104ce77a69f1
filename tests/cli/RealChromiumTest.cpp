// Debian's Chromium, headless with a profile folder of its own, opens a page of a service through
// the sample service, which sets a login cookie; the browser keeps it (encrypted) in its Cookies
// database, and corvane-cli --cookies-from-browser imports it from there and sends it. A browser
// that cannot start fails the test: it is installed by scripts/setup.

#include "CliRunner.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

const char kChromium[] = "/usr/bin/chromium";

// Whether the browser's Cookies database holds a cookie of that name (read from a copy of our
// own: the browser may still hold its file).
bool BrowserKeeps(const QString& profile, const QByteArray& name) {
    for (const char* where : {"Network/Cookies", "Cookies"}) {
        const QString file = QDir(profile).filePath(QLatin1String(where));
        if (!QFileInfo(file).isFile()) continue;
        QTemporaryDir copyDir;
        const QString copy = QDir(copyDir.path()).filePath(QStringLiteral("Cookies"));
        if (!QFile::copy(file, copy)) continue;
        sqlite3* db = nullptr;
        bool found = false;
        if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM cookies WHERE name = ?", -1, &s, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                found = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        if (found) return true;
    }
    return false;
}

TEST(RealChromium, ACookieTheBrowserKeptIsImportedAndSent) {
    EnsureApplication();
    ASSERT_TRUE(QFileInfo(QLatin1String(kChromium)).isExecutable())
        << kChromium << " is missing: scripts/setup installs Debian's chromium";
    SampleService svc;
    ASSERT_TRUE(svc.Start());
    // A login page of the service: its answer sets a persistent login cookie for the whole domain.
    svc.SetResponse(QStringLiteral("photo.163.com"), QStringLiteral("/corvane_login_probe"),
                    "<html><body><p id=\"state\">logged in</p></body></html>", "text/html",
                    {{"Set-Cookie", "NTES_SESS=real-browser-login; Domain=.163.com; Path=/; Max-Age=86400"}});

    QTemporaryDir userData, home, work, config;
    QProcess browser;
    browser.setProgram(QLatin1String(kChromium));
    browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                          QStringLiteral("--password-store=basic"), QStringLiteral("--user-data-dir=") + userData.path(),
                          QStringLiteral("--proxy-server=") + svc.ProxyUrl(), QStringLiteral("--dump-dom"),
                          QStringLiteral("http://photo.163.com/corvane_login_probe")});
    QProcessEnvironment env = CleanEnvironment();
    env.insert(QStringLiteral("HOME"), home.path()); // nothing of the browser's lands in the real home
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    browser.setProcessEnvironment(env);
    browser.start();
    ASSERT_TRUE(browser.waitForStarted(10000)) << "the browser could not start: " << browser.errorString().toStdString();
    // --dump-dom prints the page once loaded and ends the browser, which writes its cookies on the way out.
    const bool ended = browser.waitForFinished(45000);
    if (!ended) {
        browser.kill();
        browser.waitForFinished(5000);
    }
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    ASSERT_TRUE(ended) << "the browser did not end within 45 s";
    ASSERT_EQ(browser.exitCode(), 0) << QString::fromUtf8(browser.readAllStandardError()).right(2000).toStdString();
    ASSERT_TRUE(dom.contains(QStringLiteral("logged in"))) << "the page did not come through the sample service: "
                                                          << dom.toStdString();

    const QString profile = QDir(userData.path()).filePath(QStringLiteral("Default"));
    QElapsedTimer waited;
    waited.start();
    while (!BrowserKeeps(profile, "NTES_SESS") && waited.elapsed() < 5000)
        QThread::msleep(200);
    ASSERT_TRUE(BrowserKeeps(profile, "NTES_SESS")) << "the browser did not keep the cookie in its database";

    svc.ClearRequests();
    const CliResult r = RunCli({QStringLiteral("list"), DemoNeteaseAddress(), QStringLiteral("--proxy"), svc.ProxyUrl(),
                                QStringLiteral("--config-dir"), config.path(), QStringLiteral("--cookies-from-browser"),
                                QStringLiteral("chromium:") + profile},
                               work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("imported from chromium"))) << r;
    const QList<SampleRequest> requests = svc.Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.front().host, QStringLiteral("photo.163.com"));
    EXPECT_TRUE(requests.front().Header("Cookie").contains("NTES_SESS=real-browser-login"))
        << requests.front().Header("Cookie").toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("real-browser-login"))) << r;
}

} // namespace
