#include "app/CorvaneDlg.h"

#include "app/ListingFailure.h"
#include "app/Version.h"
#include "download/RetryFailed.h"
#include "sites/Hosts.h"
#include "sites/SiteDescriptor.h"

#include <QDebug>
#include <QDir>
#include <system_error>

namespace {

const QString kSeparator = QString(QDir::separator());

// The sort links are switched together with the other controls of a busy state.
constexpr int kSortLinks[] = {IDC_SORT_SCORE, IDC_SORT_UNUSED, IDC_SORT_ORDER};

void EnableAll(IMainView* view, std::initializer_list<int> ids, bool enable) {
    for (int id : ids)
        view->EnableControl(id, enable);
    for (int id : kSortLinks)
        view->EnableControl(id, enable);
}

QString WithTrailingSeparator(QString path) {
    if (!path.isEmpty() && !path.endsWith(kSeparator) && !path.endsWith(QLatin1Char('/'))) path += kSeparator;
    return path;
}

// Which bit of the site's flags word each toggle of the 设置 menu flips.
struct FlagItem {
    int commandId;
    uint16_t bit;
};
constexpr FlagItem kFlagItems[] = {
    {ID_FLAG_FIX_ORDER, FLAG_FIX_ORDER},     {ID_FLAG_FIX_FORMATS, FLAG_FIX_FORMATS},
    {ID_FLAG_LIST_ONLY, FLAG_LIST_ONLY},     {ID_FLAG_NAMES_FILE, FLAG_NAMES_FILE},
    {ID_FLAG_OPEN_FOLDER, FLAG_OPEN_FOLDER}, {ID_FLAG_TAOBAO_MAIN, FLAG_TAOBAO_MAIN},
};

} // namespace

QString AboutVersionText() {
    return QStringLiteral("版本号：%1").arg(QString::fromUtf16(kCorvaneVersion));
}

QString AboutSecondLine() {
    return QStringLiteral("相册批量下载工具");
}

QString NoticeText() {
    return QStringLiteral("提示：非公开相册请先在“登录”菜单中登录对应网站");
}

QString MakerLinkText() {
    return QStringLiteral("<a>Corvane 主页</a>");
}

CCorvaneDlg::CCorvaneDlg(IMainView* view_, const SiteTable* sites_) : view(view_), sites(sites_) {
    grid.SetChangeCallback([this] { view->GridChanged(); });
}

CCorvaneDlg::~CCorvaneDlg() {
    RequestStop();
    convertState = 2;
    WaitIdle();
    grid.SetChangeCallback({});
}

void CCorvaneDlg::StartThread(std::thread& slot, void (*proc)(CCorvaneDlg*)) {
    std::lock_guard lock(threadMutex_);
    // The previous run of this slot has already ended its work (its run state is 0
    // before the press that lands here), so joining only collects it.
    if (slot.joinable()) slot.join();
    slot = std::thread(proc, this);
}

void CCorvaneDlg::WaitIdle() {
    for (;;) {
        std::thread pending[3];
        {
            std::lock_guard lock(threadMutex_);
            pending[0] = std::move(listThread_);
            pending[1] = std::move(downThread_);
            pending[2] = std::move(convertThread_);
        }
        bool joined = false;
        for (std::thread& t : pending) {
            if (t.joinable()) {
                t.join();
                joined = true;
            }
        }
        // A thread that ended may have started another one (a download after a
        // conversion, for instance): look again until every slot is empty.
        if (!joined) return;
    }
}

bool CCorvaneDlg::IsBusy() const {
    return listState != 0 || downState != 0 || convertState != 0;
}

// --- start-up ---

void CCorvaneDlg::OnInitDialog(const QString& workingDir, const QString& configFolder) {
    view->SetControlText(IDC_NOTICE, NoticeText());
    view->SetControlText(IDC_MAKER, MakerLinkText());
    SetupGrid();

    const QString clip = view->ClipboardText().trimmed();
    if (clip.startsWith(QLatin1String("http"))) view->SetControlText(IDC_INPUT, clip);

    view->SetControlText(IDC_SAVEPATH, workingDir);
    startFolder = WithTrailingSeparator(configFolder.isEmpty() ? workingDir : configFolder);

    settingsRepair = LoadSettings(settings, startFolder);
    extra = LoadExtraSettings(startFolder);
    settingsAsSaved = settings;
    extraAsSaved = extra;
    ApplyTrustedCaFile();
}

