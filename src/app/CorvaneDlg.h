#pragma once
// The main window as a platform-free controller: all per-run state and every
// handler of the window. It talks to its window only through IMainView.

#include "app/ControlIds.h"
#include "app/ExtraSettings.h"
#include "app/MyGridCtrl.h"
#include "app/RunEvents.h"
#include "app/Settings.h"
#include "app/View.h"
#include "download/DownloadJob.h"
#include "listing/AlbumList.h"
#include "listing/SiteTable.h"
#include "sites/SiteContext.h"
#include "web/URLSource2.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct AlbumListing;

class CCorvaneDlg {
public:
    explicit CCorvaneDlg(IMainView* view, const SiteTable* sites = &SiteTable::Default());
    // Requests every running thread to stop and waits for them.
    ~CCorvaneDlg();
    CCorvaneDlg(const CCorvaneDlg&) = delete;
    CCorvaneDlg& operator=(const CCorvaneDlg&) = delete;

    // --- start-up ---
    // workingDir: the start folder and default save path (the process's working directory).
    // workingDir is the default save path; configFolder holds soft.dat (empty: the
    // working directory).
    void OnInitDialog(const QString& workingDir, const QString& configFolder = QString());
    // The first timer tick: fills the selector, selects NetEase, runs detection once.
    void OnFirstTimerTick();

    // --- handlers ---
    void OnGetAlbums();
    void OnDownload();
    void OnSiteChanged();
    void OnInputChanged();
    void OnChooseFolder();
    void OnOpenFolder();
    void OnSelectAll();
    void OnPreviewToggle();
    void OnDropFiles(const QStringList& paths);
    void OnInitMenuPopup(); // check marks and enabled states of the 设置 menu
    void OnMenuCommand(int commandId);
    void OnSortLink(int linkId);
    void OnSysCommand(int commandId);
    void OnMakerLink(); // link 1032: the product's home page
    // Fetches again just the pictures that failed in the last run (its failure list), into
    // the files they were meant for. False when nothing is to be retried or a run is busy.
    bool OnRetryFailed();

    // --- the engine, for front-ends without a window ---
    // Lists `input` on service `site` (-1: the one the selector shows) as 获取相册 does with that
    // input. False when a listing or download runs. Its end comes as ListingEnded.
    bool StartListing(const QString& input, int site = -1);
    // Downloads the albums of these indices (none: the grid's selection) into `savePath` as 下载
    // does. False when a run is busy. Its end comes as RunEnded.
    bool StartDownload(const QList<int>& albumIndices, const QString& savePath);
    // The one stop: ends whichever listing, download or retry runs after its step in hand.
    void RequestStop();
    // Observers hear every listing and run; add them before a run starts.
    void AddObserver(RunObserver* observer);
    void RemoveObserver(RunObserver* observer);
    // What the run reports (called on the engine's threads).
    void NotifyListingEnded(const ListingResult& result);
    void NotifyAlbumStarted(int albumIndex, int number, int total);
    void NotifyAlbumProgress(int albumIndex, int done, int total);
    void NotifyAlbumEnded(const AlbumResult& result);
    void NotifyRunEnded(const RunResult& result);
    // The input, save path and albums of the run in progress (the window's, or StartListing's
    // and StartDownload's).
    QString RunInput() const;
    QString RunSavePath() const;
    QList<int> RunSelection();
    // Why the last photo lister gave nothing, as far as it said: a question the user declined,
    // or a message it showed (empty when it said nothing).
    QString PhotoListerNote();

    // --- thread messages ---
    int OnDownloadDone(unsigned seconds, unsigned items); // WM_DOWNLOADDONE
    int SendOpenLogin(const QString* address);            // WM_OPENLOGIN, blocks the caller

    // --- status output ---
    void SetStatus1(const QString& text);
    void SetStatus2(const QString& text);
    void SetListCaption(const QString& text);
    int MessageBox(const QString& text, const QString& caption = QStringLiteral("Corvane"),
                   unsigned style = MB_OK);

    // --- busy states ---
    void BeginListing();
    void EndListing();
    void BeginDownload();
    // The run, when there is one, says whether it was stopped and which albums were left out.
    void EndDownload(const RunResult* run = nullptr);

    // --- album grid ---
    void SetupGrid();
    void ShowAlbumRow(int index);
    // Shows an album's name anew in its row (a photo lister renamed it); nothing else changes.
    void ShowAlbumName(int index);
    void RebuildRows();
    // Fetches the covers the thumbnail view still lacks, several at once, and shows each as it
    // arrives; stops starting new ones once `abort` says so.
    void LoadCovers(const std::function<bool()>& abort);
    // While on, the calling thread places album rows of the thumbnail view without their
    // covers, which LoadCovers then fetches together (a listing, a rebuild of the rows).
    static void DeferCovers(bool on);
    QList<int> GetSelectedAlbums();

