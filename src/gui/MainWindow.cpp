#include "MainWindow.h"

#include "app/Version.h"

#include "BrowserCookieDialog.h"
#include "DlgWebOpen.h"
#include "FailureReport.h"
#include "SettingsDialogs.h"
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
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

class LinkLabel : public QLabel {
public:
    explicit LinkLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::RichText);
        setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        setOpenExternalLinks(false);
    }
    void SetRawText(const QString& text) {
        raw_ = text;
        // "<a>好评</a>" is a link without a target; the label needs one to make it clickable.
        QString rich = text;
        rich.replace(QStringLiteral("<a>"), QStringLiteral("<a href=\"#\">"));
        setText(rich);
    }
    QString RawText() const { return raw_; }

private:
    QString raw_;
};

namespace {

// The window of the program's first layout was 470 x 381 dialog units; the grid's
// columns (775 pixels in the list, 6 x 129 on the board) need a little more width
// than that at today's font sizes.
constexpr QSize kWindowSize(840, 640);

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
    BuildControls();
    BuildMenu();
    resize(kWindowSize);

    QString startFolder = options.startFolder.isEmpty() ? QDir::currentPath() : options.startFolder;
    dlg_->OnInitDialog(QDir::toNativeSeparators(startFolder), QDir::toNativeSeparators(options.configFolder));
    if (dlg_->settingsRepair.repaired) dlg_->SetStatus1(SettingsRepairStatusText(dlg_->settingsRepair));
    QTimer::singleShot(100, this, [this] {
        dlg_->OnFirstTimerTick();
        started_ = true;
    });
}

MainWindow::~MainWindow() {
    StopAndDrain(10000);
    // A worker that still waits for this window must not wait for an answer that
    // never comes: dropping the queued calls releases it.
    QCoreApplication::removePostedEvents(this);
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
    input_->setAcceptDrops(false); // a dropped folder sets the save path, wherever it lands
    Register(IDC_INPUT, input_);
    getAlbums_ = new QPushButton(QStringLiteral("获取相册"), central);
    Register(IDC_GETALBUMS, getAlbums_);
    download_ = new QPushButton(QStringLiteral("下载"), central);
    download_->setEnabled(false);
    Register(IDC_DOWNLOAD, download_);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(site_);
    row1->addWidget(input_, 1);
    row1->addWidget(getAlbums_);
    row1->addWidget(download_);
    layout->addLayout(row1);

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
    selectAll_ = new QCheckBox(QStringLiteral("全选"), listGroup_);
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
    layout->addWidget(listGroup_, 1);

    status1_ = new QLabel(central);
    status1_->setTextFormat(Qt::PlainText);
    Register(IDC_STATUS1, status1_);
    status2_ = new QLabel(central);
    status2_->setTextFormat(Qt::PlainText);
    Register(IDC_STATUS2, status2_);
    progress_ = new QProgressBar(central);
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%v/%m"));
    progress_->setTextVisible(false); // counts appear with the first download
    failureLink_ = new LinkLabel(central);
    failureLink_->hide();
    connect(failureLink_, &QLabel::linkActivated, this, [this] { OpenFailureReport(); });
    auto* status1Row = new QHBoxLayout;
    status1Row->addWidget(status1_, 1);
    status1Row->addWidget(failureLink_);
    layout->addLayout(status1Row);
    layout->addWidget(status2_);
    runProgress_ = new QLabel(central);
    runProgress_->setTextFormat(Qt::PlainText);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(runProgress_);
    layout->addLayout(progressRow);

    auto* notice = new QLabel(central);
    notice->setTextFormat(Qt::PlainText);
    Register(IDC_NOTICE, notice);
    auto* maker = new LinkLabel(central);
    Register(IDC_MAKER, maker);
    connect(maker, &QLabel::linkActivated, this, [this] { dlg_->OnMakerLink(); });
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
    connect(getAlbums_, &QPushButton::clicked, this, [this] { dlg_->OnGetAlbums(); });
    connect(download_, &QPushButton::clicked, this, [this] { dlg_->OnDownload(); });
    connect(choose, &QPushButton::clicked, this, [this] { dlg_->OnChooseFolder(); });
    connect(open, &QPushButton::clicked, this, [this] { dlg_->OnOpenFolder(); });
    connect(selectAll_, &QCheckBox::clicked, this, [this] { dlg_->OnSelectAll(); });
    connect(preview_, &QCheckBox::clicked, this, [this] { dlg_->OnPreviewToggle(); });
}