void CCorvaneDlg::ApplyTrustedCaFile() {
    // A file that went missing since it was chosen: requests trust the system's store alone, and
    // an https site then fails as untrusted, naming its host.
    QString error;
    if (!SetExtraCaFile(extra.caFile, &error)) {
        qWarning().noquote() << "the trusted certificate file is not used:" << error;
        SetExtraCaFile(QString());
    }
}

void CCorvaneDlg::OnFirstTimerTick() {
    view->FillSiteSelector(SiteDisplayNames());
    view->SelectSite(SITE_NETEASE);
    siteIndex = SITE_NETEASE;
    DetectSiteFromInput(this);
}

// --- handlers ---

void CCorvaneDlg::OnGetAlbums() {
    if (listState != 0) {
        RequestStop();
        return;
    }
    StartListing(view->ControlText(IDC_INPUT));
}

bool CCorvaneDlg::StartListing(const QString& input, int site) {
    // Listing and downloading share the album list; the button is disabled while a
    // download runs, and a press that arrives anyway is ignored.
    if (listState != 0 || downState != 0) return false;
    listState = 1;
    {
        std::lock_guard lock(runInputMutex_);
        runInput_ = input;
    }
    siteVariant = -1;
    if (site >= 0) view->SelectSite(site);
    siteIndex = view->SelectedSite();
    ApplyHostLimits();
    try {
        StartThread(listThread_, GetListFunc);
    } catch (const std::system_error&) {
        listState = 0;
        MessageBox(QStringLiteral("Create thread:GetListFunc failed."));
        return false;
    }
    return true;
}

void CCorvaneDlg::RequestStop() {
    // Only a running state becomes a stop request; one that has just ended stays idle, so a
    // stop can never start a new run the way a second button press would.
    uint8_t running = 1;
    listState.compare_exchange_strong(running, 2);
    running = 1;
    if (downState.compare_exchange_strong(running, 3)) job.poolStop = 1;
}

void CCorvaneDlg::AddObserver(RunObserver* observer) {
    std::lock_guard lock(observerMutex_);
    if (!observers_.contains(observer)) observers_.append(observer);
}

void CCorvaneDlg::RemoveObserver(RunObserver* observer) {
    std::lock_guard lock(observerMutex_);
    observers_.removeAll(observer);
}

namespace {
template <typename Call>
void ForEachObserver(std::mutex& mutex, const QList<RunObserver*>& observers, Call call) {
    QList<RunObserver*> copy;
    {
        std::lock_guard lock(mutex);
        copy = observers;
    }
    for (RunObserver* o : copy)
        call(*o);
}
} // namespace

void CCorvaneDlg::NotifyListingEnded(const ListingResult& result) {
    ForEachObserver(observerMutex_, observers_, [&](RunObserver& o) { o.ListingEnded(result); });
}

void CCorvaneDlg::NotifyAlbumStarted(int albumIndex, int number, int total) {
    ForEachObserver(observerMutex_, observers_,
                    [&](RunObserver& o) { o.AlbumStarted(albumIndex, number, total); });
}

void CCorvaneDlg::NotifyAlbumProgress(int albumIndex, int done, int total) {
    ForEachObserver(observerMutex_, observers_, [&](RunObserver& o) { o.AlbumProgress(albumIndex, done, total); });
}

void CCorvaneDlg::NotifyAlbumEnded(const AlbumResult& result) {
    ForEachObserver(observerMutex_, observers_, [&](RunObserver& o) { o.AlbumEnded(result); });
}

void CCorvaneDlg::NotifyRunEnded(const RunResult& result) {
    ForEachObserver(observerMutex_, observers_, [&](RunObserver& o) { o.RunEnded(result); });
}

QString CCorvaneDlg::RunInput() const {
    std::lock_guard lock(runInputMutex_);
    return runInput_;
}

QString CCorvaneDlg::RunSavePath() const {
    std::lock_guard lock(runInputMutex_);
    return runSavePath_;
}

