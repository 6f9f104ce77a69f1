#include "app/CorvaneDlg.h"

#include "app/ConfigFolder.h"
#include "app/Version.h"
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

// An empty path stays empty, because a lone separator would name the root folder. A path ending in
// / is accepted as it is, even where the platform's own separator is another one.
QString WithTrailingSeparator(QString path) {
    if (!path.isEmpty() && !path.endsWith(kSeparator) && !path.endsWith(QLatin1Char('/'))) path += kSeparator;
    return path;
}

// Which bit of the site's flags word each toggle of the 设置 menu flips.
struct FlagItem {
    int commandId;
    uint16_t bit;
};
// Only the check marks in OnInitMenuPopup come from this table. OnMenuCommand flips the bits in
// its own switch, so a new toggle needs an entry in both places.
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

CCorvaneDlg::CCorvaneDlg(IMainView* view_, const SiteTable* sites_)
    : view(view_), engine_(this, sites_), sites(engine_.sites), siteIndex(engine_.siteIndex),
      siteVariant(engine_.siteVariant), albums(engine_.albums), settings(engine_.settings) {
    engine_.AddObserver(this);
    grid.SetChangeCallback([this] { view->GridChanged(); });
}

CCorvaneDlg::~CCorvaneDlg() {
    // The engine's threads tell this object what happens: they end before it goes.
    RequestStop();
    convertState = 2;
    WaitIdle();
    engine_.RemoveObserver(this);
    grid.SetChangeCallback({});
}

void CCorvaneDlg::WaitIdle() {
    engine_.WaitIdle();
}

bool CCorvaneDlg::IsBusy() const {
    return engine_.State() != RunState::Idle || convertState != 0;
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
    thumbnailFolder = ThumbnailFolderFor(startFolder);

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
        // extra.caFile keeps its value, so the next call tries the same file again.
        SetExtraCaFile(QString());
    }
}

// The selector has to be filled before a site can be selected in it. Detection comes last, so that
// the default does not overwrite what it finds in an input that OnInitDialog may have filled from
// the clipboard.
void CCorvaneDlg::OnFirstTimerTick() {
    view->FillSiteSelector(SiteDisplayNames());
    view->SelectSite(SITE_NETEASE);
    siteIndex = SITE_NETEASE;
    DetectSiteFromInput(this);
}

// --- handlers ---

void CCorvaneDlg::OnGetAlbums() {
    if (Listing()) {
        RequestStop();
        return;
    }
    StartListing(view->ControlText(IDC_INPUT));
}

bool CCorvaneDlg::StartListing(const QString& input, int site) {
    // Listing and downloading share the album list; the button is disabled while a
    // download runs, and a press that arrives anyway is ignored.
    if (engine_.State() != RunState::Idle) return false;
    if (site >= 0) view->SelectSite(site);
    siteIndex = view->SelectedSite();
    ApplyHostLimits();
    return engine_.StartListing(input);
}

void CCorvaneDlg::RequestStop() {
    engine_.RequestStop();
}

void CCorvaneDlg::AddObserver(RunObserver* observer) {
    engine_.AddObserver(observer);
}

void CCorvaneDlg::RemoveObserver(RunObserver* observer) {
    engine_.RemoveObserver(observer);
}

bool CCorvaneDlg::OnRetryFailed() {
    if (engine_.State() != RunState::Idle || !HasSomethingToRetry()) return false;
    ApplyHostLimits();
    return engine_.StartRetry();
}

void CCorvaneDlg::OnDownload() {
    if (Downloading()) {
        RequestStop();
        return;
    }
    StartDownloadRun(GetSelectedAlbums(), view->ControlText(IDC_SAVEPATH));
}

void CCorvaneDlg::OnPause() {
    if (!engine_.Resume()) engine_.Pause();
}

bool CCorvaneDlg::StartDownload(const QList<int>& albumIndices, const QString& savePath) {
    view->SetControlText(IDC_SAVEPATH, savePath);
    return StartDownloadRun(albumIndices.isEmpty() ? GetSelectedAlbums() : albumIndices, savePath);
}