    // --- settings of the current site ---
    // Write this run's changes of the settings over what other runs sharing the config folder
    // wrote meanwhile (their changes come into this run); false when the file was not written.
    bool SaveSettings();
    DownloadParams& CurrentDownloadParams();
    NamingRecord& CurrentNaming();
    // corvane.ini beside soft.dat: host limits per site, the album.json switch.
    bool SaveExtraSettings();
    // Hands extra.caFile to the web layer (none when it cannot be used).
    void ApplyTrustedCaFile();
    HostLimits& CurrentHostLimits();
    // The limits of the current site, with this run's overrides, handed to every request.
    HostLimits EffectiveHostLimits();
    // Also hands the run's rate cap (the site's, or this run's override) to the transfers.
    void ApplyHostLimits();
    int64_t& CurrentRateLimit(); // bytes per second, 0: none (corvane.ini)
    bool WriteMetadataOn() const { return metadataOverride || extra.writeMetadata; }
    // WriteMetadataOn as a download run started: the job thread reads this, never the switch
    // that the window may flip meanwhile.
    std::atomic<bool> writeMetadataThisRun{false};

    // Waits until no listing, download or grid conversion thread runs.
    void WaitIdle();
    bool IsBusy() const;

    IMainView* view;
    const SiteTable* sites;

    std::atomic<int> siteIndex{0};
    std::atomic<int> siteVariant{-1};
    std::atomic<uint8_t> listState{0};    // 0 idle, 1 listing, 2 stop requested
    std::atomic<uint8_t> downState{0};    // 0 idle, 1 downloading, 3 stop requested
    std::atomic<uint8_t> previewMode{0};  // 0 list, 1 thumbnails
    std::atomic<uint8_t> convertState{0}; // 0 idle, 1 converting, 2 abort requested
    uint8_t thumbsPerRow = 6;
    uint8_t thumbWidth = 113;
    uint8_t thumbHeight = 120;

    QString startFolder; // ends in the separator; holds "soft.dat"
    QString thumbnailFolder; // ends in the separator; the covers of the thumbnail grid
    // What the last listing of an owner left for that owner's photo listers.
    OwnerMemo memo;

    // The first request of the last listing that failed (kind None when every one answered):
    // an empty list then says why.
    RequestFailure listFailure;
    // What the last download or retry run left undone: the pictures it could not save, those
    // it never tried (a stop), the albums it did not download in full (skipped, photo list
    // failed, stopped; for the failure report) and the albums a retry lists again (indices,
    // forgotten when a new listing starts). The window thread reads them once the run is over.
    QList<FailedPicture> lastFailures;
    QList<FailedPicture> lastNotTried;
    QList<AlbumResult> lastAlbumsLeft;
    QList<int> lastAlbumsToList;
    // Whether a retry has anything to do.
    bool HasSomethingToRetry() const {
        return !lastFailures.isEmpty() || !lastNotTried.isEmpty() || !lastAlbumsToList.isEmpty();
    }

    CAlbumList albums;
    SettingsBlock settings{};
    ExtraSettings extra;
    // The two files as this run last read or wrote them: what tells this run's changes apart.
    SettingsBlock settingsAsSaved{};
    ExtraSettings extraAsSaved;
    // The command line's choices for its run only (never written to corvane.ini).
    std::optional<int> maxPerHostOverride;
    std::optional<int> pauseMsOverride;
    std::optional<int64_t> rateLimitOverride;
    bool metadataOverride = false;
    SettingsRepair settingsRepair; // what the start-up load had to mend; the front-ends say it once
    CMyGridCtrl grid;
    DownloadJob job;

    // The contexts the adapters get: the listing's, and the photo listers' (one album at a
    // time on the download thread). Tests hand them to an adapter as the engine does.
    SiteContext& ListingContext();
    SiteContext& PhotoContext(int albumIndex);
    // A context of its own for one album's photo lister of a run, listing into `listing`
    // beside the listers of other albums.
    std::unique_ptr<SiteContext> AlbumListerContext(AlbumListing& listing);
    // The options the listers of a run read: taken from the settings when the run starts.
    ListerOptions CurrentListerOptions();

private:
    // Joins the slot's previous (finished) thread and starts proc on a new one.
    // Throws std::system_error when the thread cannot be created.
    void StartThread(std::thread& slot, void (*proc)(CCorvaneDlg*));
    static void RebuildRowsFunc(CCorvaneDlg* dlg);
    bool StartDownloadRun(const std::optional<QList<int>>& selection, const QString& savePath);

    std::mutex observerMutex_;
    QList<RunObserver*> observers_;
    mutable std::mutex runInputMutex_;
    QString runInput_;
    QString runSavePath_;
    std::optional<QList<int>> runSelection_;
    std::unique_ptr<SiteContext> listingContext_;
    std::unique_ptr<SiteContext> photoContext_;
    std::thread listThread_;
    std::thread downThread_;
    std::thread convertThread_;
    std::mutex threadMutex_;
};

// Texts of the About dialog and of the notice line 1013.
QString AboutVersionText(); // "版本号：13.05.25.01"
QString AboutSecondLine();
QString NoticeText();
QString MakerLinkText();

// Listing thread procedure (started by OnGetAlbums).
void GetListFunc(CCorvaneDlg* dlg);
// Moves the selector to the service an address names.
void DetectSiteFromInput(CCorvaneDlg* dlg);
// The service an address names, else `current` (text without http(s):// names none).
int SiteForInput(const QString& text, int current);
// What adapters call.
int AddAlbum(CCorvaneDlg* dlg, const ST_PERLISTRECORD& tpl);
