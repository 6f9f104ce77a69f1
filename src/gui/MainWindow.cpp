#include "MainWindow.h"

#include "app/Version.h"

#include "BrowserCookieDialog.h"
#include "DlgWebOpen.h"
#include "FailureReport.h"
#include "HelpDialogs.h"
#include "Notifier.h"
#include "RunProgress.h"
#include "SettingsDialogs.h"
#include "WindowTexts.h"
#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/Settings.h"
#include "sites/SiteDescriptor.h"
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
// Below this the grid shows too few rows and the input line too few characters.
constexpr QSize kMinimumWindowSize(640, 480);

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
    BuildControls();
    BuildMenu();
    BuildShortcuts();
    setMinimumSize(kMinimumWindowSize);
    resize(kWindowSize);

    QString startFolder = options.startFolder.isEmpty() ? QDir::currentPath() : options.startFolder;
    dlg_->OnInitDialog(QDir::toNativeSeparators(startFolder), QDir::toNativeSeparators(options.configFolder));
    if (dlg_->settingsRepair.repaired) dlg_->SetStatus1(SettingsRepairStatusText(dlg_->settingsRepair));
    remembered_ = LoadWindowState(dlg_->startFolder);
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
    auto* row1 = new QHBoxLayout;
    row1->addWidget(site_);
    row1->addWidget(input_, 1);
    row1->addWidget(getAlbums_);
    row1->addWidget(download_);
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
    const bool wasIdle = dlg_->listState == 0;
    const QString address = input_->text();
    dlg_->OnGetAlbums();
    if (!wasIdle || dlg_->listState == 0) return;
    // A new listing ticks its own albums: ticks waiting for a view switch to end belong to the
    // old list and must not untick the new one.
    if (tickTimer_) tickTimer_->stop();
    ticksToRestore_.clear();
    // A new listing: the bars of the last run say nothing about it.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    runBar_->Reset();
    lastAddress_ = address;
    SaveState();
}

void MainWindow::OnDownloadPressed() {
    const bool wasIdle = dlg_->downState == 0;
    dlg_->OnDownload();
    if (wasIdle && dlg_->downState != 0) {
        progress_->setRange(0, 1);
        progress_->setValue(0);
        progress_->setTextVisible(false);
        runBar_->Start();
    }
}

void MainWindow::OnPreviewPressed() {
    // The albums ticked in one view are ticked in the other.
    const bool idle = dlg_->convertState == 0;
    const QList<int> ticked = idle ? dlg_->GetSelectedAlbums() : QList<int>();
    const uint8_t modeBefore = dlg_->previewMode;
    dlg_->OnPreviewToggle();
    // The switch may already have ended here (covers it had before come quickly).
    if (idle && dlg_->previewMode != modeBefore) RestoreTicksWhenConverted(ticked);
    SaveState();
}

