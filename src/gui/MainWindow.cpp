#include "MainWindow.h"

#include "app/Version.h"

#include "AlbumStates.h"
#include "BrowserCookieDialog.h"
#include "DlgWebOpen.h"
#include "FailureReport.h"
#include "HelpDialogs.h"
#include "LinkLabel.h"
#include "Notifier.h"
#include "QueuedCall.h"
#include "RunProgress.h"
#include "RunTray.h"
#include "SettingsDialogs.h"
#include "WindowTexts.h"
#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/Settings.h"
#include "web/CookieStore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

namespace {

class RefusalObserver final : public RunObserver {
public:
    explicit RefusalObserver(std::function<void()> refused) : refused_(std::move(refused)) {}
    void RunEnded(const RunResult& result) override {
        if (result.end == RunResult::End::Refused) refused_();
    }

private:
    std::function<void()> refused_;
};

// The window of the program's first layout was 470 x 381 dialog units; the grid's
// columns (775 pixels in the list, 6 x 129 on the board) need a little more width
// than that at today's font sizes.
constexpr QSize kWindowSize(840, 640);
// Below this the grid shows too few rows and the input line too few characters.
constexpr QSize kMinimumWindowSize(640, 480);

// The album bar with no album in hand: empty, its counts hidden until a download gives some.
void EmptyAlbumBar(QProgressBar* bar) {
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setTextVisible(false);
}

QIcon MakeAppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/corvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

MainWindow::MainWindow(const Options& options, QWidget* parent)
    : QMainWindow(parent), options_(options), thumbnails_(QSize(113, 120)) {
    dlg_ = std::make_unique<CCorvaneDlg>(this, options.sites ? options.sites : &SiteTable::Default());

    setWindowTitle(QStringLiteral("Corvane ") + QString::fromUtf16(kCorvaneVersion));
    setWindowIcon(MakeAppIcon());
    setAcceptDrops(true);
    notifier_ = new Notifier(this);
    connect(notifier_, &Notifier::OpenFolderRequested, this,
            [this](const QString& folder) { OpenFolder(folder); });
    tray_ = new RunTray(this);
    // Told on the engine's thread, which goes on: the bar is reset on the window's turn.
    refusals_ = std::make_unique<RefusalObserver>([this] {
        QueueOn(this, [this] { runBar_->Reset(); });
    });
    dlg_->AddObserver(refusals_.get());
    albumStates_ = new AlbumStates(this);
    dlg_->AddObserver(albumStates_);
    BuildControls();
    gridView_->SetAlbumStates(albumStates_);
    BuildMenu();
    BuildShortcuts();
    setMinimumSize(kMinimumWindowSize);
    resize(kWindowSize);

    QString startFolder = options.startFolder.isEmpty() ? QDir::currentPath() : options.startFolder;
    dlg_->OnInitDialog(QDir::toNativeSeparators(startFolder), QDir::toNativeSeparators(options.configFolder));
    if (dlg_->settingsRepair.repaired) dlg_->SetStatus1(SettingsRepairStatusText(dlg_->settingsRepair));
    remembered_ = LoadWindowState(dlg_->startFolder);
    watchClipboard_ = remembered_.watchClipboard && !options_.demoAddress;
    clipboardWatch_->setChecked(watchClipboard_);
    if (!remembered_.geometry.isEmpty()) restoreGeometry(remembered_.geometry);
    if (!remembered_.savePath.isEmpty() && QFileInfo(remembered_.savePath).isDir())
        savePath_->setText(remembered_.savePath);
    QTimer::singleShot(100, this, [this] {
        dlg_->OnFirstTimerTick();
        RestoreState();
        started_ = true;
        UpdateSiteNotice();
    });
}

MainWindow::~MainWindow() {
    SaveState();
    StopAndDrain(10000);
    // A worker that still waits for this window must not wait for an answer that
    // never comes: dropping the queued calls releases it.
    QCoreApplication::removePostedEvents(this);
    dlg_->RemoveObserver(refusals_.get());
    dlg_->RemoveObserver(albumStates_);
    dlg_.reset();
}

void MainWindow::Register(int id, QWidget* widget) {
    widget->setObjectName(QString::number(id));
    controls_.insert(id, widget);
}

void MainWindow::BuildControls() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    site_ = new QComboBox(central);
    site_->setMinimumWidth(130);
    Register(IDC_SITE, site_);
    input_ = new QLineEdit(central);
    input_->setPlaceholderText(QStringLiteral("用户号、用户名或网址"));
    input_->setMinimumWidth(220);
    // The window takes every drop: a folder sets the save path, an address is listed.
    input_->setAcceptDrops(false);
    Register(IDC_INPUT, input_);
    getAlbums_ = new QPushButton(QStringLiteral("获取相册"), central);
    Register(IDC_GETALBUMS, getAlbums_);
    download_ = new QPushButton(QStringLiteral("下载"), central);
    download_->setEnabled(false);
    Register(IDC_DOWNLOAD, download_);
    pause_ = new QPushButton(QStringLiteral("暂停"), central);
    pause_->setEnabled(false);
    Register(IDC_PAUSE, pause_);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(site_);
    row1->addWidget(input_, 1);
    row1->addWidget(getAlbums_);
    row1->addWidget(download_);
    row1->addWidget(pause_);
    layout->addLayout(row1);
    // A service that is only recognised says so as soon as it is chosen.
    siteNotice_ = new QLabel(central);
    siteNotice_->setTextFormat(Qt::PlainText);
    siteNotice_->setWordWrap(true);
    siteNotice_->setStyleSheet(QStringLiteral("color: #a05a00;"));
    siteNotice_->hide();
    layout->addWidget(siteNotice_);

