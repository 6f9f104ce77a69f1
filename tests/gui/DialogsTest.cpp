// The settings dialogs and the About dialog as the user fills them in.

#include "GuiTestSupport.h"
#include "HelpDialogs.h"
#include "MainWindow.h"
#include "SettingsDialogs.h"
#include "WindowTexts.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/ExtraSettings.h"
#include "app/HeadlessView.h"
#include "app/Settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using guitest::WaitUntil;

namespace {

// A row holds the text typed into the two edits, whether OK must take it, and the numbers that
// params must then hold. Refused rows leave the last two fields at 0, because the refused branch
// compares with the values from before and does not read them.
struct DownCase {
    const char* threads;
    const char* timeout;
    bool accepted;
    uint16_t storedThreads;
    uint16_t storedTimeout;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DownCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DownCase& c, std::ostream* os) {
    *os << "threads " << c.threads << ", timeout " << c.timeout;
}

class DownSetDialogTest : public ::testing::TestWithParam<DownCase> {};

TEST_P(DownSetDialogTest, OkStoresValidValuesAndKeepsTheDialogOpenOnErrors) {
    const DownCase& c = GetParam();
    // Four different numbers, so an edit tied to the wrong field shows up in the checks below. The
    // OK button writes back into this object, which is why it is declared before logic and dialog
    // and outlives both.
    DownloadParams params{1, 2000, 7, 45};
    const DownloadParams before = params;
    HeadlessView view;
    CDlgDownSet logic(params);
    DownSetDialog dialog(logic, &view);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.Edit(CDlgDownSet::EDIT_MIN_KB)->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.Edit(CDlgDownSet::EDIT_MAX_KB)->text(), QStringLiteral("2000"));
    EXPECT_EQ(dialog.Edit(CDlgDownSet::EDIT_THREADS)->text(), QStringLiteral("7"));
    EXPECT_EQ(dialog.Edit(CDlgDownSet::EDIT_TIMEOUT)->text(), QStringLiteral("45"));

