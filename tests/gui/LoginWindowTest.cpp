// The login window: its layout rules, its start address, the worker that waits
// for it, and the cookies it shares with the HTTP client.

#include "DlgWebOpen.h"
#include "support/KeptAnswerClient.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "samplesites/SampleService.h"
#include "support/TlsListener.h"
#include "web/CookieStore.h"
#include "web/URLSource2.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using guitest::Sample;
using guitest::WaitUntil;

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test body. The do-while makes it a single statement that takes a semicolon.
#define SKIP_WITHOUT_BROWSER()                                                                               \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!guitest::BrowserUsable(&why))                                                                   \
            GTEST_SKIP() << "embedded browser unusable: " << why.toStdString();                              \
    } while (false)

TEST(LoginWindow, ResizingStretchesTheBrowserAndKeepsTheButtonAtTheRightEdge) {
    CDlgWebOpen dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("登录成功后手动关闭对话框"));
    // The positions at first showing are the reference: the corners, the button's size and the
    // edit's height must stay as they are here.
    const QRect browser0 = dialog.Browser()->geometry();
    const QRect button0 = dialog.OpenButton()->geometry();
    const QRect edit0 = dialog.AddressEdit()->geometry();

    // The sizes grow, shrink well below the others and come back to a middle one, so an error that
    // adds up from one resize to the next would show.
    for (const QSize size : {QSize(900, 700), QSize(1280, 960), QSize(420, 300), QSize(705, 620)}) {
        dialog.resize(size);
        QTest::qWait(10);
        // The size is read back rather than taken from the list, since the window may not get
        // exactly what was asked for.
        const int w = dialog.width(), h = dialog.height();
        const QRect browser = dialog.Browser()->geometry();
        const QRect button = dialog.OpenButton()->geometry();
        const QRect edit = dialog.AddressEdit()->geometry();
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        EXPECT_EQ(browser.topLeft(), browser0.topLeft());
        EXPECT_EQ(browser.x() + browser.width(), w);
        EXPECT_EQ(browser.y() + browser.height(), h);
        EXPECT_EQ(button.size(), button0.size());
        EXPECT_EQ(button.y(), button0.y());
        // The button moves but does not stretch, and the edit takes up what is left. With w = 900
        // and a button 60 wide, the button starts at 840 and the edit must end at 835.
        EXPECT_EQ(button.x() + button.width(), w);
        EXPECT_EQ(edit.topLeft(), edit0.topLeft());
        EXPECT_EQ(edit.height(), edit0.height());
        EXPECT_EQ(edit.x() + edit.width(), button.x() - 5);
    }

    dialog.showMaximized();
    QTest::qWait(50);
    // QRect::right() is x + width - 1, so 1 is added to compare it with the width.
    EXPECT_EQ(dialog.Browser()->geometry().right() + 1, dialog.width());
    EXPECT_EQ(dialog.OpenButton()->geometry().right() + 1, dialog.width());
}

TEST(LoginWindow, WithoutAnAddressTheClipboardIsOfferedButNotOpened) {
    // The clipboard is shared by the whole process; it is cleared at the end so that later windows
    // do not pick up this address.
    QGuiApplication::clipboard()->setText(QStringLiteral("http://copied.corvane.test/page"));
    {
        CDlgWebOpen dialog;
        dialog.show();
        EXPECT_EQ(dialog.AddressEdit()->text(), QStringLiteral("http://copied.corvane.test/page"));
        EXPECT_TRUE(dialog.Browser()->url().isEmpty()) << "nothing is opened";
    }
    {
        CDlgWebOpen dialog;
        // Set before show(), because showing the window is what fills the address edit.
        dialog.address = QStringLiteral("http://given.corvane.test/login");
        dialog.show();
        EXPECT_EQ(dialog.AddressEdit()->text(), QStringLiteral("http://given.corvane.test/login"))
            << "a given address wins over the clipboard";
    }
    QGuiApplication::clipboard()->clear();
}