    savePath_ = new QLineEdit(central);
    savePath_->setAcceptDrops(false);
    Register(IDC_SAVEPATH, savePath_);
    auto* choose = new QPushButton(QStringLiteral("设置"), central);
    Register(IDC_CHOOSEFOLDER, choose);
    auto* open = new QPushButton(QStringLiteral("打开"), central);
    Register(IDC_OPENFOLDER, open);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("保存路径："), central));
    row2->addWidget(savePath_, 1);
    row2->addWidget(choose);
    row2->addWidget(open);
    layout->addLayout(row2);

    listGroup_ = new QGroupBox(QStringLiteral("相册列表"), central);
    Register(IDC_LISTGROUP, listGroup_);
    auto* groupLayout = new QVBoxLayout(listGroup_);
    gridView_ = new GridView(&dlg_->grid, &thumbnails_, listGroup_);
    Register(IDC_GRID, gridView_);
    groupLayout->addWidget(gridView_, 1);
    selectAll_ = new SelectAllBox(QStringLiteral("全选"), listGroup_);
    Register(IDC_SELECTALL, selectAll_);
    preview_ = new QCheckBox(QStringLiteral("预览图"), listGroup_);
    Register(IDC_PREVIEW, preview_);
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(selectAll_);
    gridRow->addWidget(preview_);
    for (int id : {IDC_SORT_SCORE, IDC_SORT_UNUSED, IDC_SORT_ORDER}) {
        auto* link = new LinkLabel(listGroup_);
        link->SetRawText(QStringLiteral("<a>好评</a>"));
        link->hide();
        Register(id, link);
        gridRow->addWidget(link);
        connect(link, &QLabel::linkActivated, this, [this, id] { dlg_->OnSortLink(id); });
    }
    gridRow->addStretch(1);
    auto* update = new LinkLabel(listGroup_);
    update->SetRawText(QStringLiteral("<a>程序有更新</a>"));
    update->hide(); // nothing is fetched to look for a newer version
    Register(IDC_UPDATE, update);
    gridRow->addWidget(update);
    groupLayout->addLayout(gridRow);
    BuildAlbumFinder(groupLayout);
    BuildClipboardWatch(groupLayout);
    layout->addWidget(listGroup_, 1);

    status1_ = new QLabel(central);
    status1_->setTextFormat(Qt::PlainText);
    Register(IDC_STATUS1, status1_);
    status2_ = new QLabel(central);
    status2_->setTextFormat(Qt::PlainText);
    Register(IDC_STATUS2, status2_);
    progress_ = new QProgressBar(central);
    progress_->setFormat(QStringLiteral("%v/%m"));
    EmptyAlbumBar(progress_); // counts appear with the first download
    failureLink_ = new LinkLabel(central);
    failureLink_->hide();
    connect(failureLink_, &QLabel::linkActivated, this, [this] { OpenFailureReport(); });
    auto* status1Row = new QHBoxLayout;
    status1Row->addWidget(status1_, 1);
    status1Row->addWidget(failureLink_);
    layout->addLayout(status1Row);
    layout->addWidget(status2_);
    progress_->setToolTip(QStringLiteral("当前相册"));
    layout->addWidget(progress_);
    runBar_ = new RunProgress(central);
    runBar_->setToolTip(QStringLiteral("本次下载的全部图片"));
    layout->addWidget(runBar_);

    auto* notice = new QLabel(central);
    notice->setTextFormat(Qt::PlainText);
    Register(IDC_NOTICE, notice);
    auto* maker = new LinkLabel(central);
    Register(IDC_MAKER, maker);
    connect(maker, &QLabel::linkActivated, this, [this] { dlg_->OnMakerLink(); });
    maker->setFocusPolicy(Qt::TabFocus);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(notice, 1);
    bottom->addWidget(maker);
    layout->addLayout(bottom);

    setCentralWidget(central);

    // The controller follows the platform's rule of reacting to what the user does,
    // not to texts and states the program sets itself.
    connect(site_, &QComboBox::activated, this, [this] {
        dlg_->OnSiteChanged();
        if (!options_.demoAddress) return;
        const QString address = options_.demoAddress(site_->currentIndex());
        if (!address.isEmpty()) input_->setText(address);
    });
    connect(input_, &QLineEdit::textChanged, this, [this] {
        if (started_) dlg_->OnInputChanged();
    });
    connect(getAlbums_, &QPushButton::clicked, this, &MainWindow::OnGetAlbumsPressed);
    connect(download_, &QPushButton::clicked, this, &MainWindow::OnDownloadPressed);
    connect(pause_, &QPushButton::clicked, this, [this] { dlg_->OnPause(); });
    connect(choose, &QPushButton::clicked, this, [this] { dlg_->OnChooseFolder(); });
    connect(open, &QPushButton::clicked, this, [this] { dlg_->OnOpenFolder(); });
    connect(selectAll_, &QCheckBox::clicked, this, [this] { dlg_->OnSelectAll(); });
    connect(preview_, &QCheckBox::clicked, this, &MainWindow::OnPreviewPressed);
    connect(gridView_, &GridView::SelectionEdited, this, &MainWindow::SyncSelectAll);
    connect(site_, &QComboBox::currentIndexChanged, this, [this] {
        UpdateSiteNotice();
        SaveState();
    });
    connect(savePath_, &QLineEdit::editingFinished, this, &MainWindow::SaveState);

    // Tab walks the window as it reads: the selector row, the save path row, the grid (which
    // Tab leaves again), the boxes under it and the link at the bottom.
    QWidget* order[] = {site_, input_,    getAlbums_, download_, savePath_, choose,
                        open,  gridView_, selectAll_, preview_,  maker};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void MainWindow::BuildShortcuts() {
    // Ctrl+A ticks every album, wherever the focus is, except in an edit, which keeps
    // its own select-all of the text.
    auto* all = new QShortcut(QKeySequence::SelectAll, this);
    connect(all, &QShortcut::activated, this, [this] {
        if (!selectAll_->isEnabled()) return;
        selectAll_->setCheckState(Qt::Checked);
        dlg_->OnSelectAll();
    });
}