QAction* MainWindow::AddCommand(QMenu* menu, int commandId, const QString& text, bool checkable) {
    QAction* action = menu->addAction(text);
    action->setCheckable(checkable);
    action->setData(commandId);
    actions_.insert(commandId, action);
    connect(action, &QAction::triggered, this, [this, commandId, checkable] {
        dlg_->OnMenuCommand(commandId);
        // Qt ticks a checkable entry by itself; the site's flags word decides.
        if (checkable) dlg_->OnInitMenuPopup();
    });
    return action;
}

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();

    loginMenu_ = bar->addMenu(QStringLiteral("登录"));
    AddCommand(loginMenu_, ID_LOGIN_QQ, QStringLiteral("QQ"));
    AddCommand(loginMenu_, ID_LOGIN_BAIDU, QStringLiteral("百度"));
    AddCommand(loginMenu_, ID_LOGIN_NETEASE, QStringLiteral("网易"));
    AddCommand(loginMenu_, ID_LOGIN_RENREN, QStringLiteral("人人"));
    AddCommand(loginMenu_, ID_LOGIN_YUPOO, QStringLiteral("又拍"));
    AddCommand(loginMenu_, ID_LOGIN_MOKO, QStringLiteral("美空"));
    AddCommand(loginMenu_, ID_LOGIN_WEIBO, QStringLiteral("新浪微博"));
    loginMenu_->addSeparator();
    AddCommand(loginMenu_, ID_LOGIN_CUSTOM, QStringLiteral("自定义登录"));
    loginMenu_->addSeparator();
    // The logins of the user's own browser, without the login window.
    QAction* fromBrowser = loginMenu_->addAction(QStringLiteral("从浏览器导入Cookie…"));
    connect(fromBrowser, &QAction::triggered, this, [this] {
        BrowserCookieDialog dialog(this);
        if (dialog.exec() == QDialog::Accepted) SetControlText(IDC_STATUS1, dialog.Summary());
    });

    settingsMenu_ = bar->addMenu(QStringLiteral("设置"));
    AddCommand(settingsMenu_, ID_SET_DOWNLOAD, QStringLiteral("下载参数设置"));
    AddCommand(settingsMenu_, ID_SET_NAMING, QStringLiteral("文件名设置"));
    settingsMenu_->addSeparator();
    AddCommand(settingsMenu_, ID_FLAG_LIST_ONLY, QStringLiteral("只生成迅雷下载列表"), true);
    AddCommand(settingsMenu_, ID_FLAG_NAMES_FILE, QStringLiteral("生成图片原始名文件"), true);
    AddCommand(settingsMenu_, ID_FLAG_FIX_ORDER, QStringLiteral("修正图片顺序"), true);
    AddCommand(settingsMenu_, ID_FLAG_FIX_FORMATS, QStringLiteral("修正图片格式"), true)->setEnabled(false);
    AddCommand(settingsMenu_, ID_FLAG_OPEN_FOLDER, QStringLiteral("下载完成后打开保存路径"), true);
    AddCommand(settingsMenu_, ID_FLAG_TAOBAO_MAIN, QStringLiteral("只下载淘宝宝贝主图"), true)
        ->setEnabled(false);
    settingsMenu_->addSeparator();
    AddCommand(settingsMenu_, ID_WRITE_METADATA, QStringLiteral("写入相册信息(album.json)"), true);
    connect(settingsMenu_, &QMenu::aboutToShow, this, [this] { dlg_->OnInitMenuPopup(); });

    importMenu_ = bar->addMenu(QStringLiteral("导入/导出"));
    AddCommand(importMenu_, ID_IMPORT_AND_DOWNLOAD, QStringLiteral("导入下载文件并开始下载"));
    AddCommand(importMenu_, ID_EXPORT_DOWNLOAD, QStringLiteral("导出下载文件"));
    AddCommand(importMenu_, ID_EXPORT_MANAGER_LIST, QStringLiteral("导出迅雷下载列表"));
    importMenu_->menuAction()->setEnabled(false);
    importMenu_->setEnabled(false);

    toolsMenu_ = bar->addMenu(QStringLiteral("辅助功能"));
    // The companion file tool is not offered: the program starts no outside program.
    AddCommand(toolsMenu_, ID_FILE_TOOL, QStringLiteral("文件处理"))->setEnabled(false);

    helpMenu_ = bar->addMenu(QStringLiteral("帮助"));
    AddCommand(helpMenu_, ID_HELP_FEEDBACK, QStringLiteral("问题反馈"));
    AddCommand(helpMenu_, ID_HELP_ABOUT, QStringLiteral("版本信息"));
    helpMenu_->addSeparator();
    // The window menu of other desktops has no room for entries of the program, so
    // its "关于" lives here.
    QAction* about = helpMenu_->addAction(QStringLiteral("关于"));
    about->setData(int(ID_ABOUT_SYSMENU));
    actions_.insert(ID_ABOUT_SYSMENU, about);
    connect(about, &QAction::triggered, this, [this] { dlg_->OnSysCommand(ID_ABOUT_SYSMENU); });
}