QList<int> CCorvaneDlg::RunSelection() {
    std::optional<QList<int>> chosen;
    {
        std::lock_guard lock(runInputMutex_);
        chosen = runSelection_;
    }
    if (!chosen) return GetSelectedAlbums();
    // As the grid's selection: albums that exist, each once, in the order given.
    QList<int> albumsToRun;
    const int count = albums.Count();
    for (const int index : *chosen)
        if (index >= 0 && index < count && !albumsToRun.contains(index)) albumsToRun.append(index);
    return albumsToRun;
}

bool CCorvaneDlg::OnRetryFailed() {
    if (downState != 0 || listState != 0 || !HasSomethingToRetry()) return false;
    downState = 1;
    job.poolStop = 0;
    ApplyHostLimits();
    try {
        StartThread(downThread_, RetryFailedFunc);
    } catch (const std::system_error&) {
        downState = 0;
        MessageBox(QStringLiteral("Create thread:RetryFailedFunc failed."));
        return false;
    }
    return true;
}

void CCorvaneDlg::OnDownload() {
    if (downState != 0) {
        RequestStop();
        return;
    }
    StartDownloadRun(std::nullopt, view->ControlText(IDC_SAVEPATH));
}

bool CCorvaneDlg::StartDownload(const QList<int>& albumIndices, const QString& savePath) {
    view->SetControlText(IDC_SAVEPATH, savePath);
    return StartDownloadRun(albumIndices.isEmpty() ? std::nullopt : std::optional<QList<int>>(albumIndices),
                            savePath);
}

bool CCorvaneDlg::StartDownloadRun(const std::optional<QList<int>>& selection, const QString& savePath) {
    if (downState != 0 || listState != 0) return false;
    downState = 1;
    {
        std::lock_guard lock(runInputMutex_);
        runSavePath_ = savePath;
        runSelection_ = selection;
    }
    job.poolStop = 0; // a stop request of the previous run must not end this one
    ApplyHostLimits();
    writeMetadataThisRun = WriteMetadataOn();
    try {
        StartThread(downThread_, DownloadJobFunc);
    } catch (const std::system_error&) {
        downState = 0;
        MessageBox(QStringLiteral("Create thread:DownloadJobFunc failed."));
        return false;
    }
    return true;
}

void CCorvaneDlg::OnSiteChanged() {
    siteIndex = view->SelectedSite();
}

void CCorvaneDlg::OnInputChanged() {
    DetectSiteFromInput(this);
}

void CCorvaneDlg::OnChooseFolder() {
    const QString folder = view->BrowseForFolder(QStringLiteral("请选择文件保存目录："));
    if (folder.isEmpty()) return;
    view->SetControlText(IDC_SAVEPATH, WithTrailingSeparator(folder));
}

void CCorvaneDlg::OnOpenFolder() {
    if (job.poolRunning != 0) {
        view->OpenFolder(job.baseFolder);
        return;
    }
    const QString path = view->ControlText(IDC_SAVEPATH);
    if (!path.isEmpty()) view->OpenFolder(path);
}

void CCorvaneDlg::OnSelectAll() {
    if (view->IsControlChecked(IDC_SELECTALL)) {
        if (grid.IsSelectable()) grid.SelectAllCells();
    } else {
        grid.ClearSelection();
    }
}

void CCorvaneDlg::OnDropFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    QString path = paths.first();
    const qsizetype lastSep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(kSeparator));
    const qsizetype lastDot = path.lastIndexOf(QLatin1Char('.'));
    // A name with an extension is taken for a file: its folder becomes the save path.
    if (lastSep < lastDot) path = lastSep >= 0 ? path.left(lastSep + 1) : QString();
    path = WithTrailingSeparator(path);
    if (!path.isEmpty()) view->SetControlText(IDC_SAVEPATH, path);
}

void CCorvaneDlg::OnInitMenuPopup() {
    const uint16_t flags = CurrentNaming().flags;
    for (const FlagItem& item : kFlagItems)
        view->SetMenuItemChecked(item.commandId, (flags & item.bit) != 0);
    view->SetMenuItemChecked(ID_WRITE_METADATA, extra.writeMetadata);
    view->SetMenuItemEnabled(ID_FLAG_TAOBAO_MAIN, siteIndex == SITE_TAOBAO);
    view->SetMenuItemEnabled(ID_FLAG_FIX_FORMATS, false);
    for (int id : {ID_IMPORT_AND_DOWNLOAD, ID_EXPORT_DOWNLOAD, ID_EXPORT_MANAGER_LIST})
        view->SetMenuItemEnabled(id, false);
}