void MainWindow::RestoreTicksWhenConverted(const QList<int>& albums) {
    ticksToRestore_ = albums;
    if (!tickTimer_) {
        tickTimer_ = new QTimer(this);
        tickTimer_->setInterval(20);
        connect(tickTimer_, &QTimer::timeout, this, [this] {
            if (dlg_->convertState != 0) return;
            tickTimer_->stop();
            // An aborted switch ticks those of the albums shown so far.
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

void MainWindow::UpdateSiteNotice() {
    const int site = site_->currentIndex();
    const bool listable = site < 0 || dlg_->sites->HasSite(site);
    if (!listable)
        siteNotice_->setText(QStringLiteral("%1没有相册列表功能：程序能识别它的网址，但无法获取它的相册。")
                                 .arg(site_->currentText()));
    siteNotice_->setVisible(!listable);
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
    if (!started_) return; // nothing to keep before the remembered state is back
    // The demo's sample owners and folders would come back in a real session, where they
    // mean nothing: the demo keeps nothing.
    if (options_.demoAddress) return;
    WindowState state;
    state.site = site_->currentIndex();
    state.address = lastAddress_;
    state.savePath = savePath_->text();
    state.geometry = saveGeometry();
    state.thumbnails = preview_->isChecked();
    SaveWindowState(state, dlg_->startFolder);
}

void MainWindow::DropAddress(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty() || !input_->isEnabled() || !getAlbums_->isEnabled() || dlg_->listState != 0) return;
    input_->setText(text);
    getAlbums_->click();
}

QAction* MainWindow::AddCommand(QMenu* menu, int commandId, const QString& text, bool checkable) {
    QAction* action = menu->addAction(text);
    action->setCheckable(checkable);
    action->setData(commandId);
    actions_.insert(commandId, action);
    connect(action, &QAction::triggered, this, [this, commandId, checkable] {
        versionAsked_ = commandId == ID_HELP_ABOUT; // 版本信息 shows the build, 关于 the program
        dlg_->OnMenuCommand(commandId);
        versionAsked_ = false;
        // Qt ticks a checkable entry by itself; the site's flags word decides.
        if (checkable) dlg_->OnInitMenuPopup();
    });
    return action;
}

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();

    loginMenu_ = bar->addMenu(QStringLiteral("登录"));
    // One entry per service that has a login page, as its descriptor gives it.
    for (const LoginEntry& entry : LoginEntries())
        AddCommand(loginMenu_, entry.command, entry.label);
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
    // 修正图片格式 has no command behind it in this version: not offered.
    AddCommand(settingsMenu_, ID_FLAG_OPEN_FOLDER, QStringLiteral("下载完成后打开保存路径"), true);
    AddCommand(settingsMenu_, ID_FLAG_TAOBAO_MAIN, QStringLiteral("只下载淘宝宝贝主图"), true)
        ->setEnabled(false);
    settingsMenu_->addSeparator();
    AddCommand(settingsMenu_, ID_WRITE_METADATA, QStringLiteral("写入相册信息(album.json)"), true);
    connect(settingsMenu_, &QMenu::aboutToShow, this, [this] { dlg_->OnInitMenuPopup(); });

    // 导入/导出 has no action and 辅助功能's file tool would start an outside program: neither
    // menu is offered, so no entry of the window stays grayed for good.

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
            // The status lines name failed requests with the engine's English reasons.
            label->setText(id == IDC_STATUS1 || id == IDC_STATUS2 ? WithChineseReasons(text) : text);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentText(text);
        if (textHook_) textHook_(id, text);
        if (id == IDC_SAVEPATH) SaveState(); // a chosen or dropped folder is kept at once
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
        if (id == IDC_SELECTALL)
            selectAll_->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        else if (auto* button = qobject_cast<QAbstractButton*>(controls_.value(id)))
            button->setChecked(checked);
    });
}