// --- IMainView: controls ---

void MainWindow::SetControlText(int id, const QString& text) {
    OnGuiThread([&] {
        QWidget* w = controls_.value(id);
        if (!w) return;
        if (auto* link = dynamic_cast<LinkLabel*>(w))
            link->SetRawText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(text);
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(text);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentText(text);
        if (textHook_) textHook_(id, text);
    });
}

QString MainWindow::ControlText(int id) {
    return OnGuiThread([&]() -> QString {
        QWidget* w = controls_.value(id);
        if (!w) return {};
        if (auto* link = dynamic_cast<LinkLabel*>(w)) return link->RawText();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
        return {};
    });
}

void MainWindow::EnableControl(int id, bool enable) {
    OnGuiThread([&] {
        if (QWidget* w = controls_.value(id)) w->setEnabled(enable);
    });
}

bool MainWindow::IsControlEnabled(int id) {
    return OnGuiThread([&] {
        QWidget* w = controls_.value(id);
        return w && !w->testAttribute(Qt::WA_Disabled);
    });
}

void MainWindow::ShowControl(int id, bool show) {
    OnGuiThread([&] {
        if (QWidget* w = controls_.value(id)) w->setVisible(show);
    });
}

bool MainWindow::IsControlVisible(int id) {
    return OnGuiThread([&] {
        QWidget* w = controls_.value(id);
        return w && !w->isHidden();
    });
}

void MainWindow::SetControlChecked(int id, bool checked) {
    OnGuiThread([&] {
        if (auto* button = qobject_cast<QAbstractButton*>(controls_.value(id))) button->setChecked(checked);
    });
}

bool MainWindow::IsControlChecked(int id) {
    return OnGuiThread([&] {
        auto* button = qobject_cast<QAbstractButton*>(controls_.value(id));
        return button && button->isChecked();
    });
}

void MainWindow::FillSiteSelector(const QStringList& names) {
    OnGuiThread([&] {
        site_->clear();
        site_->addItems(names);
    });
}

void MainWindow::SelectSite(int index) {
    OnGuiThread([&] { site_->setCurrentIndex(index); });
}

int MainWindow::SelectedSite() {
    return OnGuiThread([&] { return site_->currentIndex(); });
}

void MainWindow::SetMenuItemChecked(int commandId, bool checked) {
    OnGuiThread([&] {
        if (QAction* action = actions_.value(commandId)) action->setChecked(checked);
    });
}

void MainWindow::SetMenuItemEnabled(int commandId, bool enabled) {
    OnGuiThread([&] {
        if (QAction* action = actions_.value(commandId)) action->setEnabled(enabled);
    });
}

// --- IMainView: questions and windows ---

int MainWindow::MessageBox(const QString& text, const QString& caption, unsigned style) {
    return OnGuiThread([&]() -> int {
        if (messageHook_) return messageHook_(text, caption, style);
        QMessageBox box(this);
        box.setWindowTitle(caption);
        box.setText(text);
        switch (style & 0xf0) {
        case 0x10:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        switch (style & 0x0f) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        }
        box.exec();
        switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Ok:
            return IDOK;
        default:
            return (style & 0x0f) == MB_YESNO ? IDNO : IDCANCEL;
        }
    });
}

int MainWindow::OpenLogin(const QString& address) {
    return OnGuiThread([&]() -> int {
        if (loginHook_) return loginHook_(address);
        return OpenLoginWindow(this, address);
    });
}

QLabel* MainWindow::FailureLink() const {
    return failureLink_;
}

void MainWindow::DownloadRunEnded(const RunCounts& counts) {
    OnGuiThread([&] {
        failures_ = counts.failures;
        failureLink_->SetRawText(FailureLinkText(int(failures_.size())));
        failureLink_->setVisible(!failures_.isEmpty());
    });
}