void CCorvaneDlg::OnMenuCommand(int commandId) {
    auto login = [this](const QString& address) {
        QString text = address;
        SendOpenLogin(&text);
    };
    auto toggle = [this](uint16_t bit) {
        CurrentNaming().flags ^= bit;
        SaveSettings();
    };
    // The 登录 menu's service entries log in where the service's descriptor says.
    if (const LoginEntry* entry = LoginByCommand(commandId)) {
        login(entry->page);
        return;
    }
    switch (commandId) {
    case ID_LOGIN_CUSTOM:
        login(Hosts::kProductHome);
        break;
    case ID_SET_DOWNLOAD: {
        CDlgDownSet dlg(CurrentDownloadParams());
        dlg.AttachFlags(CurrentNaming().flags);
        dlg.AttachLimits(CurrentHostLimits());
        dlg.AttachCaFile(extra.caFile);
        dlg.AttachRateLimit(CurrentRateLimit());
        if (view->RunDownSetDialog(dlg)) {
            SaveSettings();
            SaveExtraSettings();
            ApplyTrustedCaFile();
        }
        break;
    }
    case ID_SET_NAMING: {
        CDlgSaveSet dlg(CurrentNaming());
        if (view->RunSaveSetDialog(dlg)) SaveSettings();
        break;
    }
    case ID_FLAG_LIST_ONLY:
        toggle(FLAG_LIST_ONLY);
        break;
    case ID_FLAG_NAMES_FILE:
        toggle(FLAG_NAMES_FILE);
        break;
    case ID_FLAG_FIX_ORDER:
        toggle(FLAG_FIX_ORDER);
        break;
    case ID_FLAG_OPEN_FOLDER:
        toggle(FLAG_OPEN_FOLDER);
        break;
    case ID_FLAG_TAOBAO_MAIN:
        // Grayed for every other site: a command that arrives anyway changes nothing.
        if (siteIndex == SITE_TAOBAO) toggle(FLAG_TAOBAO_MAIN);
        break;
    case ID_WRITE_METADATA:
        extra.writeMetadata = !extra.writeMetadata;
        SaveExtraSettings();
        break;
    case ID_HELP_FEEDBACK:
        view->OpenUrl(Hosts::kProductFeedback);
        break;
    case ID_HELP_ABOUT:
        view->ShowAbout();
        break;
    case ID_FLAG_FIX_FORMATS:    // never enabled
    case ID_IMPORT_AND_DOWNLOAD: // the 导入/导出 entries have no action
    case ID_EXPORT_DOWNLOAD:
    case ID_EXPORT_MANAGER_LIST:
    case ID_FILE_TOOL: // no outside program is started
    default:
        break;
    }
}

void CCorvaneDlg::OnSortLink(int linkId) {
    // The links are disabled while a thread works on the list.
    if (albums.Count() == 0 || listState != 0 || downState != 0) return;
    if (linkId == IDC_SORT_SCORE) {
        if (!view->ControlText(IDC_SORT_SCORE).contains(QStringLiteral("↑"))) {
            view->SetControlText(IDC_SORT_SCORE, QStringLiteral("<a>好评↑</a>"));
            albums.SortAlbumsByScore(true);
        } else {
            view->SetControlText(IDC_SORT_SCORE, QStringLiteral("<a>好评↓</a>"));
            albums.SortAlbumsByScore(false);
        }
        RebuildRows();
    } else if (linkId == IDC_SORT_ORDER) {
        albums.SortAlbumsByOrder();
        RebuildRows();
    }
}

void CCorvaneDlg::OnSysCommand(int commandId) {
    if (commandId == ID_ABOUT_SYSMENU) view->ShowAbout();
}

void CCorvaneDlg::OnMakerLink() {
    view->OpenUrl(Hosts::kProductHome);
}

// --- thread messages ---

int CCorvaneDlg::OnDownloadDone(unsigned seconds, unsigned items) {
    view->DownloadDone(seconds, items);
    return 1;
}