void MainWindow::OnGetAlbumsPressed() {
    const bool wasIdle = !dlg_->IsBusy();
    const QString address = input_->text();
    const bool typing = input_->hasFocus();
    dlg_->OnGetAlbums();
    if (!wasIdle || !dlg_->Listing()) return;
    // The input line is disabled while the listing runs and loses the keyboard: Enter in it
    // gets it back when the listing ends, so the next address can be typed at once.
    refocusInput_ = typing;
    // A new listing ticks its own albums: ticks waiting for a view switch to end belong to the
    // old list and must not untick the new one.
    if (tickTimer_) tickTimer_->stop();
    ticksToRestore_.clear();
    gridView_->StopKeepingTicks();
    // A new listing: the bars of the last run say nothing about it.
    EmptyAlbumBar(progress_);
    runBar_->Reset();
    lastAddress_ = address;
    SaveState();
}

void MainWindow::OnDownloadPressed() {
    const bool wasIdle = !dlg_->Downloading();
    // Nothing ticked is nothing to download: say so, instead of a run that makes an empty owner
    // folder and reports "下载完毕".
    if (wasIdle && !dlg_->Listing() && dlg_->GetSelectedAlbums().isEmpty()) {
        ShowMessageBox(QStringLiteral("请先勾选要下载的相册"), MessageBoxTitle(), MB_OK | MB_ICONINFORMATION,
                       QString());
        return;
    }
    if (wasIdle && !dlg_->Listing()) albumStates_->Expect(dlg_->GetSelectedAlbums());
    dlg_->OnDownload();
    if (wasIdle && dlg_->Downloading()) {
        EmptyAlbumBar(progress_);
        runBar_->Start();
    }
}