    dialog.Edit(CDlgDownSet::EDIT_THREADS)->setText(QString::fromLatin1(c.threads));
    dialog.Edit(CDlgDownSet::EDIT_TIMEOUT)->setText(QString::fromLatin1(c.timeout));
    // 3 is a valid minimum and is typed in the refused rows too. There minKB must still be 1
    // afterwards, which shows that one bad value holds back the good ones as well.
    dialog.Edit(CDlgDownSet::EDIT_MIN_KB)->setText(QStringLiteral("3"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);

    if (c.accepted) {
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(view.MessageTexts().isEmpty());
        EXPECT_EQ(params.threadCount, c.storedThreads);
        EXPECT_EQ(params.timeoutSeconds, c.storedTimeout);
        EXPECT_EQ(params.minKB, 3);
    } else {
        EXPECT_TRUE(dialog.isVisible()) << "the user may correct the values";
        // The whole list is compared, so a second box for the same click would fail the test too.
        EXPECT_EQ(view.MessageTexts(), QStringList{QStringLiteral("参数错误")});
        EXPECT_EQ(params.threadCount, before.threadCount);
        EXPECT_EQ(params.timeoutSeconds, before.timeoutSeconds);
        EXPECT_EQ(params.minKB, before.minKB);
    }
}

// The rows sit on both sides of the limits: 15 threads and 10 seconds pass, while 16 threads, 0
// threads and 9 seconds are refused. In the last row -1 lands in a uint16_t as 65536 - 1 = 65535,
// which is above the lower limit of 10.
INSTANTIATE_TEST_SUITE_P(Values, DownSetDialogTest,
                         ::testing::Values(DownCase{"5", "30", true, 5, 30},
                                           DownCase{"15", "10", true, 15, 10},
                                           DownCase{"16", "30", false, 0, 0},
                                           DownCase{"0", "30", false, 0, 0},
                                           DownCase{"-1", "30", false, 0, 0}, DownCase{"5", "9", false, 0, 0},
                                           // A negative timeout wraps to a large number, which passes.
                                           DownCase{"5", "-1", true, 5, 65535}));

TEST(DownSetDialog, EscapeChangesNothing) {
    DownloadParams params{0, 0, 5, 30};
    HeadlessView view;
    CDlgDownSet logic(params);
    DownSetDialog dialog(logic, &view);
    dialog.show();
    dialog.Edit(CDlgDownSet::EDIT_THREADS)->setText(QStringLiteral("9"));
    // QDialog turns Escape into reject(). The 9 typed before is a valid thread count, so it is the
    // missing OK, not a refusal, that leaves the 5 in place.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(params.threadCount, 5);
}

// "参数错误" stays the box's text; the dialog names the refused field and the range it takes.
TEST(DownSetDialog, ARefusedValueNamesItsFieldAndRange) {
    struct Case {
        int edit;
        const char* value;
        const char16_t* field;
        const char16_t* range;
    };
    const Case cases[] = {
        {CDlgDownSet::EDIT_THREADS, "16", u"线程数", u"1~15"},
        {CDlgDownSet::EDIT_THREADS, "-1", u"线程数", u"1~15"},
        {CDlgDownSet::EDIT_TIMEOUT, "9", u"超时", u"10"},
        {CDlgDownSet::EDIT_MAX_PER_HOST, "99", u"每主机同时请求", u"0~64"},
        {CDlgDownSet::EDIT_PAUSE_MS, "70000", u"每主机请求间隔", u"0~60000"},
        {CDlgDownSet::EDIT_LIMIT_RATE, "abc", u"限速", u"500k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DownloadParams params{0, 0, 5, 30};
        HostLimits limits;
        HeadlessView view;
        CDlgDownSet logic(params);
        logic.AttachLimits(limits);
        DownSetDialog dialog(logic, &view);
        dialog.show();
        EXPECT_FALSE(dialog.ProblemLine()->isVisible());
        dialog.Edit(c.edit)->setText(QString::fromLatin1(c.value));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(view.MessageTexts(), QStringList{QStringLiteral("参数错误")});
        EXPECT_TRUE(dialog.ProblemLine()->isVisible());
        const QString line = dialog.ProblemLine()->text();
        EXPECT_TRUE(line.contains(QString::fromUtf16(c.field)) && line.contains(QString::fromUtf16(c.range)))
            << line.toStdString();
        EXPECT_TRUE(dialog.Edit(c.edit)->hasSelectedText()) << "the refused value is ready to be typed over";
    }
}

// The line under the fields goes once the refused value is corrected; 取 消 stores nothing.
TEST(DownSetDialog, TheProblemLineFollowsTheCorrectionAndCancelKeepsTheSlot) {
    DownloadParams params{0, 0, 5, 30};
    HeadlessView view;
    CDlgDownSet logic(params);
    DownSetDialog dialog(logic, &view);
    dialog.show();
    dialog.Edit(CDlgDownSet::EDIT_THREADS)->setText(QStringLiteral("16"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.ProblemLine()->isVisible());
    EXPECT_TRUE(dialog.ProblemLine()->text().contains(QStringLiteral("线程数")));

    dialog.Edit(CDlgDownSet::EDIT_TIMEOUT)->setText(QStringLiteral("5"));
    EXPECT_TRUE(dialog.ProblemLine()->text().contains(QStringLiteral("线程数")))
        << "threads are still refused";
    dialog.Edit(CDlgDownSet::EDIT_THREADS)->setText(QStringLiteral("8"));
    EXPECT_TRUE(dialog.ProblemLine()->text().contains(QStringLiteral("超时")))
        << "the line names what would be refused now: " << dialog.ProblemLine()->text().toStdString();
    dialog.Edit(CDlgDownSet::EDIT_TIMEOUT)->setText(QStringLiteral("40"));
    EXPECT_FALSE(dialog.ProblemLine()->isVisible()) << "every value is right again";

    ASSERT_NE(dialog.CancelButton(), nullptr);
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("取 消"));
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(params.threadCount, 5);
    EXPECT_EQ(params.timeoutSeconds, 30);
}

// The certificate file: picked with 浏览…, refused in Chinese when it cannot be read or holds no
// certificate.
TEST(DownSetDialog, AnUnusableCertificateFileIsRefusedInChinese) {
    QTemporaryDir dir;
    const QString notPem = QDir(dir.path()).filePath(QStringLiteral("plain.pem"));
    {
        QFile f(notPem);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just text\n");
    }
    struct Case {
        QString path;
        QString says;
    };
    const Case cases[] = {
        {QStringLiteral("/nonexistent.pem"),
         QStringLiteral("证书文件不可用：无法读取/nonexistent.pem（文件或文件夹不存在）")},
        {notPem, QStringLiteral("证书文件不可用：%1中没有PEM格式的证书").arg(notPem)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        DownloadParams params{0, 0, 5, 30};
        QString caFile;
        HeadlessView view;
        CDlgDownSet logic(params);
        logic.AttachCaFile(caFile);
        DownSetDialog dialog(logic, &view);
        dialog.show();
        ASSERT_NE(dialog.CaBrowseButton(), nullptr);
        EXPECT_EQ(dialog.CaBrowseButton()->text(), QStringLiteral("浏览…"));
        dialog.Edit(CDlgDownSet::EDIT_CA_FILE)->setText(c.path);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(caFile.isEmpty());
        EXPECT_EQ(dialog.ProblemLine()->text(), c.says);
        ASSERT_EQ(view.MessageTexts().size(), 1);
        EXPECT_EQ(ChineseMessageText(view.MessageTexts().first()), c.says) << "the window's box";
    }
}

TEST(SaveSetDialog, HelpLinkExplainsThePlaceholders) {
    NamingRecord record;
    CDlgSaveSet logic(record);
    SaveSetDialog dialog(logic);
    dialog.show();
    // The help window is made on demand; until the link is used there is none.
    EXPECT_EQ(dialog.HelpWindow(), nullptr);
    // Emitting the signal replaces a click on the link's exact pixels. The connected code runs
    // before the emit returns, so the window can be looked at right away.
    Q_EMIT dialog.HelpLink()->linkActivated(QStringLiteral("#"));
    auto* help = qobject_cast<NamingHelpDialog*>(dialog.HelpWindow());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // The text must name the placeholders ?1 to ?8; the number is streamed so a failure tells
    // which one is missing.
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(help->Text().contains(QStringLiteral("?%1").arg(i))) << i;
    for (const char16_t* word : {u"前缀", u"后缀", u"替换", u"相册文件夹"})
        EXPECT_TRUE(help->Text().contains(QString::fromUtf16(word)));
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open beside its help";
}

TEST(SaveSetDialog, ShowsTheRecordAndStoresWhatWasTyped) {
    NamingRecord record;
    SetNamingText(record.filePrefix, QStringLiteral("pre_"));
    SetNamingText(record.replaceFrom, QStringLiteral("a|b"));
    // Both modes start on values other than the ones clicked later, so the final checks can tell a
    // stored choice from an untouched one.
    record.fileMode = FILE_MODE_SERIAL;
    record.folderMode = FOLDER_MODE_ALBUM;
    CDlgSaveSet logic(record);
    SaveSetDialog dialog(logic);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.Edit(CDlgSaveSet::EDIT_FILE_PREFIX)->text(), QStringLiteral("pre_"));
    EXPECT_EQ(dialog.Edit(CDlgSaveSet::EDIT_REPLACE_FROM)->text(), QStringLiteral("a|b"));
    EXPECT_TRUE(dialog.Radio(CDlgSaveSet::RADIO_SERIAL)->isChecked());
    EXPECT_TRUE(dialog.Radio(CDlgSaveSet::RADIO_ALBUM)->isChecked());

    // Typed text stops at 38 characters in every edit.
    const QString fifty = QString(50, QLatin1Char('x'));
    QLineEdit* suffix = dialog.Edit(CDlgSaveSet::EDIT_FOLDER_SUFFIX);
    suffix->setFocus();
    // Fifty key presses are sent; 38 characters are kept and the other 12 are dropped.
    QTest::keyClicks(suffix, fifty);
    EXPECT_EQ(suffix->text().size(), 38);
    // insert() puts the text at the cursor, since QTest's key clicks are made for Latin
    // characters.
    dialog.Edit(CDlgSaveSet::EDIT_REPLACE_TO)->insert(QStringLiteral("中文"));
    // The two buttons belong to separate choices, the file mode and the folder mode. Picking the
    // second must not undo the first, and both are found in the record at the end.
    QTest::mouseClick(dialog.Radio(CDlgSaveSet::RADIO_ADDRESS), Qt::LeftButton);
    QTest::mouseClick(dialog.Radio(CDlgSaveSet::RADIO_NONE), Qt::LeftButton);
    EXPECT_FALSE(dialog.Radio(CDlgSaveSet::RADIO_SERIAL)->isChecked()) << "one mode at a time";

    // The help opens beside the dialog, which stays open.
    Q_EMIT dialog.HelpLink()->linkActivated(QStringLiteral("#"));
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(NamingText(record.folderSuffix), QString(38, QLatin1Char('x')));
    EXPECT_EQ(NamingText(record.replaceTo), QStringLiteral("中文"));
    // The prefix was shown but not edited, so OK must write it back unchanged.
    EXPECT_EQ(NamingText(record.filePrefix), QStringLiteral("pre_"));
    EXPECT_EQ(record.fileMode, FILE_MODE_ADDRESS);
    EXPECT_EQ(record.folderMode, FOLDER_MODE_NONE);
}

TEST(SaveSetDialog, ClosingWithoutOkChangesNothing) {
    NamingRecord record;
    CDlgSaveSet logic(record);
    SaveSetDialog dialog(logic);
    dialog.show();
    dialog.Edit(CDlgSaveSet::EDIT_FILE_PREFIX)->setText(QStringLiteral("new"));
    QTest::mouseClick(dialog.Radio(CDlgSaveSet::RADIO_NONE), Qt::LeftButton);
    // Closing a visible QDialog ends in reject(), the same way out as Escape.
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(NamingText(record.filePrefix), QString());
    // Album is the mode a new record starts with, so the click on RADIO_NONE left no trace.
    EXPECT_EQ(record.folderMode, FOLDER_MODE_ALBUM);
}

TEST(AboutDialog, ShowsTheVersion) {
    AboutDialog dialog;
    QStringList texts;
    // The labels are found by type at any depth, so the test does not depend on the dialog's
    // layout or on accessors for it.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("版本号：13.05.25.01")))
        << texts.join(QLatin1Char('|')).toStdString();
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    // A fatal check, because the next line reads the first element.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("确定"));
}

// The whole road from the 设置 menu: the modal dialog, its OK and the file.
// A window on its own config folder, with the NetEase entry selected.
class SettingsMenu : public ::testing::Test {
protected:
    // A fatal failure in here makes GoogleTest skip the test body, so the tests below may use the
    // window without checking it again.
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        MainWindow::Options options;
        options.startFolder = config.path();
        options.exitOnClose = false;
        // The options carry a pointer to the fixture's empty table, so that table has to live as
        // long as the window.
        options.sites = &none;
        window = std::make_unique<MainWindow>(options);
        window->show();
        // The selection is waited for with events running; the tests below store their values
        // under this site's index.
        ASSERT_TRUE(WaitUntil([&] { return window->SelectedSite() == SITE_NETEASE; }, 5000));
    }

    // Opens 下载参数设置 from the menu (modally), sets the edits and presses OK.
    bool ConfirmDownloadDialog(const QList<QPair<int, QString>>& edits) {
        bool filled = false;
        // Queued before the action is triggered, because trigger() does not return while the modal
        // dialog is open. The timer then fires inside the dialog's own event loop. The captured
        // locals stay alive, as this method is still waiting in trigger().
        QTimer::singleShot(0, [&] {
            // The timer may fire before the dialog is active, so it waits. The pointer returned by
            // the lambda turns into the bool that WaitUntil expects.
            if (!WaitUntil([] { return qobject_cast<DownSetDialog*>(QApplication::activeModalWidget()); }))
                return;
            auto* dialog = qobject_cast<DownSetDialog*>(QApplication::activeModalWidget());
            for (const auto& [edit, text] : edits)
                dialog->Edit(edit)->setText(text);
            // The edits passed in have to be valid: a refused value would leave the dialog open
            // and trigger() waiting.
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
            // Stays false when the dialog did not turn up, so the caller can tell a missing dialog
            // from wrong stored values.
            filled = true;
        });
        window->MenuAction(ID_SET_DOWNLOAD)->trigger();
        return filled;
    }

    QTemporaryDir config;
    SiteTable none;
    // Declared last and so destroyed first, while the site table and the config folder it uses
    // still exist.
    std::unique_ptr<MainWindow> window;
};

TEST_F(SettingsMenu, DownloadParametersConfirmedFromTheMenuAreWrittenToSoftDat) {
    ASSERT_TRUE(ConfirmDownloadDialog({{CDlgDownSet::EDIT_THREADS, QStringLiteral("12")},
                                       {CDlgDownSet::EDIT_TIMEOUT, QStringLiteral("60")}}));

    QFile file(QDir(config.path()).filePath(QStringLiteral("soft.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file has a fixed size; the check also keeps the offsets below within the array.
    ASSERT_EQ(bytes.size(), 11808);
    // Reads a 16-bit number stored low byte first: the bytes 3C 00 give 60. The cast to uint8_t
    // keeps bytes of 0x80 and above from turning negative where char is signed.
    auto word = [&](qsizetype at) { return int(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)); };
    // A site takes 8 bytes, at its index times 8, with the thread count at offset 4 and the
    // timeout at offset 6.
    const qsizetype slot = 8 * SITE_NETEASE;
    EXPECT_EQ(word(slot + 4), 12);
    EXPECT_EQ(word(slot + 6), 60);
    EXPECT_EQ(word(8 * SITE_QQ + 4), 5) << "other sites keep their parameters";
}

// The host limits: two more edits of the same dialog, checked with the others, kept in corvane.ini.
TEST(DownSetDialog, HostLimitEditsShowTheSitesLimitsAndStoreValidOnes) {
    DownloadParams params{0, 0, 5, 30};
    HostLimits limits{3, 400};
    HeadlessView view;
    CDlgDownSet logic(params);
    logic.AttachLimits(limits);
    DownSetDialog dialog(logic, &view);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.Edit(CDlgDownSet::EDIT_MAX_PER_HOST)->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.Edit(CDlgDownSet::EDIT_PAUSE_MS)->text(), QStringLiteral("400"));

    // 99 is over the limit of 64, while the pause is left at its valid 400; neither may be stored.
    dialog.Edit(CDlgDownSet::EDIT_MAX_PER_HOST)->setText(QStringLiteral("99"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()) << "a refused value keeps the dialog open";
    EXPECT_EQ(limits, (HostLimits{3, 400}));
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(view.Messages().isEmpty());
    EXPECT_TRUE(view.Messages().back().text.contains(QStringLiteral("参数错误")));

    // The same dialog is corrected and confirmed, so a refusal must not stop a later OK from
    // storing.
    dialog.Edit(CDlgDownSet::EDIT_MAX_PER_HOST)->setText(QStringLiteral("2"));
    dialog.Edit(CDlgDownSet::EDIT_PAUSE_MS)->setText(QStringLiteral("1500"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(limits, (HostLimits{2, 1500}));
}

TEST_F(SettingsMenu, TheRateCapTypedInTheDialogIsKeptForTheSite) {
    ASSERT_TRUE(ConfirmDownloadDialog({{CDlgDownSet::EDIT_LIMIT_RATE, QStringLiteral("1.5M")}}));
    EXPECT_EQ(LoadExtraSettings(config.path()).rateLimit[SITE_NETEASE], 1536 * 1024);
    EXPECT_EQ(LoadExtraSettings(config.path()).rateLimit[SITE_QQ], 0) << "other sites keep none";
    // Shown again the way it reads best.
    QString shown;
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return qobject_cast<DownSetDialog*>(QApplication::activeModalWidget()); }))
            return;
        auto* dialog = qobject_cast<DownSetDialog*>(QApplication::activeModalWidget());
        shown = dialog->Edit(CDlgDownSet::EDIT_LIMIT_RATE)->text();
        dialog->reject();
    });
    window->MenuAction(ID_SET_DOWNLOAD)->trigger();
    EXPECT_EQ(shown, QStringLiteral("1536k"));
}

