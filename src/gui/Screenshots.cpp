#include "Screenshots.h"

#include "DlgWebOpen.h"
#include "MainWindow.h"
#include "SettingsDialogs.h"
#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTextStream>
#include <QWebEngineView>
#include <QWindow>
#include <functional>

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Settle(int ms) {
    WaitUntil([] { return false; }, ms);
}

class Tour {
public:
    Tour(MainWindow& window, const QString& dir) : window_(window), dir_(dir) {}

    bool Save(QWidget& widget, const QString& name) {
        QPixmap picture = widget.grab();
        const QString file = dir_.filePath(name);
        const bool ok = !picture.isNull() && picture.save(file, "PNG");
        QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << file << Qt::endl;
        if (!ok) ++failures_;
        return ok;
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
    if (!WaitUntil([&] { return dlg.listState == 0; }, 60000))
        tour.Fail(QStringLiteral("listing did not end"));
    if (dlg.albums.Count() == 0) tour.Fail(QStringLiteral("the listing found no album"));
    Settle(300);
    tour.Save(window, QStringLiteral("main-list.png"));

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
    });
    download->click();
    if (!WaitUntil([&] { return dlg.downState == 0; }, 120000))
        tour.Fail(QStringLiteral("download did not end"));
    window.SetProgressHook({});
    if (!caught) tour.Fail(QStringLiteral("no download progress was shown"));
    Settle(200);
    tour.Save(window, QStringLiteral("main-downloaded.png"));

    {
        CDlgDownSet logic(dlg.CurrentDownloadParams());
        DownSetDialog dialog(logic, &window, &window);
        dialog.show();
        Settle(200);
        tour.Save(dialog, QStringLiteral("settings-download.png"));
    }
    {
        CDlgSaveSet logic(dlg.CurrentNaming());
        SaveSetDialog dialog(logic, &window);
        dialog.show();
        Settle(200);
        tour.Save(dialog, QStringLiteral("settings-naming.png"));
    }
    {
        AboutDialog dialog(&window);
        dialog.show();
        Settle(200);
        tour.Save(dialog, QStringLiteral("about.png"));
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
    return tour.failures() == 0 ? 0 : 1;
}
