// The window's account of a download: the link beside the status line appears when pictures
// failed, opens their list (album, address, reason), and its retry fetches just those; the
// download settings dialog keeps the "fetch again" choice in the flags word.

#include "FailureReport.h"
#include "support/KeptAnswerClient.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "SettingsDialogs.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "app/Settings.h"
#include "download/DownloadJob.h"
#include "samplesites/SampleService.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using guitest::Sample;
using guitest::WaitUntil;

namespace {

// No such host has to exist, because the requests go to the sample service as their proxy and it
// answers by host name and path.
const QString kHost = QStringLiteral("failing.corvane.test");

// A window on the test's sites with its save path and an owner typed in; null when it did not
// come up.
std::unique_ptr<MainWindow> OpenWindow(SiteTable& sites, const QTemporaryDir& config,
                                       const QTemporaryDir& save) {
    MainWindow::Options options;
    options.startFolder = config.path();
    options.sites = &sites;
    options.exitOnClose = false;
    auto window = std::make_unique<MainWindow>(options);
    window->SetMessageHook([](const QString&, const QString&, unsigned) { return int(IDOK); });
    window->show();
    if (!WaitUntil([&] { return window->SelectedSite() == SITE_NETEASE; }, 5000)) return nullptr;
    window->SetControlText(IDC_SAVEPATH, save.path());
    window->SetControlText(IDC_INPUT, QStringLiteral("someone"));
    return window;
}

// The test's one site lists one album of the given pictures: each a path on kHost and its name.
void SetOneAlbum(SiteTable& sites, const QString& album, const QList<QPair<QString, QString>>& pictures) {
    sites.Set(
        SITE_NETEASE, kAnyVariant,
        [album](SiteContext& d, const QString&) {
            ST_PERLISTRECORD r;
            r.strName = album;
            d.AddAlbum(r);
        },
        [pictures](SiteContext& d, int) {
            for (const auto& [path, name] : pictures)
                d.AddPhoto({QStringLiteral("http://%1%2").arg(kHost, path), name, QString()});
        });
}

// Lists the owner's albums and downloads them all; false when either did not end in time.
bool ListAndDownload(CCorvaneDlg& dlg) {
    dlg.OnGetAlbums();
    if (!WaitUntil([&] { return !dlg.Listing(); }, 15000)) return false;
    dlg.OnDownload();
    return WaitUntil([&] { return !dlg.Downloading(); }, 30000);
}

TEST(FailureReport, TheStatusLineLinkListsTheFailedPicturesAndItsRetryFetchesOnlyThem) {
    QTemporaryDir config, save;
    SampleService& sample = Sample();
    for (int k = 0; k < 3; ++k)
        sample.SetResponse(kHost, QStringLiteral("/%1.jpg").arg(k),
                           guitest::PictureBytes(40, 30, 0x102030u * (k + 1)), "image/png");
    SampleBehaviour notFound;
    notFound.status = 404;
    sample.SetBehaviour(kHost, QStringLiteral("/1.jpg"), notFound);

    SiteTable sites;
    QList<QPair<QString, QString>> pictures;
    for (int k = 0; k < 3; ++k)
        pictures.append({QStringLiteral("/%1.jpg").arg(k), QStringLiteral("p%1").arg(k)});
    SetOneAlbum(sites, QStringLiteral("夏天"), pictures);
    const std::unique_ptr<MainWindow> opened = OpenWindow(sites, config, save);
    ASSERT_TRUE(opened);
    MainWindow& window = *opened;
    CCorvaneDlg& dlg = window.Controller();
    EXPECT_FALSE(window.FailureLink()->isVisible());

    ASSERT_TRUE(ListAndDownload(dlg));
    EXPECT_EQ(window.ControlText(IDC_STATUS1), QStringLiteral("下载完毕：保存2张，失败1张"));
    ASSERT_TRUE(window.FailureLink()->isVisible());
    EXPECT_TRUE(window.FailureLink()->text().contains(QStringLiteral("失败1张")));

    // The list as the dialog shows it.
    QList<FailedPicture> shown;
    FailureReportDialog dialog(dlg.LastRun().failures);
    ASSERT_EQ(dialog.Table()->rowCount(), 1);
    EXPECT_EQ(dialog.Table()->item(0, 0)->text(), QStringLiteral("夏天"));
    EXPECT_EQ(dialog.Table()->item(0, 1)->text(), QStringLiteral("http://%1/1.jpg").arg(kHost));
    // The window gives the reason in Chinese; the engine's own text stays beside it.
    EXPECT_EQ(dialog.Table()->item(0, 2)->text(), QStringLiteral("找不到（HTTP 404）"));
    EXPECT_EQ(dialog.Table()->item(0, 2)->toolTip(), QStringLiteral("HTTP 404"));
    EXPECT_EQ(dialog.RetryButton()->text(), QStringLiteral("重试失败的图片"));

    // The link opens the list; its retry asks for the one failed picture only.
    sample.ClearBehaviours();
    sample.ClearRequests();
    window.SetFailureReportHook([&](const QList<FailedPicture>& failures) {
        shown = failures;
        return true;
    });
    Q_EMIT window.FailureLink()->linkActivated(QStringLiteral("#"));
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Downloading() && !window.FailureLink()->isVisible(); }, 30000));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].url, QStringLiteral("http://%1/1.jpg").arg(kHost));
    QStringList asked;
    for (const SampleRequest& r : sample.Requests())
        if (r.host == kHost) asked << r.pathAndQuery;
    EXPECT_EQ(asked, QStringList{QStringLiteral("/1.jpg")});
    EXPECT_EQ(window.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_TRUE(QFileInfo::exists(save.path() + QStringLiteral("/夏天/p1.jpg")));
    window.StopAndDrain(10000);
}

