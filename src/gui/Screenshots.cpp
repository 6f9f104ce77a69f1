#include "Screenshots.h"

#include "BatchDialog.h"
#include "BatchDownload.h"
#include "DlgWebOpen.h"
#include "FailureReport.h"
#include "FolderChooser.h"
#include "HelpDialogs.h"
#include "MainWindow.h"
#include "RunProgress.h"
#include "SettingsDialogs.h"
#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "samplesites/Demo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <functional>
#include <memory>

namespace {

// Polls done between short rounds of event processing; a plain sleep would hold up the workers
// that wait for this thread. The condition is tested before the clock, so one that already holds
// succeeds whatever the timeout. False means the time ran out.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The condition never holds, so this always uses up the whole time, and painting, layout and
// timers go on meanwhile.
void Settle(int ms) {
    WaitUntil([] { return false; }, ms);
}

class Tour {
public:
    Tour(MainWindow& window, const QString& dir) : window_(window), dir_(dir) {}

    bool Save(QWidget& widget, const QString& name) {
        // grab() renders the widget itself rather than copying the screen, so other windows lying
        // over it do not appear in the picture.
        QPixmap picture = widget.grab();
        const QString file = dir_.filePath(name);
        const bool ok = !picture.isNull() && picture.save(file, "PNG");
        QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << file << Qt::endl;
        if (!ok) ++failures_;
        return ok;
    }

    // Shows a window, lets it lay itself out and saves it.
    bool ShowAndSave(QWidget& widget, const QString& name) {
        // show() returns at once where exec() would block, so the tour keeps control and can take
        // the picture.
        widget.show();
        Settle(200);
        return Save(widget, name);
    }

    void Fail(const QString& what) {
        QTextStream(stderr) << "screenshots: " << what << Qt::endl;
        ++failures_;
    }

    int failures() const { return failures_; }

private:
    MainWindow& window_;
    QDir dir_;
    int failures_ = 0;
};

} // namespace