TEST(LoginWindow, TrustsTheAuthoritiesTheRequestsTrust) {
    SKIP_WITHOUT_BROWSER();
    QTemporaryDir dir;
    // Serves the page over TLS with a certificate made for the test, which nothing trusts until
    // its file is added.
    TlsListener tls;
    ASSERT_TRUE(tls.Start(dir.path())) << tls.Error().toStdString();
    {
        QFile page(QDir(dir.path()).filePath(QStringLiteral("page.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><head><title>trusted page</title></head><body>ok</body></html>");
    }
    // The same page is opened twice. The pass without the authority must fail to load, which shows
    // that the second pass succeeds because of the added file.
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "with the authority" : "without it");
        // Returns to the starting trust, so nothing set earlier decides the outcome of this pass.
        ResetTrustForTests();
        if (trusted) {
            ASSERT_TRUE(SetExtraCaFile(tls.CertificateFile()));
        }
        CDlgWebOpen dialog;
        dialog.show();
        bool finished = false;
        bool loaded = false;
        // loadFinished comes after a failed load too, with false. The wait therefore ends in both
        // passes and loaded tells them apart.
        QObject::connect(dialog.Browser(), &QWebEngineView::loadFinished, &dialog, [&](bool ok) {
            finished = true;
            loaded = ok;
        });
        dialog.Browser()->Navigate(tls.Url(QStringLiteral("page.html")));
        ASSERT_TRUE(WaitUntil([&] { return finished; }, 30000));
        EXPECT_EQ(loaded, trusted);
        if (trusted) {
            EXPECT_EQ(dialog.Browser()->title(), QStringLiteral("trusted page"));
        }
    }
    // Takes the test authority away again so that later tests do not run with it.
    ResetTrustForTests();
}

TEST(LoginWindow, CookieConversionKeepsHostOnlyAndDomainCookiesApart) {
    StoredCookie domainCookie;
    // The leading dot marks a cookie for the whole domain; a name without it means that one host
    // only.
    domainCookie.domain = QStringLiteral(".corvane.test");
    domainCookie.path = QStringLiteral("/a");
    domainCookie.name = QStringLiteral("sid");
    domainCookie.value = QStringLiteral("v1");
    domainCookie.secure = true;
    domainCookie.httpOnly = true;
    domainCookie.expires = 2000000000;
    QNetworkCookie net = CDlgWebOpen::ToNetworkCookie(domainCookie);
    EXPECT_EQ(net.domain(), QStringLiteral(".corvane.test"));
    EXPECT_EQ(net.expirationDate().toSecsSinceEpoch(), 2000000000);
    // There and back again: a field lost in either direction would show in the comparisons below.
    const StoredCookie back = CDlgWebOpen::FromNetworkCookie(net);
    EXPECT_EQ(back.domain, domainCookie.domain);
    EXPECT_EQ(back.path, domainCookie.path);
    EXPECT_EQ(back.name, domainCookie.name);
    EXPECT_EQ(back.value, domainCookie.value);
    EXPECT_TRUE(back.secure);
    EXPECT_TRUE(back.httpOnly);
    EXPECT_EQ(back.expires, 2000000000);

    StoredCookie hostCookie = domainCookie;
    hostCookie.domain = QStringLiteral("www.corvane.test");
    // An expiry of 0 stands for a session cookie, so the converted one must carry no date.
    hostCookie.expires = 0;
    net = CDlgWebOpen::ToNetworkCookie(hostCookie);
    EXPECT_TRUE(net.domain().isEmpty()) << "a host-only cookie carries no domain attribute";
    EXPECT_TRUE(net.isSessionCookie());
}