// An album whose photo list failed is a row of the report with its reason; the link says so
// when no picture failed, and the retry lists the album again.
TEST(FailureReport, ANewListingTakesTheLastRunsLinkAway) {
    QTemporaryDir config, save;
    SampleService& sample = Sample();
    sample.SetResponse(kHost, QStringLiteral("/gone.jpg"), guitest::PictureBytes(40, 30, 0x405060u), "image/png");
    SampleBehaviour notFound;
    notFound.status = 404;
    sample.SetBehaviour(kHost, QStringLiteral("/gone.jpg"), notFound);
    SiteTable sites;
    SetOneAlbum(sites, QStringLiteral("秋天"), {{QStringLiteral("/gone.jpg"), QStringLiteral("p")}});
    const std::unique_ptr<MainWindow> opened = OpenWindow(sites, config, save);
    ASSERT_TRUE(opened);
    MainWindow& window = *opened;
    CCorvaneDlg& dlg = window.Controller();
    ASSERT_TRUE(ListAndDownload(dlg));
    ASSERT_TRUE(window.FailureLink()->isVisible());

    // The next owner's list: the link spoke of the old one.
    dlg.OnGetAlbums();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Listing(); }, 15000));
    QTest::qWait(30);
    EXPECT_FALSE(window.FailureLink()->isVisible());
    EXPECT_FALSE(dlg.HasSomethingToRetry());
    sample.ClearBehaviours();
}