void MainWindow::OnPreviewPressed() {
    // The albums ticked in one view are ticked in the other.
    const bool idle = dlg_->convertState == 0;
    const QList<int> ticked = idle ? dlg_->GetSelectedAlbums() : QList<int>();
    const Qt::CheckState boxBefore = selectAll_->checkState();
    const uint8_t modeBefore = dlg_->previewMode;
    dlg_->OnPreviewToggle();
    // The switch may already have ended here (covers it had before come quickly).
    if (idle && dlg_->previewMode != modeBefore) {
        // The emptied grid unticked 全选; the same albums come back, so it keeps what it said.
        selectAll_->setCheckState(boxBefore);
        RestoreTicksWhenConverted(ticked);
    }
    SaveState();
}

void MainWindow::RestoreTicksWhenConverted(const QList<int>& albums) {
    ticksToRestore_ = albums;
    gridView_->KeepTicked(albums);
    gridView_->Refresh();
    if (!tickTimer_) {
        tickTimer_ = new QTimer(this);
        tickTimer_->setInterval(20);
        connect(tickTimer_, &QTimer::timeout, this, [this] {
            if (dlg_->convertState != 0) return;
            tickTimer_->stop();
            // An aborted switch ticks those of the albums shown so far.
            gridView_->StopKeepingTicks();
            gridView_->SelectAlbums(ticksToRestore_);
            ticksToRestore_.clear();
            gridView_->Refresh();
            SyncSelectAll();
        });
    }
    tickTimer_->start();
}

void MainWindow::SyncSelectAll() {
    const GridView::Ticks ticks = gridView_->CountTicks();
    Qt::CheckState state = Qt::PartiallyChecked;
    if (ticks.selected == 0)
        state = Qt::Unchecked;
    else if (ticks.selected == ticks.shown)
        state = Qt::Checked;
    if (selectAll_->checkState() != state) selectAll_->setCheckState(state);
}

bool MainWindow::SiteListable() const {
    const int site = site_->currentIndex();
    return site < 0 || dlg_->sites->HasSite(site);
}

void MainWindow::UpdateSiteNotice() {
    const bool listable = SiteListable();
    if (!listable)
        siteNotice_->setText(QStringLiteral("%1没有相册列表功能：程序能识别它的网址，但无法获取它的相册。")
                                 .arg(site_->currentText()));
    siteNotice_->setVisible(!listable);
    // 获取相册 would "list" the address of another service and find nothing. While a run goes the
    // busy states decide (the selector cannot change then).
    if (!dlg_->Listing() && !dlg_->Downloading()) getAlbums_->setEnabled(listable);
}

void MainWindow::RestoreState() {
    // The demo chooses its own sample owners.
    if (options_.demoAddress) return;
    // An address copied before the start is what the user wants now (it is taken from the
    // clipboard as the window opens); otherwise the last service and address come back.
    if (!input_->text().isEmpty()) return;
    if (!remembered_.address.isEmpty()) {
        input_->setText(remembered_.address);
        dlg_->OnInputChanged(); // its service is recognised as if it had been typed
        lastAddress_ = remembered_.address;
    }
    if (remembered_.site >= 0 && remembered_.site < site_->count()) {
        site_->setCurrentIndex(remembered_.site);
        dlg_->OnSiteChanged();
    }
    if (remembered_.thumbnails && !preview_->isChecked()) {
        preview_->setChecked(true);
        OnPreviewPressed();
    }
}