// An adapter on a worker thread opens the login window and waits until it is closed.
TEST(LoginWindow, WorkerWaitsUntilTheUserClosesTheWindow) {
    SKIP_WITHOUT_BROWSER();
    QTemporaryDir config;
    MainWindow::Options options;
    options.startFolder = config.path();
    options.exitOnClose = false;
    SiteTable none;
    options.sites = &none;
    MainWindow window(options);
    window.show();
    Sample().SetResponse(QStringLiteral("verify.corvane.test"), QStringLiteral("/"),
                         "<html><body>verify</body></html>");

    // Written by the worker and read by this thread, hence atomic. The plain result needs no such
    // care, because it is read only after join().
    std::atomic<bool> returned{false};
    int result = 0;
    std::thread adapter([&] {
        const QString page = QStringLiteral("http://verify.corvane.test/");
        // The call holds the worker until the window is closed, so the address on the worker's
        // stack stays valid while it is in use.
        result = window.Controller().SendOpenLogin(&page);
        returned = true;
    });

    // The window runs its own event loop while it is open: it is looked at and
    // closed from a timer inside that loop, as the user would.
    QString shownAddress;
    // returnedWhileOpen starts as true, so the test also fails when the timer never got to look at
    // the window.
    bool modal = false, returnedWhileOpen = true, closed = false;
    QElapsedTimer openFor;
    QTimer poll;
    // The first tick that finds the window notes its address and modality and starts the clock.
    // Ticks in the next 300 ms do nothing, which gives a worker that does not wait time to return.
    // The tick after that records whether it did and closes the window; closed keeps later ticks
    // from acting again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* login = qobject_cast<CDlgWebOpen*>(QApplication::activeModalWidget());
        if (!login || closed) return;
        if (!openFor.isValid()) {
            openFor.start();
            shownAddress = login->AddressEdit()->text();
            modal = login->isModal();
            return;
        }
        if (openFor.elapsed() < 300) return;
        returnedWhileOpen = returned.load();
        closed = true;
        login->close();
    });
    poll.start(20);
    // Events must keep running here, because the window opens on this thread. Joining the worker
    // first would block both threads for good.
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }, 30000));
    adapter.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(shownAddress, QStringLiteral("http://verify.corvane.test/"));
    EXPECT_TRUE(modal);
    EXPECT_FALSE(returnedWhileOpen) << "the adapter waits while the window is open";
    EXPECT_EQ(result, IDCANCEL);
}

class LoginCookieTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.isValid());
        // The store is one object for the whole program. Loading it from a new, empty folder keeps
        // a user's own cookies out of the test.
        CookieStore::Instance().Load(config_.path());
    }
    // Leaves no cookies behind for the tests that follow.
    void TearDown() override { CookieStore::Instance().Clear(); }

    // Opens the window at the address and waits until the page has loaded.
    bool LoadInLoginWindow(CDlgWebOpen& dialog, const QString& address) {
        bool finished = false;
        // Connected before show(), since showing the window starts the load and the signal must
        // not be missed. The signal's success flag is not looked at, so true means that loading
        // ended, not that the page is good.
        QObject::connect(dialog.Browser(), &QWebEngineView::loadFinished, &dialog,
                         [&finished] { finished = true; });
        dialog.address = address;
        dialog.show();
        return WaitUntil([&] { return finished; }, 30000);
    }

    QTemporaryDir config_;
};