TEST_F(SettingsMenu, HostLimitsFromTheDialogAndTheAlbumJsonToggleAreKeptBesideSoftDat) {
    ASSERT_TRUE(ConfirmDownloadDialog({{CDlgDownSet::EDIT_MAX_PER_HOST, QStringLiteral("2")},
                                       {CDlgDownSet::EDIT_PAUSE_MS, QStringLiteral("300")}}));
    EXPECT_EQ(LoadExtraSettings(config.path()).limits[SITE_NETEASE], (HostLimits{2, 300}));
    EXPECT_EQ(LoadExtraSettings(config.path()).limits[SITE_QQ], HostLimits()) << "other sites keep none";
    // The host limits go to their own place; soft.dat must keep its fixed size.
    EXPECT_EQ(QFileInfo(QDir(config.path()).filePath(QStringLiteral("soft.dat"))).size(), 11808);

    QAction* toggle = window->MenuAction(ID_WRITE_METADATA);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());
    // No OK and no closing of the window follows: the toggle has to be written at once, which the
    // fresh load two lines down shows. The second trigger proves the same for switching it off.
    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(LoadExtraSettings(config.path()).writeMetadata);
    toggle->trigger();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(LoadExtraSettings(config.path()).writeMetadata);
}

// The window's boxes are wide enough for their title and keep each line of their text whole.
TEST_F(SettingsMenu, TheRefusalBoxKeepsItsLinesWhole) {
    window->SetMessageHook({});
    QString text, detail;
    int textWidth = 0, textNeeds = 0, detailWidth = 0, detailNeeds = 0, boxWidth = 0;
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return qobject_cast<DownSetDialog*>(QApplication::activeModalWidget()); }))
            return;
        auto* dialog = qobject_cast<DownSetDialog*>(QApplication::activeModalWidget());
        dialog->Edit(CDlgDownSet::EDIT_PAUSE_MS)->setText(QStringLiteral("70000"));
        QTimer::singleShot(0, [&] {
            if (!WaitUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }))
                return;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QTest::qWait(30);
            text = box->text();
            detail = box->informativeText();
            const QFontMetrics metrics(box->font());
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            if (label) textWidth = label->width(), textNeeds = metrics.horizontalAdvance(text);
            if (info) detailWidth = info->width(), detailNeeds = metrics.horizontalAdvance(detail);
            boxWidth = box->width();
            box->accept();
        });
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        dialog->reject();
    });
    window->MenuAction(ID_SET_DOWNLOAD)->trigger();
    EXPECT_EQ(text, QStringLiteral("参数错误"));
    EXPECT_TRUE(detail.contains(QStringLiteral("每主机请求间隔"))) << detail.toStdString();
    EXPECT_GE(textWidth, textNeeds);
    EXPECT_GE(detailWidth, detailNeeds) << "the range stays on one line";
    EXPECT_GE(boxWidth, 260) << "room for the title \"Corvane\"";
}

} // namespace