void MainWindow::SaveState() {
    // Nothing to keep before the remembered state is back, nor once the window is going (its
    // focused edit still says editing finished as the widgets are torn down).
    if (!started_ || !dlg_) return;
    // The demo's sample owners and folders would come back in a real session, where they
    // mean nothing: the demo keeps nothing.
    if (options_.demoAddress) return;
    WindowState state;
    state.site = site_->currentIndex();
    state.address = lastAddress_;
    state.savePath = savePath_->text();
    state.geometry = saveGeometry();
    state.thumbnails = preview_->isChecked();
    state.watchClipboard = watchClipboard_;
    SaveWindowState(state, dlg_->startFolder);
}

void MainWindow::DropAddress(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty() || !input_->isEnabled() || !getAlbums_->isEnabled() || dlg_->Listing()) return;
    input_->setText(text);
    getAlbums_->click();
}

// --- events ---

bool MainWindow::StopAndDrain(int timeoutMs) {
    CCorvaneDlg& dlg = *dlg_;
    dlg.RequestStop();
    uint8_t converting = 1;
    dlg.convertState.compare_exchange_strong(converting, 2);

    QElapsedTimer timer;
    timer.start();
    while (dlg.IsBusy() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !dlg.IsBusy();
}

bool MainWindow::ConfirmCloseWhileBusy() {
    QString question;
    if (dlg_->Downloading())
        question = QStringLiteral("正在下载，确定要退出吗？");
    else if (dlg_->Listing())
        question = QStringLiteral("正在获取相册列表，确定要退出吗？");
    if (question.isEmpty()) return true;
    return ShowMessageBox(question, MessageBoxTitle(), MB_YESNO | MB_ICONQUESTION, QString()) == IDYES;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A run would be lost with its listing or its pictures under way: the user says so first.
    if (!ConfirmCloseWhileBusy()) {
        event->ignore();
        return;
    }
    if (!options_.exitOnClose) {
        SaveState();
        StopAndDrain(10000);
        event->accept();
        return;
    }
    // Closing ends the program at once, whatever runs: a worker in the middle of a
    // slow exchange would otherwise keep the user waiting. Stop requests are set so
    // nothing starts a new step in the moment that is left; the settings are written
    // with every change already, and the logins are written here.
    dlg_->RequestStop();
    dlg_->convertState = 2;
    SaveState();
    CookieStore::Instance().Save();
    std::fflush(nullptr);
    std::_Exit(0);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // 获取相册 is the window's default button.
        if (getAlbums_->isEnabled()) getAlbums_->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        // Esc stops a run as a second press of its button does. It never closes the window: a
        // stray Esc would lose the listing.
        StopRunByKey();
        event->accept();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) UpdateTray();
}

void MainWindow::UpdateTray() {
    tray_->Update(dlg_ && dlg_->Downloading(), isMinimized() || !isVisible(), runDone_, runKnown_);
}

bool MainWindow::StopRunByKey() {
    // A stop already asked for is not asked again (the button would start a new run then).
    const bool stopping = dlg_->GetEngine().stop.Requested();
    if (dlg_->Listing() && !stopping) {
        dlg_->OnGetAlbums();
        return true;
    }
    if (dlg_->Downloading() && !stopping) {
        dlg_->OnDownload();
        return true;
    }
    return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A menu closed with Esc leaves the menu bar holding the keyboard, and the next Esc only
    // lets go of it: that Esc stops a run too, as every other Esc of the window does.
    if (watched == menuBar() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        StopRunByKey();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    QStringList paths;
    QString address;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
        else if (address.isEmpty() && url.isValid())
            address = url.toString();
    }
    // A file or folder sets the save path; an address (a link or a text) is listed.
    if (!paths.isEmpty()) {
        dlg_->OnDropFiles(paths);
        SaveState();
        event->acceptProposedAction();
        return;
    }
    if (address.isEmpty() && mime->hasText())
        address = mime->text().trimmed().section(QLatin1Char('\n'), 0, 0);
    if (address.isEmpty()) return;
    DropAddress(address);
    event->acceptProposedAction();
}
