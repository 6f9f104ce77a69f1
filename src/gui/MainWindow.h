#pragma once
// The main window: the controls of the album downloader on real widgets. It
// implements IMainView for the controller; calls from worker threads are carried
// over to the window's thread, and a question or a login window blocks only the
// worker that asked.

#include "GridView.h"
#include "WindowState.h"
#include "app/RunEvents.h"
#include "app/View.h"

#include <QCheckBox>
#include <QHash>
#include <QMainWindow>
#include <QThread>
#include <functional>
#include <memory>
#include <type_traits>

class CCorvaneDlg;
class SiteTable;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class AlbumStates;
class BatchDialog;
class Notifier;
class RunTray;
class RunProgress;
class QTimer;
class QVBoxLayout;
class QUrl;

// A link control: keeps the text it was given ("<a>好评</a>") and shows it as a
// clickable link.
class LinkLabel;
// The 全选 box: ticked, unticked or partly ticked after the selection. A click on an unticked
// or partly ticked box ticks every album; on a ticked one it clears the selection.
class SelectAllBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

class MainWindow : public QMainWindow, public IMainView {
    Q_OBJECT
public:
    struct Options {
        QString startFolder;              // start folder and default save path
        QString configFolder;             // soft.dat, cookies.txt, tmp/ (empty: startFolder)
        const SiteTable* sites = nullptr; // nullptr: the program's own table
        // Closing the window ends the process at once (the program); tests keep it.
        bool exitOnClose = true;
        // Demo mode: the sample owner of a site, put into the input line whenever the
        // user picks that site (empty: the site has no sample owner).
        std::function<QString(int siteIndex)> demoAddress;
    };

    explicit MainWindow(const Options& options, QWidget* parent = nullptr);
    ~MainWindow() override;

    CCorvaneDlg& Controller() { return *dlg_; }

    // --- IMainView ---
    void SetControlText(int id, const QString& text) override;
    QString ControlText(int id) override;
    void EnableControl(int id, bool enable) override;
    bool IsControlEnabled(int id) override;
    void ShowControl(int id, bool show) override;
    bool IsControlVisible(int id) override;
    void SetControlChecked(int id, bool checked) override;
    bool IsControlChecked(int id) override;
    void FillSiteSelector(const QStringList& names) override;
    void SelectSite(int index) override;
    int SelectedSite() override;
    void SetMenuItemChecked(int commandId, bool checked) override;
    void SetMenuItemEnabled(int commandId, bool enabled) override;
    int MessageBox(const QString& text, const QString& caption, unsigned style) override;
    int AlbumMessageBox(const QString& album, const QString& text, const QString& caption,
                        unsigned style) override;
    int OpenLogin(const QString& address) override;
    void DownloadDone(unsigned seconds, unsigned items) override;
    void SetProgress(int done, int total) override;
    void SetRunProgress(int done, int known) override;
    void ShowRunProgress(int done, int total, bool totalFinal) override;
    void ShowRunPaused(bool paused) override;
    void ShowRunBytes(qint64 bytes) override;
    void OpenFolder(const QString& path) override;
    void OpenUrl(const QString& url) override;
    QString BrowseForFolder(const QString& title) override;
    QString ClipboardText() override;
    int AddThumbnail(const QString& file) override;
    void ClearThumbnails() override;
    void GridChanged() override;
    bool RunDownSetDialog(CDlgDownSet& dlg) override;
    bool RunSaveSetDialog(CDlgSaveSet& dlg) override;
    void ShowAbout() override;
    void DownloadRunEnded(const RunCounts& counts) override;
    void ClearRunReport() override;