TEST(FailureReport, AnAlbumWhosePhotoListFailedIsListedAndTheRetryListsItAgain) {
    QTemporaryDir config, save;
    SampleService& sample = Sample();
    sample.SetResponse(kHost, QStringLiteral("/good.jpg"), guitest::PictureBytes(40, 30, 0x405060u),
                       "image/png");
    sample.SetResponse(kHost, QStringLiteral("/late.jpg"), guitest::PictureBytes(40, 30, 0x708090u),
                       "image/png");
    sample.SetResponse(kHost, QStringLiteral("/list"),
                       QStringLiteral("http://%1/late.jpg").arg(kHost).toUtf8(), "text/plain");
    SampleBehaviour notFound;
    notFound.status = 404;
    sample.SetBehaviour(kHost, QStringLiteral("/list"), notFound);

    SiteTable sites;
    sites.Set(
        SITE_NETEASE, kAnyVariant,
        [](SiteContext& d, const QString&) {
            for (const char* name : {"好", "坏"}) {
                ST_PERLISTRECORD r;
                r.strName = QString::fromUtf8(name);
                d.AddAlbum(r);
            }
        },
        [](SiteContext& d, int album) {
            if (album == 0) {
                d.AddPhoto(
                    {QStringLiteral("http://%1/good.jpg").arg(kHost), QStringLiteral("good"), QString()});
                return;
            }
            // The second album's photos come from a list page.
            KeptAnswerClient source;
            ST_URLREQUEST req(QStringLiteral("http://%1/list").arg(kHost), QString(), 10000);
            if (!source.Fetch(req) || source.answer.status != 200) return;
            QString text;
            text = source.answer.Text(0);
            d.AddPhoto({text.trimmed(), QStringLiteral("late"), QString()});
        });
    const std::unique_ptr<MainWindow> opened = OpenWindow(sites, config, save);
    ASSERT_TRUE(opened);
    MainWindow& window = *opened;
    CCorvaneDlg& dlg = window.Controller();

    ASSERT_TRUE(ListAndDownload(dlg));
    EXPECT_EQ(window.ControlText(IDC_STATUS1), QStringLiteral("下载完毕：保存1张，未下载相册1个"));
    ASSERT_TRUE(window.FailureLink()->isVisible());
    EXPECT_TRUE(window.FailureLink()->text().contains(QStringLiteral("未下载相册1个")))
        << window.FailureLink()->text().toStdString();

    FailureReportDialog dialog(dlg.LastRun().failures, dlg.LastRun().notTried, dlg.LastRun().albumsLeft);
    ASSERT_EQ(dialog.Table()->rowCount(), 1);
    EXPECT_EQ(dialog.Table()->item(0, 0)->text(), QStringLiteral("坏"));
    EXPECT_EQ(dialog.Table()->item(0, 2)->text(),
              QStringLiteral("图片列表获取失败：%1（找不到（HTTP 404））").arg(kHost));
    EXPECT_EQ(dialog.Table()->item(0, 2)->toolTip(),
              QStringLiteral("photo list failed: %1 (HTTP 404)").arg(kHost));
    EXPECT_EQ(dialog.RetryButton()->text(), QStringLiteral("重试未下载的部分"));

    // The list page answers now: the retry reads it and saves the album's picture.
    sample.ClearBehaviours();
    window.SetFailureReportHook([](const QList<FailedPicture>&) { return true; });
    Q_EMIT window.FailureLink()->linkActivated(QStringLiteral("#"));
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Downloading() && !window.FailureLink()->isVisible(); }, 30000));
    EXPECT_EQ(window.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_TRUE(QFileInfo::exists(save.path() + QStringLiteral("/坏/late.jpg")));
    window.StopAndDrain(10000);
}

