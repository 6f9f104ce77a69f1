// 登录 → 从浏览器导入Cookie…: the dialog as the user fills it in, from the window's menu to the
// program's cookies.txt.

#include "BrowserCookieDialog.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"

#include "app/ControlIds.h"
#include "listing/SiteTable.h"
#include "support/BrowserProfiles.h"
#include "web/CookieStore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

using guitest::WaitUntil;
using namespace browsertest;

namespace {

class BrowserImportMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        // The store is one instance for the whole process. Loading from the empty folder drops
        // cookies held from before and makes this folder the one a later import saves to.
        CookieStore::Instance().Load(config.path());
        MainWindow::Options options;
        options.startFolder = config.path();
        options.exitOnClose = false;
        options.sites = &none;
        window = std::make_unique<MainWindow>(options);
        window->show();
        ASSERT_TRUE(WaitUntil([&] { return window->SelectedSite() == SITE_NETEASE; }, 5000));
    }
    void TearDown() override {
        // The window goes first, while the site table it was given a pointer to still exists; then
        // the shared store is emptied so that no login reaches the next test.
        window.reset();
        CookieStore::Instance().Clear();
    }

    // Finds the entry by its displayed text, so a changed label yields null here and makes
    // RunDialog return false.
    QAction* ImportAction() const {
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text() == QStringLiteral("从浏览器导入Cookie…")) return action;
        return nullptr;
    }

    // Opens the dialog from the 登录 menu (modally) and lets `act` fill it in and press its buttons.
    bool RunDialog(const std::function<void(BrowserCookieDialog*)>& act) {
        QAction* action = ImportAction();
        if (!action) return false;
        bool acted = false;
        QTimer::singleShot(0, [&] {
            if (!WaitUntil(
                    [] { return qobject_cast<BrowserCookieDialog*>(QApplication::activeModalWidget()); }))
                return;
            act(qobject_cast<BrowserCookieDialog*>(QApplication::activeModalWidget()));
            acted = true;
        });
        action->trigger();
        return acted;
    }

    QString CookiesFile() const { return QDir(config.path()).filePath(QStringLiteral("cookies.txt")); }

    QTemporaryDir config, profile;
    SiteTable none;
    std::unique_ptr<MainWindow> window;
};

TEST_F(BrowserImportMenu, AFirefoxProfilesLoginsGoIntoTheProgramsCookiesFile) {
    const TestCookie login{".163.com", "NTES_SESS", "gui-login-value", InAYear()};
    // A cookie of an unrelated domain in the same profile: the import has to leave it out, hence
    // the count of 1 in the status text.
    const TestCookie foreign{".example.org", "SID", "not-ours", InAYear()};
    ASSERT_TRUE(MakeFirefoxProfile(profile.path(), {login, foreign}));

    ASSERT_TRUE(RunDialog([&](BrowserCookieDialog* dialog) {
        dialog->BrowserBox()->setCurrentIndex(dialog->BrowserBox()->findText(QStringLiteral("Firefox")));
        dialog->ProfileEdit()->setText(profile.path());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(window->ControlText(IDC_STATUS1), QStringLiteral("已从Firefox导入1个Cookie"));
    const QByteArray kept = FileBytes(CookiesFile());
    // The line is checked in two parts because the expiry between them depends on the time of the
    // run.
    EXPECT_TRUE(kept.contains(".163.com\tTRUE\t/\tFALSE\t")) << kept.toStdString();
    EXPECT_TRUE(kept.contains("\tNTES_SESS\tgui-login-value\n")) << kept.toStdString();
    EXPECT_FALSE(kept.contains("not-ours"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(CookiesFile()).constData(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read or write the saved logins.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // And the program's requests carry it.
    EXPECT_EQ(CookieStore::Instance().CookieHeaderFor(QStringLiteral("http://photo.163.com/x")),
              QStringLiteral("NTES_SESS=gui-login-value"));
}

TEST_F(BrowserImportMenu, AProfileWithoutCookiesKeepsTheDialogOpenWithTheReason) {
    bool stayedOpen = false;
    QString reason, tip;
    ASSERT_TRUE(RunDialog([&](BrowserCookieDialog* dialog) {
        dialog->BrowserBox()->setCurrentIndex(dialog->BrowserBox()->findText(QStringLiteral("Chromium")));
        dialog->ProfileEdit()->setText(profile.path()); // an empty folder
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        stayedOpen = dialog->isVisible();
        reason = dialog->MessageLabel()->text();
        tip = dialog->MessageLabel()->toolTip();
        dialog->reject();
    }));
    EXPECT_TRUE(stayedOpen) << "another browser or profile may be chosen";
    EXPECT_TRUE(reason.startsWith(QStringLiteral("无法导入："))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("没有Cookies数据库"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("“配置”"))) << "it points at the dialog's field";
    EXPECT_TRUE(tip.contains(QStringLiteral("holds no Cookies database")))
        << "the import's own words as the tip";
    EXPECT_FALSE(QFile::exists(CookiesFile())) << "nothing was written";
}

// Every reason of the import in the dialog's words: Chinese, no command-line syntax.
TEST(BrowserImportWording, ReasonsAreChineseAndNameTheDialogsFields) {
    struct Case {
        const char* english;
        const char16_t* chinese;
    };
    const Case errors[] = {
        {"Firefox has no profiles.ini in \"/home/u/.mozilla/firefox\": name the profile folder, e.g. "
         "firefox:~/.mozilla/firefox/abcd1234.default-release",
         u"在“/home/u/.mozilla/"
         u"firefox”中找不到Firefox的profiles.ini：请在“配置”一栏选择Firefox的配置文件夹。"},
        {"\"/p/profiles.ini\" names no default profile: name one, e.g. firefox:PROFILE",
         u"“/p/profiles.ini”没有指定默认配置：请在“配置”一栏填写配置的名称，或选择配置文件夹。"},
        {"the Firefox profile \"/p\" holds no cookies.sqlite: name a profile folder, e.g. firefox:~/x",
         u"Firefox配置“/p”中没有cookies.sqlite：请在“配置”一栏选择正确的配置文件夹。"},
        {"the chrome profile \"/p\" holds no Cookies database: name a profile folder, e.g. chrome:/c/Default",
         u"配置“/p”中没有Cookies数据库：请在“配置”一栏选择正确的配置文件夹。"},
        {"\"/p/Cookies\" holds no Chromium cookie table",
         u"“/p/Cookies”中没有Chromium的Cookie表：请确认“浏览器”一栏选对了浏览器。"},
        {"\"/p/c.sqlite\" cannot be read: it is not a database SQLite can open (file is not a database)",
         u"“/p/c.sqlite”无法读取：它不是SQLite数据库（file is not a database）。"},
    };
    for (const Case& c : errors) {
        const QString shown = ImportErrorInChinese(QString::fromUtf8(c.english));
        EXPECT_EQ(shown, QString::fromUtf16(c.chinese)) << c.english;
        EXPECT_FALSE(shown.contains(QStringLiteral("e.g."))) << "no command-line syntax";
    }
    EXPECT_EQ(
        ImportNoteInChinese(QStringLiteral(
            "the desktop's secret store is locked: 2 cookies could not be read: their values are locked "
            "with the \"Chromium Safe Storage\" password of the desktop's secret store; unlock it and try "
            "again; 1 cookie could not be decrypted")),
        QStringLiteral("桌面的密钥环已锁定，请解锁后再试；1个无法解密"));
}

} // namespace