int CCorvaneDlg::SendOpenLogin(const QString* address) {
    return view->OpenLogin(address ? *address : QString());
}

// --- status output ---

void CCorvaneDlg::SetStatus1(const QString& text) {
    view->SetControlText(IDC_STATUS1, text);
}

void CCorvaneDlg::SetStatus2(const QString& text) {
    view->SetControlText(IDC_STATUS2, text);
}

void CCorvaneDlg::SetListCaption(const QString& text) {
    view->SetControlText(IDC_LISTGROUP, text);
}

int CCorvaneDlg::MessageBox(const QString& text, const QString& caption, unsigned style) {
    // An adapter that finds no owner in the page it was given calls the address wrong; when that
    // page was an error answer (or the proxy's), the error is what the user needs to hear.
    if (listState.load() != 0 && text == QStringLiteral("输入网址有误，应该输入相册网址或首页网址")) {
        const RequestFailure last = CURLSource::LastResultOnThread();
        if (last.kind == FailureKind::HttpStatus || last.kind == FailureKind::Proxy)
            return view->MessageBox(ListingFailureText(last), caption, style);
    }
    return view->MessageBox(text, caption, style);
}

// --- busy states ---

void CCorvaneDlg::BeginListing() {
    listState = 1;
    EnableAll(view, {IDC_SITE, IDC_DOWNLOAD, IDC_INPUT, IDC_PREVIEW}, false);
    view->SetControlChecked(IDC_SELECTALL, false);
    view->SetControlText(IDC_GETALBUMS, QStringLiteral("终止获取"));
    SetListCaption(QStringLiteral("相册列表"));
    SetStatus1(QStringLiteral("正在获取相册列表，请稍等..."));
    SetStatus2(QString());
    view->ShowControl(IDC_NOTICE, false);
    listFailure = RequestFailure();
    CURLSource::ClearFailuresOnThread();
    // A new list: the last run's album numbers mean other albums now.
    lastAlbumsLeft.clear();
    lastAlbumsToList.clear();
}

void CCorvaneDlg::EndListing() {
    NoteListingFailure(this);
    EnableAll(view, {IDC_SITE, IDC_INPUT, IDC_PREVIEW}, true);
    const bool any = albums.Count() > 0;
    if (any) view->EnableControl(IDC_DOWNLOAD, true);
    view->SetControlText(IDC_GETALBUMS, QStringLiteral("获取相册"));
    if (any) {
        view->SetControlChecked(IDC_SELECTALL, true);
        OnSelectAll();
    }
    // Last: a press of 获取相册 may start the next listing as soon as this reads 0.
    listState = 0;
}

void CCorvaneDlg::BeginDownload() {
    downState = 1;
    EnableAll(view, {IDC_SITE, IDC_GETALBUMS, IDC_CHOOSEFOLDER, IDC_INPUT, IDC_SAVEPATH}, false);
    view->SetControlText(IDC_DOWNLOAD, QStringLiteral("终止下载"));
}

void CCorvaneDlg::EndDownload(const RunResult* run) {
    EnableAll(view, {IDC_SITE, IDC_GETALBUMS, IDC_CHOOSEFOLDER, IDC_INPUT, IDC_SAVEPATH}, true);
    view->SetControlText(IDC_DOWNLOAD, QStringLiteral("下载"));
    const RunCounts counts = job.report.Counts();
    lastFailures = counts.failures;
    lastNotTried = counts.notTriedPictures;
    lastAlbumsLeft.clear();
    lastAlbumsToList.clear();
    int albumsLeft = 0;
    if (run) {
        for (const AlbumResult& album : run->albums) {
            const bool leftOut = album.outcome == AlbumOutcome::Skipped || album.outcome == AlbumOutcome::ListFailed;
            if (leftOut) ++albumsLeft;
            if (leftOut || album.outcome == AlbumOutcome::Stopped) lastAlbumsLeft.append(album);
        }
        lastAlbumsToList = run->albumsToListAgain;
    }
    SetStatus1(RunEndText(counts, run && run->end == RunResult::End::Stopped, albumsLeft));
    SetStatus2(QString());
    view->DownloadRunEnded(counts);
    downState = 0;
}