TEST_F(LoginCookieTest, CookieSetByALoginPageReachesTheHttpClient) {
    SKIP_WITHOUT_BROWSER();
    SampleService& sample = Sample();
    const QString host = QStringLiteral("login.corvane.test");
    sample.SetResponse(host, QStringLiteral("/login"), "<html><body>logged in</body></html>", "text/html",
                       {{"Set-Cookie", "corvane_sid=abc123; Path=/; Max-Age=3600"},
                        {"Set-Cookie", "corvane_pref=zh; Domain=corvane.test; Path=/"}});
    sample.SetResponse(host, QStringLiteral("/albums"), "albums", "text/html");

    {
        CDlgWebOpen dialog;
        ASSERT_TRUE(LoadInLoginWindow(dialog, QStringLiteral("http://login.corvane.test/login")));
        ASSERT_TRUE(WaitUntil(
            [] {
                return GetUrlCookie(QStringLiteral("http://login.corvane.test/"))
                    .contains(QStringLiteral("corvane_sid=abc123"));
            },
            10000))
            << GetUrlCookie(QStringLiteral("http://login.corvane.test/")).toStdString();
    }
    EXPECT_TRUE(
        GetUrlCookie(QStringLiteral("http://www.corvane.test/")).contains(QStringLiteral("corvane_pref=zh")))
        << "a domain cookie covers the other hosts of its domain";
    EXPECT_FALSE(
        GetUrlCookie(QStringLiteral("http://www.corvane.test/")).contains(QStringLiteral("corvane_sid")))
        << "a host cookie stays with its host";

    sample.ClearRequests();
    ST_URLREQUEST req(QStringLiteral("http://login.corvane.test/albums"));
    KeptAnswerClient source;
    ASSERT_TRUE(source.Fetch(req));
    const QList<SampleRequest> requests = sample.Requests();
    ASSERT_FALSE(requests.isEmpty());
    const QByteArray cookie = requests.last().Header("Cookie");
    EXPECT_TRUE(cookie.contains("corvane_sid=abc123")) << cookie.toStdString();
}

TEST_F(LoginCookieTest, StoredLoginIsSentByTheBrowser) {
    SKIP_WITHOUT_BROWSER();
    StoredCookie login;
    login.domain = QStringLiteral(".seed.corvane.test");
    login.path = QStringLiteral("/");
    login.name = QStringLiteral("corvane_seed");
    login.value = QStringLiteral("xyz789");
    login.expires = QDateTime::currentSecsSinceEpoch() + 3600;
    // Stored before the window exists, so it has to be passed on to the browser in time for the
    // very first page request.
    CookieStore::Instance().AddCookie(login);
    SampleService& sample = Sample();
    sample.SetResponse(QStringLiteral("www.seed.corvane.test"), QStringLiteral("/home"), "<html>home</html>");
    sample.ClearRequests();

    CDlgWebOpen dialog;
    ASSERT_TRUE(LoadInLoginWindow(dialog, QStringLiteral("http://www.seed.corvane.test/home")));
    QByteArray sent;
    // The browser may ask for more than the page, so the header is taken from the request for
    // /home.
    for (const SampleRequest& request : sample.Requests())
        if (request.pathAndQuery == QStringLiteral("/home")) sent = request.Header("Cookie");
    EXPECT_TRUE(sent.contains("corvane_seed=xyz789")) << sent.toStdString();
}

TEST_F(LoginCookieTest, CookieRemovedByAPageLeavesTheStore) {
    SKIP_WITHOUT_BROWSER();
    StoredCookie old;
    old.domain = QStringLiteral("logout.corvane.test");
    old.name = QStringLiteral("corvane_old");
    old.value = QStringLiteral("1");
    old.expires = QDateTime::currentSecsSinceEpoch() + 3600;
    CookieStore::Instance().AddCookie(old);
    // Makes sure the cookie is there to begin with; otherwise its absence at the end would prove
    // nothing.
    ASSERT_TRUE(
        GetUrlCookie(QStringLiteral("http://logout.corvane.test/")).contains(QStringLiteral("corvane_old")));
    // Max-Age=0 tells the browser to delete the cookie. Cookies are matched by name, domain and
    // path, so the header has to agree with the stored one in all three.
    Sample().SetResponse(QStringLiteral("logout.corvane.test"), QStringLiteral("/logout"), "<html>bye</html>",
                         "text/html", {{"Set-Cookie", "corvane_old=; Path=/; Max-Age=0"}});

    CDlgWebOpen dialog;
    ASSERT_TRUE(LoadInLoginWindow(dialog, QStringLiteral("http://logout.corvane.test/logout")));
    // Removal also arrives some time after the load, so it is waited for.
    EXPECT_TRUE(WaitUntil(
        [] {
            return !GetUrlCookie(QStringLiteral("http://logout.corvane.test/"))
                        .contains(QStringLiteral("corvane_old"));
        },
        10000));
}

} // namespace