TEST(FailureReport, AnAlbumLeftOutIsToldInTheWindowsWords) {
    struct Case {
        AlbumOutcome outcome;
        const char* reason;
        const char16_t* shown;
    };
    const Case cases[] = {
        {AlbumOutcome::Skipped, "a password is needed, declined: 加密相册,是否输入密码",
         u"需要密码，已拒绝：加密相册，是否输入密码"},
        {AlbumOutcome::Skipped, "a verification is needed, declined: 为非公开相册,是否进行验证？",
         u"需要验证，已拒绝：为非公开相册，是否进行验证？"},
        {AlbumOutcome::Skipped, "a login is needed: 请先登录", u"需要登录：请先登录"},
        {AlbumOutcome::Skipped, "the question was declined: 继续吗", u"已跳过，已拒绝：继续吗"},
        {AlbumOutcome::ListFailed, "s1.ph.126.net (HTTP 429 (gave up after 5 retries))",
         u"图片列表获取失败：s1.ph.126.net（服务器繁忙（HTTP 429），重试5次后放弃）"},
        {AlbumOutcome::ListFailed, "the service has no photo lister",
         u"图片列表获取失败：the service has no photo lister"},
        {AlbumOutcome::Stopped, "", u"下载已终止"},
    };
    for (const Case& c : cases) {
        AlbumResult album;
        album.outcome = c.outcome;
        album.reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(AlbumLeftReason(album), QString::fromUtf16(c.shown)) << c.reason;
    }
    EXPECT_EQ(FailureLinkText(2, 3, 1), QStringLiteral("<a>失败2张，查看</a>"));
    EXPECT_EQ(FailureLinkText(0, 3, 1), QStringLiteral("<a>未下载3张，查看</a>"));
    EXPECT_EQ(FailureLinkText(0, 0, 1), QStringLiteral("<a>未下载相册1个，查看</a>"));
}

// The list can be copied and kept as a text file: column names, then a line per row.
TEST(FailureReport, TheListIsCopiedAndSavedAsText) {
    FailedPicture picture;
    picture.album = QStringLiteral("夏天");
    picture.url = QStringLiteral("http://pics.corvane.test/1.jpg");
    picture.reason = QStringLiteral("HTTP 404");
    AlbumResult album;
    album.name = QStringLiteral("秋天");
    album.outcome = AlbumOutcome::Stopped;
    FailureReportDialog dialog({picture}, {}, {album});
    const QString expected = QStringLiteral("图集\t地址\t原因\n"
                                            "夏天\thttp://pics.corvane.test/1.jpg\t找不到（HTTP 404）\n"
                                            "秋天\t（整个图集）\t下载已终止\n");
    EXPECT_EQ(dialog.ReportText(), expected);
    ASSERT_NE(dialog.CopyButton(), nullptr);
    QTest::mouseClick(dialog.CopyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    ASSERT_NE(dialog.SaveButton(), nullptr);
    EXPECT_EQ(dialog.SaveButton()->text(), QStringLiteral("另存为…"));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("列表.txt"));
    ASSERT_TRUE(dialog.SaveReportTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected);
    EXPECT_FALSE(dialog.SaveReportTo(QDir(dir.path()).filePath(QStringLiteral("无/此/文件夹.txt"))));
}

// The dialog's title and first line say what it lists, and never count nothing.
TEST(FailureReport, TitleAndIntroFollowWhatIsListed) {
    struct Case {
        int failed, notTried, albums;
        const char16_t* title;
        const char16_t* intro;
    };
    const Case cases[] = {
        {2, 0, 0, u"下载失败的图片", u"以下2张图片没有保存："},
        {0, 3, 0, u"未下载的图片", u"以下3张图片没有保存："},
        {0, 0, 1, u"未下载的图集", u"以下1个图集没有下载："},
        {1, 1, 2, u"未完成的下载", u"以下2张图片没有保存，2个图集没有下载："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.title).toStdString());
        QList<FailedPicture> failed(c.failed), notTried(c.notTried);
        QList<AlbumResult> albums(c.albums);
        FailureReportDialog dialog(failed, notTried, albums);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf16(c.title));
        QStringList labels;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(QString::fromUtf16(c.intro)))
            << labels.join(QLatin1Char('|')).toStdString();
    }
}