    // --- for the tests and the screenshot tour ---
    QWidget* Control(int id) const { return controls_.value(id); }
    QAction* MenuAction(int commandId) const { return actions_.value(commandId); }
    QMenu* SettingsMenu() const { return settingsMenu_; }
    QMenu* LoginMenu() const { return loginMenu_; }
    QMenu* HelpMenu() const { return helpMenu_; }
    GridView* Grid() const { return gridView_; }
    QProgressBar* Progress() const { return progress_; }
    QLabel* RunProgressLabel() const;
    RunProgress* RunBar() const { return runBar_; }
    QCheckBox* SelectAllCheckBox() const { return selectAll_; }
    // The bar that offers a copied address of a listed service (clipboard watch), its switch.
    QWidget* ClipboardBar() const { return clipboardBar_; }
    QPushButton* ClipboardListButton() const { return clipboardList_; }
    QAction* ClipboardWatchAction() const { return clipboardWatch_; }
    void SetClipboardWatch(bool on);
    // The name filter above the album list.
    QLineEdit* AlbumFilter() const { return filter_; }
    // The menu of an album's row (打开文件夹, 复制相册地址); the caller shows or deletes it.
    QMenu* AlbumMenu(int album);
    // The album's folder under the save path once a download has made it; empty before.
    QString AlbumFolder(int album);
    // The line under the selector that says a service cannot be listed.
    QLabel* SiteNotice() const { return siteNotice_; }
    // The last box that offered a folder or address to copy (nullptr: none yet).
    QDialog* LastCopyBox() const { return copyBox_; }
    // Lists the address as if it had been dropped on the window (text or a web address).
    void DropAddress(const QString& address);
    // The link beside status line 1 that shows the failed pictures of the last run.
    QLabel* FailureLink() const;
    // Opens the list of the failed pictures; its retry button fetches them again.
    void OpenFailureReport();
    // Replaces running the failure list (tests answer it with a function; true = retry).
    // Tests: instead of the dialog, gets the pictures it would list (failed, then not tried).
    using FailureReportHook = std::function<bool(const QList<FailedPicture>& failures)>;
    void SetFailureReportHook(FailureReportHook hook) { failureReportHook_ = std::move(hook); }
    ThumbnailList& Thumbnails() { return thumbnails_; }
    // Each album's state in the last run (等待, 下载中 n/m, 完成, ...), as the grid shows it.
    AlbumStates* States() const { return albumStates_; }
    // 设置 > 批量下载…: several owners in turn; the dialog while it is open (nullptr: closed).
    QAction* BatchAction() const { return batchAction_; }
    BatchDialog* OpenBatch() const { return batchDialog_; }
    void OpenBatchDialog();