void MainWindow::OpenFailureReport() {
    if (failures_.isEmpty()) return;
    bool retry;
    if (failureReportHook_) {
        retry = failureReportHook_(failures_);
    } else {
        FailureReportDialog dialog(failures_, this);
        dialog.exec();
        retry = dialog.RetryChosen();
    }
    // A run that is busy refuses the retry; the link stays for later.
    if (retry && dlg_->OnRetryFailed()) failureLink_->hide();
}

void MainWindow::DownloadDone(unsigned, unsigned) {
    // The status lines already tell the user; a finished run needs no more.
}

void MainWindow::SetProgress(int done, int total) {
    OnGuiThread([&] {
        progress_->setRange(0, std::max(total, 1));
        progress_->setValue(std::clamp(done, 0, std::max(total, 1)));
        progress_->setTextVisible(true);
        if (progressHook_) progressHook_(done, total);
    });
}

void MainWindow::SetRunProgress(int done, int known) {
    OnGuiThread([&] { runProgress_->setText(QStringLiteral("全部 %1/%2").arg(done).arg(known)); });
}

// Opening a folder or a page answers nothing, so a worker does not wait for it: the
// download thread asks for the folder after it has already handed the window back,
// and a press of 下载 in that moment joins that thread on the window's thread.
void MainWindow::OpenFolder(const QString& path) {
    auto open = [this, path] {
        if (shellHook_) return shellHook_(path);
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    if (QThread::currentThread() == thread())
        open();
    else
        QMetaObject::invokeMethod(this, open, Qt::QueuedConnection);
}

void MainWindow::OpenUrl(const QString& url) {
    auto open = [this, url] {
        if (shellHook_) return shellHook_(url);
        QDesktopServices::openUrl(QUrl(url));
    };
    if (QThread::currentThread() == thread())
        open();
    else
        QMetaObject::invokeMethod(this, open, Qt::QueuedConnection);
}

QString MainWindow::BrowseForFolder(const QString& title) {
    return OnGuiThread([&]() -> QString {
        const QString folder = QFileDialog::getExistingDirectory(this, title, savePath_->text());
        return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
    });
}

QString MainWindow::ClipboardText() {
    return OnGuiThread([] { return QGuiApplication::clipboard()->text(); });
}

int MainWindow::AddThumbnail(const QString& file) {
    return thumbnails_.Add(file);
}

void MainWindow::ClearThumbnails() {
    thumbnails_.Clear();
    GridChanged();
}

void MainWindow::GridChanged() {
    // The controller's constructor hooks the grid before the view exists.
    if (gridView_) gridView_->RequestRefresh();
}

bool MainWindow::RunDownSetDialog(CDlgDownSet& logic) {
    return OnGuiThread([&] {
        DownSetDialog dialog(logic, this, this);
        return dialog.exec() == QDialog::Accepted;
    });
}

bool MainWindow::RunSaveSetDialog(CDlgSaveSet& logic) {
    return OnGuiThread([&] {
        SaveSetDialog dialog(logic, this);
        return dialog.exec() == QDialog::Accepted;
    });
}

void MainWindow::ShowAbout() {
    OnGuiThread([&] {
        AboutDialog dialog(this);
        dialog.exec();
    });
}

// --- events ---

bool MainWindow::StopAndDrain(int timeoutMs) {
    CCorvaneDlg& dlg = *dlg_;
    uint8_t listing = 1;
    dlg.listState.compare_exchange_strong(listing, 2);
    uint8_t downloading = 1;
    dlg.downState.compare_exchange_strong(downloading, 3);
    if (dlg.downState != 0) dlg.job.poolStop = 1;
    uint8_t converting = 1;
    dlg.convertState.compare_exchange_strong(converting, 2);

    QElapsedTimer timer;
    timer.start();
    while (dlg.IsBusy() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !dlg.IsBusy();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!options_.exitOnClose) {
        StopAndDrain(10000);
        event->accept();
        return;
    }
    // Closing ends the program at once, whatever runs: a worker in the middle of a
    // slow exchange would otherwise keep the user waiting. Stop requests are set so
    // nothing starts a new step in the moment that is left; the settings are written
    // with every change already, and the logins are written here.
    dlg_->listState = 2;
    dlg_->downState = 3;
    dlg_->job.poolStop = 1;
    dlg_->convertState = 2;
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
        close();
        event->accept();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    if (paths.isEmpty()) return;
    dlg_->OnDropFiles(paths);
    event->acceptProposedAction();
}