// An album skipped because its question was declined (by mistake): the report offers the retry,
// which lists the album again, so the question comes again.
TEST(FailureReport, TheRetryListsAgainAnAlbumWhoseQuestionWasDeclined) {
    QTemporaryDir config, save;
    SampleService& sample = Sample();
    sample.SetResponse(kHost, QStringLiteral("/locked.jpg"), guitest::PictureBytes(40, 30, 0x203040u),
                       "image/png");
    std::atomic<int> asked{0};
    SiteTable sites;
    sites.Set(
        SITE_NETEASE, kAnyVariant,
        [](SiteContext& d, const QString&) {
            ST_PERLISTRECORD r;
            r.strName = QStringLiteral("加密");
            d.AddAlbum(r);
        },
        [&asked](SiteContext& d, int) {
            ++asked;
            if (!d.AskYesNo(QStringLiteral("加密相册,是否输入密码"), QStringLiteral("Corvane"))) return;
            d.AddPhoto(
                {QStringLiteral("http://%1/locked.jpg").arg(kHost), QStringLiteral("locked"), QString()});
        });
    const std::unique_ptr<MainWindow> opened = OpenWindow(sites, config, save);
    ASSERT_TRUE(opened);
    MainWindow& window = *opened;
    CCorvaneDlg& dlg = window.Controller();
    int answer = IDNO;
    window.SetMessageHook([&](const QString&, const QString&, unsigned) { return answer; });
    ASSERT_TRUE(ListAndDownload(dlg));
    ASSERT_EQ(asked.load(), 1);
    ASSERT_TRUE(window.FailureLink()->isVisible()) << window.ControlText(IDC_STATUS1).toStdString();
    ASSERT_FALSE(dlg.HasSomethingToRetry()) << "the engine retries no declined album by itself";

    // The report offers the retry for it.
    bool offered = false;
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return qobject_cast<FailureReportDialog*>(QApplication::activeModalWidget()); }))
            return;
        auto* dialog = qobject_cast<FailureReportDialog*>(QApplication::activeModalWidget());
        offered = dialog->RetryButton()->isEnabled();
        answer = IDYES; // this time the question is answered
        QTest::mouseClick(dialog->RetryButton(), Qt::LeftButton);
    });
    window.OpenFailureReport();
    EXPECT_TRUE(offered);
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Downloading() && asked.load() == 2; }, 30000));
    EXPECT_EQ(asked.load(), 2) << "the album was listed again";
    window.StopAndDrain(10000);
}

TEST(DownSetDialog, TheFetchAgainBoxKeepsItsBitOfTheFlagsWord) {
    DownloadParams params{0, 0, 5, 30};
    // Starts with another bit set, so the checks catch an OK that overwrites the whole word
    // instead of changing its own bit.
    uint16_t flags = FLAG_FIX_ORDER;
    HeadlessView view;
    {
        CDlgDownSet logic(params);
        logic.AttachFlags(flags);
        DownSetDialog dialog(logic, &view);
        EXPECT_FALSE(dialog.RedownloadBox()->isChecked());
        dialog.RedownloadBox()->setChecked(true);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    }
    EXPECT_EQ(flags, uint16_t(FLAG_FIX_ORDER | FLAG_REDOWNLOAD));
    {
        // A new logic and a new dialog over the same word, so the ticked box must have been read
        // from the flags and not remembered by the first dialog.
        CDlgDownSet logic(params);
        logic.AttachFlags(flags);
        DownSetDialog dialog(logic, &view);
        EXPECT_TRUE(dialog.RedownloadBox()->isChecked());
        // The box is cleared while the thread count of 0 is refused, so both bits must still be
        // set after the first OK. Once the count is 5, the same unticked box is stored and only
        // FLAG_FIX_ORDER is left.
        dialog.RedownloadBox()->setChecked(false);
        // Refused values store nothing, the box included.
        dialog.Edit(CDlgDownSet::EDIT_THREADS)->setText(QStringLiteral("0"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(flags, uint16_t(FLAG_FIX_ORDER | FLAG_REDOWNLOAD));
        dialog.Edit(CDlgDownSet::EDIT_THREADS)->setText(QStringLiteral("5"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    }
    EXPECT_EQ(flags, uint16_t(FLAG_FIX_ORDER));
}

} // namespace