bool MainWindow::IsControlChecked(int id) {
    return OnGuiThread([&] {
        // A partly ticked 全选 is not ticked: its click ticks everything.
        if (id == IDC_SELECTALL) return selectAll_->checkState() == Qt::Checked;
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
    return ShowMessageBox(text, caption, style, QString());
}

int MainWindow::AlbumMessageBox(const QString& album, const QString& text, const QString& caption,
                                unsigned style) {
    // A question about one album of a run says which one: the service's text does not.
    return ShowMessageBox(text, caption, style, QStringLiteral("相册：%1").arg(album));
}

int MainWindow::ShowMessageBox(const QString& text, const QString& caption, unsigned style,
                               const QString& albumLine) {
    return OnGuiThread([&]() -> int {
        if (messageHook_) return messageHook_(text, caption, style);
        // One title for every box, Chinese punctuation and reasons; the engine's own texts
        // (what the hooks and the command line see) stay as they are.
        QMessageBox box(this);
        box.setWindowTitle(MessageBoxTitle());
        box.setText(ChinesePunctuation(WithChineseReasons(text)));
        const QString detail = albumLine.isEmpty() ? TakeMessageDetail() : albumLine;
        if (!detail.isEmpty()) box.setInformativeText(detail);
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
        // The demo's sample service answers plain http only: its pages stand in for the
        // services' https login pages, so every entry of 登录 can be tried offline.
        QString page = address;
        if (options_.demoAddress && page.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            page = QStringLiteral("http://") + page.mid(8);
        if (loginHook_) return loginHook_(page);
        return OpenLoginWindow(this, page);
    });
}

QLabel* MainWindow::FailureLink() const {
    return failureLink_;
}

void MainWindow::DownloadRunEnded(const RunCounts& counts) {
    OnGuiThread([&] {
        failures_ = counts.failures;
        notTried_ = counts.notTriedPictures;
        // Set by the controller before it told the view, on the engine's thread, which waits.
        albumsLeft_ = dlg_->lastAlbumsLeft;
        failureLink_->SetRawText(
            FailureLinkText(int(failures_.size()), int(notTried_.size()), int(albumsLeft_.size())));
        failureLink_->setVisible(!failures_.isEmpty() || !notTried_.isEmpty() || !albumsLeft_.isEmpty());
        const qint64 seconds = runBar_->Finish();
        const bool active = activeHook_ ? activeHook_() : isActiveWindow();
        if (seconds >= kNotifyAfterSeconds && !active) {
            const QString title = failures_.isEmpty() ? QStringLiteral("Corvane：下载完毕")
                                                      : QStringLiteral("Corvane：下载完毕，有图片未保存");
            const QString body = RunEndText(counts);
            if (notifyHook_)
                notifyHook_(title, body);
            else
                notifier_->Notify(title, body);
        }
    });
}

void MainWindow::OpenFailureReport() {
    if (failures_.isEmpty() && notTried_.isEmpty() && albumsLeft_.isEmpty()) return;
    bool retry;
    if (failureReportHook_) {
        retry = failureReportHook_(failures_ + notTried_);
    } else {
        FailureReportDialog dialog(failures_, notTried_, albumsLeft_, this);
        // Albums a service skipped (a declined question) are listed, but a retry has nothing for them.
        dialog.RetryButton()->setEnabled(dlg_->HasSomethingToRetry());
        dialog.exec();
        retry = dialog.RetryChosen();
    }
    // A run that is busy refuses the retry; the link stays for later.
    if (retry && dlg_->OnRetryFailed()) {
        failureLink_->hide();
        runBar_->Start();
    }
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
    OnGuiThread([&] { runBar_->Update(done, known); });
}

QLabel* MainWindow::RunProgressLabel() const {
    return runBar_->CountLabel();
}

// Opening a folder or a page answers nothing, so a worker does not wait for it: the
// download thread asks for the folder after it has already handed the window back,
// and a press of 下载 in that moment joins that thread on the window's thread.
void MainWindow::OpenFolder(const QString& path) {
    auto open = [this, path] {
        if (shellHook_) return shellHook_(path);
        Open(QUrl::fromLocalFile(path), path, QStringLiteral("文件夹"));
    };
    if (QThread::currentThread() == thread())
        open();
    else
        QMetaObject::invokeMethod(this, open, Qt::QueuedConnection);
}

void MainWindow::OpenUrl(const QString& url) {
    auto open = [this, url] {
        if (shellHook_) return shellHook_(url);
        Open(QUrl(url), url, QStringLiteral("网页"));
    };
    if (QThread::currentThread() == thread())
        open();
    else
        QMetaObject::invokeMethod(this, open, Qt::QueuedConnection);
}

void MainWindow::Open(const QUrl& url, const QString& target, const QString& what) {
    const bool opened = openerHook_ ? openerHook_(url) : QDesktopServices::openUrl(url);
    if (opened) return;
    // No program on this desktop opens it: the user copies it and opens it by hand.
    if (copyBox_) copyBox_->deleteLater();
    auto* box = new CopyBox(what, target, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QObject::destroyed, this, [this, box] {
        if (copyBox_ == box) copyBox_ = nullptr;
    });
    copyBox_ = box;
    box->open();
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
        if (versionAsked_) {
            VersionDialog dialog(this);
            dialog.exec();
            return;
        }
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
        SaveState();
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
        // Esc stops a run as a second press of its button does; with nothing running it
        // closes the window.
        if (dlg_->listState == 1) {
            dlg_->OnGetAlbums();
        } else if (dlg_->downState == 1) {
            dlg_->OnDownload();
        } else if (dlg_->listState == 0 && dlg_->downState == 0) {
            close();
        }
        event->accept();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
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