bool CCorvaneDlg::StartDownloadRun(const QList<int>& selection, const QString& savePath) {
    if (engine_.State() != RunState::Idle) return false;
    ApplyHostLimits();
    DownloadRequest request;
    request.albums = selection;
    request.savePath = savePath;
    request.writeMetadata = WriteMetadataOn();
    request.redownload = redownloadOverride;
    request.dryRun = dryRun;
    return engine_.StartDownload(request);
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
    // While pictures download, the folder of the album in hand.
    if (engine_.job.poolRunning != 0) {
        view->OpenFolder(engine_.job.baseFolder);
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
    // Only the first dropped path counts. For /a/b.jpg the separator is at 2 and the dot at 4, so
    // /a/ is kept; for /a.b/c the dot at 2 lies before the separator at 4, so the whole path is
    // taken as a folder. A bare b.jpg leaves nothing, and the save path stays as it was.
    const qsizetype lastSep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(kSeparator));
    const qsizetype lastDot = path.lastIndexOf(QLatin1Char('.'));
    // A name with an extension is taken for a file: its folder becomes the save path.
    if (lastSep < lastDot) path = lastSep >= 0 ? path.left(lastSep + 1) : QString();
    path = WithTrailingSeparator(path);
    if (!path.isEmpty()) view->SetControlText(IDC_SAVEPATH, path);
}

void CCorvaneDlg::OnInitMenuPopup() {
    // Read at each opening of the menu, because the flags belong to the current site and may
    // differ from the last time.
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
    if (albums.Count() == 0 || engine_.State() != RunState::Idle) return;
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

// A null address reaches the view as an empty string.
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
    return view->MessageBox(text, caption, style);
}

int CCorvaneDlg::Ask(const QString& text, const QString& caption, unsigned style) {
    return view->MessageBox(text, caption, style);
}

int CCorvaneDlg::AskAboutAlbum(const QString& album, const QString& text, const QString& caption, unsigned style) {
    return view->AlbumMessageBox(album, text, caption, style);
}

int CCorvaneDlg::OpenLogin(const QString& address) {
    return view->OpenLogin(address);
}

// --- busy states ---

void CCorvaneDlg::BeginListing() {
    EnableAll(view, {IDC_SITE, IDC_DOWNLOAD, IDC_INPUT, IDC_PREVIEW}, false);
    view->SetControlChecked(IDC_SELECTALL, false);
    view->SetControlText(IDC_GETALBUMS, QStringLiteral("终止获取"));
    SetListCaption(QStringLiteral("相册列表"));
    SetStatus1(QStringLiteral("正在获取相册列表，请稍等..."));
    SetStatus2(QString());
    view->ShowControl(IDC_NOTICE, false);
    // The last run's failures belong to the old list.
    view->ClearRunReport();
}

void CCorvaneDlg::EndListing(const ListingResult& result) {
    // A dead network or a mistyped host is not an owner without albums.
    if (result.NeverReachedTheService())
        SetStatus2(QString()); // the first line names it already
    else if (result.failure.Failed())
        SetStatus2(ListingFailureText(result.failure));
    EnableAll(view, {IDC_SITE, IDC_INPUT, IDC_PREVIEW}, true);
    const bool any = albums.Count() > 0;
    if (any) view->EnableControl(IDC_DOWNLOAD, true);
    view->SetControlText(IDC_GETALBUMS, QStringLiteral("获取相册"));
    if (any) {
        view->SetControlChecked(IDC_SELECTALL, true);
        OnSelectAll();
    }
}

void CCorvaneDlg::BeginDownload() {
    EnableAll(view, {IDC_SITE, IDC_GETALBUMS, IDC_CHOOSEFOLDER, IDC_INPUT, IDC_SAVEPATH}, false);
    view->SetControlText(IDC_DOWNLOAD, QStringLiteral("终止下载"));
    view->SetControlText(IDC_PAUSE, QStringLiteral("暂停"));
    view->EnableControl(IDC_PAUSE, true);
}

void CCorvaneDlg::EndDownload(const RunResult& run) {
    EnableAll(view, {IDC_SITE, IDC_GETALBUMS, IDC_CHOOSEFOLDER, IDC_INPUT, IDC_SAVEPATH}, true);
    view->SetControlText(IDC_DOWNLOAD, QStringLiteral("下载"));
    view->SetControlText(IDC_PAUSE, QStringLiteral("暂停"));
    view->EnableControl(IDC_PAUSE, false);
    int albumsLeft = 0;
    for (const AlbumResult& album : run.albums)
        if (album.LeftOut()) ++albumsLeft;
    SetStatus1(RunEndText(run.counts, run.end == RunResult::End::Stopped, albumsLeft));
    SetStatus2(QString());
    view->DownloadRunEnded(run.counts);
}

void DetectSiteFromInput(CCorvaneDlg* dlg) {
    const QString text = dlg->view->ControlText(IDC_INPUT);
    if (!text.contains(QLatin1String("http://")) && !text.contains(QLatin1String("https://"))) return;
    const int current = dlg->view->SelectedSite();
    // Before the selector is filled there is nothing to move; the first timer tick
    // runs the detection again.
    if (current < 0) return;
    const int index = SiteForInput(text, current);
    dlg->view->SelectSite(index);
    dlg->siteIndex = index;
}