    // Replaces the message box with a function (tests answer questions with it).
    using MessageHook = std::function<int(const QString& text, const QString& caption, unsigned style)>;
    void SetMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }
    // Replaces opening folders and pages in the desktop's programs.
    using ShellHook = std::function<void(const QString& target)>;
    void SetShellHook(ShellHook hook) { shellHook_ = std::move(hook); }
    // Replaces the modal login window.
    using LoginHook = std::function<int(const QString& address)>;
    void SetLoginHook(LoginHook hook) { loginHook_ = std::move(hook); }
    // The caption the last login window got (empty: the window's own).
    const QString& LastLoginTitle() const { return lastLoginTitle_; }
    // Called on the window's thread after every control text change.
    using TextHook = std::function<void(int id, const QString& text)>;
    void SetTextHook(TextHook hook) { textHook_ = std::move(hook); }
    // Called on the window's thread after the progress bar has moved.
    using ProgressHook = std::function<void(int done, int total)>;
    void SetProgressHook(ProgressHook hook) { progressHook_ = std::move(hook); }

    // Replaces the desktop's opener (true: opened); without one a box offers the target to copy.
    using OpenerHook = std::function<bool(const QUrl& url)>;
    void SetOpenerHook(OpenerHook hook) { openerHook_ = std::move(hook); }
    // Replaces the desktop notification at the end of a long run.
    using NotifyHook = std::function<void(const QString& title, const QString& body)>;
    void SetNotifyHook(NotifyHook hook) { notifyHook_ = std::move(hook); }
    // Replaces the question whether the window is the one the user works in.
    void SetActiveHook(std::function<bool()> hook) { activeHook_ = std::move(hook); }
    // The run's progress in the tray while the window is out of sight.
    RunTray* Tray() const { return tray_; }
    // The folder the last end-of-run notification offered to open (empty: none).
    const QString& NotifiedFolder() const { return notifiedFolder_; }
    // A run that took at least this long notifies when it ends away from the user's eyes.
    static constexpr qint64 kNotifyAfterSeconds = 5;

    // Asks every worker to stop and keeps the window's events flowing until they
    // have ended (workers wait on the window thread, so it must not just block).
    bool StopAndDrain(int timeoutMs);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int ShowMessageBox(const QString& text, const QString& caption, unsigned style, const QString& albumLine);
    // The box itself (or the tests' hook), on the window's thread.
    int AskInBox(const QString& text, const QString& caption, unsigned style, const QString& albumLine);
    void BuildControls();
    void BuildAlbumFinder(QVBoxLayout* groupLayout);
    void BuildClipboardWatch(QVBoxLayout* groupLayout);
    void OnClipboardChanged();
    void BuildShortcuts();
    void OnGetAlbumsPressed();
    void OnDownloadPressed();
    void OnPreviewPressed();
    void SyncSelectAll();
    void RestoreTicksWhenConverted(const QList<int>& albums);
    void UpdateSiteNotice();
    // Whether the service in the selector has an album lister (PCHome has none).
    bool SiteListable() const;
    // Esc: stops a listing or a download under way; false when nothing ran.
    bool StopRunByKey();
    // Closing while a run goes asks first; false when the user keeps the window.
    bool ConfirmCloseWhileBusy();
    void RestoreState();
    void SaveState();
    void Open(const QUrl& url, const QString& target, const QString& what);
    void BuildMenu();
    QAction* AddCommand(QMenu* menu, int commandId, const QString& text, bool checkable = false);
    void Register(int id, QWidget* widget);

    // Runs f on the window's thread and returns its result; the caller waits.
    template <typename F> auto OnGuiThread(F&& f) -> std::invoke_result_t<F>;

    std::unique_ptr<CCorvaneDlg> dlg_;
    Options options_;
    ThumbnailList thumbnails_;

    QHash<int, QWidget*> controls_;
    QHash<int, QAction*> actions_;
    QComboBox* site_ = nullptr;
    QLineEdit* input_ = nullptr;
    QPushButton* getAlbums_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* pause_ = nullptr; // "暂停" / "继续", enabled while a download runs
    QLineEdit* savePath_ = nullptr;
    QGroupBox* listGroup_ = nullptr;
    GridView* gridView_ = nullptr;
    SelectAllBox* selectAll_ = nullptr;
    QCheckBox* preview_ = nullptr;
    QLabel* status1_ = nullptr;
    QLabel* status2_ = nullptr;
    QProgressBar* progress_ = nullptr;
    RunProgress* runBar_ = nullptr; // the whole run's pictures, under the album's bar
    QLabel* siteNotice_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QWidget* clipboardBar_ = nullptr;
    QLabel* clipboardText_ = nullptr;
    QPushButton* clipboardList_ = nullptr;
    QAction* clipboardWatch_ = nullptr;
    bool watchClipboard_ = false; // off until the user turns it on (window.ini)
    QString offeredAddress_;
    QString ignoredAddress_;
    QMenu* loginMenu_ = nullptr;
    QMenu* settingsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;

    MessageHook messageHook_;
    ShellHook shellHook_;
    LoginHook loginHook_;
    TextHook textHook_;
    ProgressHook progressHook_;
    FailureReportHook failureReportHook_;
    OpenerHook openerHook_;
    NotifyHook notifyHook_;
    std::function<bool()> activeHook_;
    Notifier* notifier_ = nullptr;
    RunTray* tray_ = nullptr;
    // Hears the runs' results: a run refused before it began (an unusable save path) resets
    // the run bar, which would otherwise say it reads photo lists for good.
    std::unique_ptr<RunObserver> refusals_;
    AlbumStates* albumStates_ = nullptr;
    QAction* batchAction_ = nullptr;
    BatchDialog* batchDialog_ = nullptr;
    void UpdateTray();
    QString RunFolder();
    QString notifiedFolder_;
    int runDone_ = 0, runKnown_ = 0; // the run's pictures, as the run bar has them
    QDialog* copyBox_ = nullptr;
    QTimer* tickTimer_ = nullptr; // waits for a view switch to end, then ticks again
    QList<int> ticksToRestore_;
    bool versionAsked_ = false; // 版本信息 rather than 关于
    QString lastQuestion_;      // the last yes/no question, until a login window follows it
    QString lastLoginTitle_;
    WindowState remembered_; // as read at start
    QString lastAddress_;    // the input of the last listing
    LinkLabel* failureLink_ = nullptr;
    // Of the last run, as its end reported them: pictures failed and not tried, albums left out.
    QList<FailedPicture> failures_;
    QList<FailedPicture> notTried_;
    QList<AlbumResult> albumsLeft_;
    bool started_ = false;      // the first timer tick has filled the selector
    bool refocusInput_ = false; // the listing was started from the input line
};

template <typename F> auto MainWindow::OnGuiThread(F&& f) -> std::invoke_result_t<F> {
    using Result = std::invoke_result_t<F>;
    if (QThread::currentThread() == thread()) return f();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            this, [&result, &f] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}