int RunScreenshotTour(MainWindow& window, const QString& dir, const QString& loginAddress) {
    QDir().mkpath(dir);
    Tour tour(window, dir);
    CCorvaneDlg& dlg = window.Controller();
    auto* getAlbums = qobject_cast<QAbstractButton*>(window.Control(IDC_GETALBUMS));
    auto* download = qobject_cast<QAbstractButton*>(window.Control(IDC_DOWNLOAD));
    auto* preview = qobject_cast<QAbstractButton*>(window.Control(IDC_PREVIEW));

    // The sample owner has private and password albums: their questions are
    // answered No, as a user without the password would.
    window.SetMessageHook([](const QString& text, const QString&, unsigned style) {
        QTextStream(stdout) << "message box: " << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))
                            << Qt::endl;
        return (style & 0x0f) == MB_YESNO      ? int(IDNO)
               : (style & 0x0f) == MB_OKCANCEL ? int(IDCANCEL)
                                               : int(IDOK);
    });

    // The first timer tick fills the selector and picks the site of the address.
    WaitUntil([&] { return window.SelectedSite() >= 0; }, 5000);
    Settle(200);
    tour.Save(window, QStringLiteral("main-start.png"));

    getAlbums->click();
    if (!WaitUntil([&] { return !dlg.Listing(); }, 60000))
        tour.Fail(QStringLiteral("listing did not end"));
    if (dlg.albums.Count() == 0) tour.Fail(QStringLiteral("the listing found no album"));
    Settle(300);
    tour.Save(window, QStringLiteral("main-list.png"));

    // The keyboard in the grid: its frame and the cursor's row.
    if (auto* grid = window.Grid()) {
        grid->setFocus(Qt::TabFocusReason);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(grid, &down);
        Settle(200);
        tour.Save(window, QStringLiteral("main-list-keyboard.png"));
    }
    // The name filter above the list, and an album row's menu.
    if (QLineEdit* filter = window.AlbumFilter()) {
        const ST_PERLISTRECORD* first = dlg.albums.GetAlbum(0);
        filter->setText(first ? first->strName.left(2) : QStringLiteral("相册"));
        Settle(300);
        tour.Save(window, QStringLiteral("main-filter.png"));
        filter->clear();
        Settle(100);
    }
    {
        QMenu* menu = window.AlbumMenu(0);
        menu->popup(window.mapToGlobal(QPoint(200, 200)));
        Settle(200);
        tour.Save(*menu, QStringLiteral("album-menu.png"));
        menu->close();
        delete menu;
    }
    // The clipboard watch offers a copied address of a listed service.
    {
        window.SetClipboardWatch(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("http://photo.163.com/another_owner/"));
        if (!WaitUntil([&] { return window.ClipboardBar()->isVisible(); }, 3000))
            tour.Fail(QStringLiteral("the clipboard bar did not show"));
        Settle(200);
        tour.Save(window, QStringLiteral("main-clipboard.png"));
        window.SetClipboardWatch(false);
        Settle(100);
    }

    // The list follows the window's size.
    const QSize usual = window.size();
    for (QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        window.resize(size);
        Settle(300);
        tour.Save(window, QStringLiteral("main-list-%1x%2.png").arg(size.width()).arg(size.height()));
    }
    window.resize(usual);
    Settle(200);

    preview->click();
    if (!WaitUntil([&] { return dlg.convertState == 0; }, 60000))
        tour.Fail(QStringLiteral("thumbnail conversion did not end"));
    window.SetControlChecked(IDC_SELECTALL, true);
    dlg.OnSelectAll();
    Settle(300);
    tour.Save(window, QStringLiteral("main-thumbnails.png"));

    preview->click();
    WaitUntil([&] { return dlg.convertState == 0; }, 60000);
    window.SetControlChecked(IDC_SELECTALL, true);
    dlg.OnSelectAll();
    Settle(200);

    // The picture is taken while the worker waits for the progress to be shown, so
    // the window is caught in the middle of the download however fast it runs.
    bool caught = false;
    window.SetProgressHook([&](int done, int total) {
        if (caught || done <= 0 || done >= total) return;
        caught = true;
        tour.Save(window, QStringLiteral("main-downloading.png"));
        // Paused right there: 继续 on the button, 已暂停 on the run bar; then on to the end.
        dlg.OnPause();
        tour.Save(window, QStringLiteral("main-paused.png"));
        dlg.OnPause();
    });
    // The sample service answers at once and the lists are read side by side: with one worker
    // the pictures of an album come one after another, so its progress is caught midway.
    const uint16_t threads = dlg.CurrentDownloadParams().threadCount;
    dlg.CurrentDownloadParams().threadCount = 1;
    download->click();
    if (!WaitUntil([&] { return !dlg.Downloading(); }, 120000))
        tour.Fail(QStringLiteral("download did not end"));
    dlg.CurrentDownloadParams().threadCount = threads;
    window.SetProgressHook({});
    if (!caught) tour.Fail(QStringLiteral("no download progress was shown"));
    Settle(200);
    tour.Save(window, QStringLiteral("main-downloaded.png"));
    // The albums' ends on the board: a badge on every cover of the run.
    preview->click();
    if (!WaitUntil([&] { return dlg.convertState == 0; }, 60000))
        tour.Fail(QStringLiteral("thumbnail conversion did not end"));
    Settle(300);
    tour.Save(window, QStringLiteral("main-thumbnails-states.png"));
    preview->click();
    WaitUntil([&] { return dlg.convertState == 0; }, 60000);
    Settle(200);

    {
        CDlgDownSet logic(dlg.CurrentDownloadParams());
        logic.AttachLimits(dlg.CurrentHostLimits());
        DownSetDialog dialog(logic, &window, &window);
        tour.ShowAndSave(dialog, QStringLiteral("settings-download.png"));
        // A refused value: the box says 参数错误 and the dialog names the field and its range.
        dialog.Edit(CDlgDownSet::EDIT_THREADS)->setText(QStringLiteral("16"));
        window.SetMessageHook({});
        QTimer::singleShot(300, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                tour.Save(*box, QStringLiteral("message-bad-setting.png"));
                box->accept();
            }
        });
        dialog.OkButton()->click();
        Settle(200);
        tour.Save(dialog, QStringLiteral("settings-download-refused.png"));
        QTimer::singleShot(300, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                tour.Save(*box, QStringLiteral("message-question.png"));
                box->button(QMessageBox::No)->click();
            }
        });
        window.MessageBox(QStringLiteral("模式转换未完成,是否中断?"), QStringLiteral("提示"), MB_YESNO);
    }
    {
        // The failed pictures of the run, or examples when every picture came.
        const RunLeftovers left = dlg.LastRun();
        QList<FailedPicture> failures = left.failures;
        if (failures.isEmpty()) {
            const QString reasons[] = {QStringLiteral("HTTP 404"),
                                       QStringLiteral("timed out (no data for 30 s)"),
                                       QStringLiteral("write error: No space left on device")};
            for (int i = 0; i < 3; ++i) {
                FailedPicture f;
                f.album = QStringLiteral("示例相册");
                f.url = QStringLiteral("http://img.example.org/photo/%1.jpg").arg(i + 1);
                f.reason = reasons[i];
                failures.append(f);
            }
        }
        FailureReportDialog dialog(failures, left.notTried, left.albumsLeft, &window);
        tour.ShowAndSave(dialog, QStringLiteral("failure-report.png"));
    }
    {
        NamingHelpDialog dialog(&window);
        tour.ShowAndSave(dialog, QStringLiteral("naming-help.png"));
    }
    {
        VersionDialog dialog(&window);
        tour.ShowAndSave(dialog, QStringLiteral("version.png"));
    }
    {
        CopyBox box(QStringLiteral("文件夹"), window.ControlText(IDC_SAVEPATH), &window);
        tour.ShowAndSave(box, QStringLiteral("copy-box.png"));
    }
    {
        // 批量下载: two sample owners and one that lists nothing, before and after their run.
        BatchDialog dialog(dlg, window.States(), window.ControlText(IDC_SAVEPATH), &window);
        dialog.Addresses()->setPlainText(DemoNeteaseAddress() + QStringLiteral("\nhttp://photo.163.com/no_such_owner/\n") +
                                         DemoAddress(SITE_BAIDU));
        tour.ShowAndSave(dialog, QStringLiteral("batch.png"));
        // The sample owner's password and friends-only albums ask: the tour declines them.
        window.SetMessageHook([](const QString&, const QString&, unsigned style) {
            return (style & 0x0f) == MB_YESNO ? int(IDNO) : int(IDOK);
        });
        dialog.StartButton()->click();
        if (!WaitUntil([&] { return !dialog.Batch().Running(); }, 120000))
            tour.Fail(QStringLiteral("the batch did not end"));
        Settle(300);
        tour.Save(dialog, QStringLiteral("batch-done.png"));
        window.SetMessageHook({});
        dialog.reject();
    }
    {
        // The folder chooser of 设置, in Qt's own (translated) texts and the window's type names.
        std::unique_ptr<QFileDialog> chooser(MakeFolderChooser(
            &window, QStringLiteral("请选择文件保存目录："), window.ControlText(IDC_SAVEPATH)));
        chooser->show();
        Settle(500);
        tour.Save(*chooser, QStringLiteral("folder-chooser.png"));
    }
    {
        // A service that is only recognised.
        window.SetControlText(IDC_INPUT, QStringLiteral("http://photo.pchome.net/someone"));
        Settle(300);
        tour.Save(window, QStringLiteral("main-pchome.png"));
    }
    {
        CDlgSaveSet logic(dlg.CurrentNaming());
        SaveSetDialog dialog(logic, &window);
        tour.ShowAndSave(dialog, QStringLiteral("settings-naming.png"));
    }
    {
        AboutDialog dialog(&window);
        tour.ShowAndSave(dialog, QStringLiteral("about.png"));
    }
    {
        CDlgWebOpen login(&window);
        login.address = loginAddress;
        bool loaded = false;
        QObject::connect(login.Browser(), &QWebEngineView::loadFinished, &login,
                         [&loaded] { loaded = true; });
        login.show();
        if (!WaitUntil([&] { return loaded; }, 30000))
            tour.Fail(QStringLiteral("the login page did not load"));
        Settle(1000);
        tour.Save(login, QStringLiteral("login.png"));
    }
    {
        // The verification page of NetEase's private albums, titled as its question calls it.
        CDlgWebOpen login(&window);
        login.address = QStringLiteral("http://photo.163.com/corvane_demo/list/#aid=106&m=1&p=1");
        login.setWindowTitle(LoginTitleAfterQuestion(QStringLiteral("为非公开相册,是否进行验证？")));
        bool loaded = false;
        QObject::connect(login.Browser(), &QWebEngineView::loadFinished, &login,
                         [&loaded] { loaded = true; });
        login.show();
        if (!WaitUntil([&] { return loaded; }, 30000))
            tour.Fail(QStringLiteral("the verification page did not load"));
        Settle(1000);
        tour.Save(login, QStringLiteral("login-verify.png"));
    }
    {
        // A page of the 登录 menu, served by the sample service in the demo.
        CDlgWebOpen login(&window);
        login.address = QStringLiteral("http://qzone.qq.com");
        bool loaded = false;
        QObject::connect(login.Browser(), &QWebEngineView::loadFinished, &login,
                         [&loaded] { loaded = true; });
        login.show();
        if (!WaitUntil([&] { return loaded; }, 30000))
            tour.Fail(QStringLiteral("the QQ login page did not load"));
        Settle(1000);
        tour.Save(login, QStringLiteral("login-qq.png"));
    }
    return tour.failures() == 0 ? 0 : 1;
}
