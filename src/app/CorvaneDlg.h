#pragma once
// The main window's presenter: every handler of the window, and the wording of what the
// engine below it reports (status lines, captions, enabled states, message boxes). It holds
// no run state and starts no thread: the Engine owns the album list, the run and its threads.
// It talks to its window only through IMainView.

#include "app/ControlIds.h"
#include "app/ExtraSettings.h"
#include "app/MyGridCtrl.h"
#include "app/RunEvents.h"
#include "app/Settings.h"
#include "app/View.h"
#include "download/Engine.h"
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
#include <optional>

class CCorvaneDlg : public Prompter, public RunObserver {
public:
    explicit CCorvaneDlg(IMainView* view, const SiteTable* sites = &SiteTable::Default());
    // Requests every running thread to stop and waits for them.
    ~CCorvaneDlg() override;
    CCorvaneDlg(const CCorvaneDlg&) = delete;
    CCorvaneDlg& operator=(const CCorvaneDlg&) = delete;

    // --- start-up ---
    // workingDir: the start folder and default save path (the process's working directory);
    // configFolder holds soft.dat (empty: the working directory).
    void OnInitDialog(const QString& workingDir, const QString& configFolder = QString());
    // The first timer tick: fills the selector, selects NetEase, runs detection once.
    void OnFirstTimerTick();

    // --- handlers ---
    void OnGetAlbums();
    void OnDownload();
    // 暂停 / 继续: pauses the download that runs, or lets it go on.
    void OnPause();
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
    // What the last run left undone (its failure report and what a retry takes up).
    RunLeftovers LastRun() const { return engine_.Leftovers(); }
    bool HasSomethingToRetry() const { return LastRun().SomethingToRetry(); }
    bool Listing() const { return engine_.Listing(); }
    bool Downloading() const { return engine_.Downloading(); }
    // The engine this window presents (the command line and the tests drive it directly).
    Engine& GetEngine() { return engine_; }

    // --- the engine's questions (Prompter), answered by the view ---
    int Ask(const QString& text, const QString& caption, unsigned style) override;
    int AskAboutAlbum(const QString& album, const QString& text, const QString& caption, unsigned style) override;
    int OpenLogin(const QString& address) override;

    // --- the engine's events, worded (RunPresenter.cpp) ---
    void ListingCleared() override;
    void ListingStarted() override;
    void AlbumListed(int albumIndex) override;
    void AlbumRenamed(int albumIndex) override;
    void ListingEnded(const ListingResult& result) override;
    void RunStarted() override;
    void AlbumShown(int albumIndex, int number, int total) override;
    void RetryAlbumStarted(int number, int total) override;
    void PhotoListProgress(int albumIndex, int photos) override;
    void PicturesStarted(int albumIndex, int number, int total, int pictures, bool announce) override;
    void PictureProgress(int albumIndex, int done, int total) override;
    void AlbumPicturesDone(unsigned seconds, unsigned items) override;
    void RunProgress(int done, int total, bool totalFinal) override;
    void RunPaused(bool paused) override;
    void RunBytesSaved(qint64 bytes) override;
    void RunEnded(const RunResult& result) override;

    // --- thread messages ---
    int OnDownloadDone(unsigned seconds, unsigned items); // WM_DOWNLOADDONE
    int SendOpenLogin(const QString* address);            // WM_OPENLOGIN, blocks the caller

    // --- status output ---
    void SetStatus1(const QString& text);
    void SetStatus2(const QString& text);
    void SetListCaption(const QString& text);
    int MessageBox(const QString& text, const QString& caption = QStringLiteral("Corvane"),
                   unsigned style = MB_OK);

    // --- busy states: the controls and texts of a run starting and ending ---
    void BeginListing();
    void EndListing(const ListingResult& result);
    void BeginDownload();
    // The run says whether it was stopped, its counts and which albums were left out.
    void EndDownload(const RunResult& run);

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

    // Waits until no listing, download or grid conversion thread runs.
    void WaitIdle();
    bool IsBusy() const;

    IMainView* view;

private:
    // Before the aliases below, which refer to it.
    Engine engine_;

public:
    // The engine's, by their old names: its site table, the selector's site and sub-kind, the
    // album list the grid shows, and the settings block the dialogs edit.
    const SiteTable*& sites;
    std::atomic<int>& siteIndex;
    std::atomic<int>& siteVariant;
    CAlbumList& albums;
    SettingsBlock& settings;
    std::atomic<uint8_t> previewMode{0};  // 0 list, 1 thumbnails
    std::atomic<uint8_t> convertState{0}; // 0 idle, 1 converting, 2 abort requested
    uint8_t thumbsPerRow = 6;
    uint8_t thumbWidth = 113;
    uint8_t thumbHeight = 120;

    QString startFolder; // ends in the separator; holds "soft.dat"
    QString thumbnailFolder; // ends in the separator; the covers of the thumbnail grid

    ExtraSettings extra;
    // The two files as this run last read or wrote them: what tells this run's changes apart.
    SettingsBlock settingsAsSaved{};
    ExtraSettings extraAsSaved;
    // The command line's choices for its run only (never written to corvane.ini).
    std::optional<int> maxPerHostOverride;
    std::optional<int> pauseMsOverride;
    std::optional<int64_t> rateLimitOverride;
    bool metadataOverride = false;
    bool redownloadOverride = false; // fetch also what the folders' records say is there
    // The command line's dry run for its downloads (none: pictures are downloaded).
    std::function<void(const DownloadJob& album)> dryRun;
    SettingsRepair settingsRepair; // what the start-up load had to mend; the front-ends say it once
    CMyGridCtrl grid;

private:
    static void RebuildRowsFunc(CCorvaneDlg* dlg);
    bool StartDownloadRun(const QList<int>& selection, const QString& savePath);
};

// Texts of the About dialog and of the notice line 1013.
QString AboutVersionText(); // "版本号：13.05.25.01"
QString AboutSecondLine();
QString NoticeText();
QString MakerLinkText();

// Moves the selector to the service an address names.
void DetectSiteFromInput(CCorvaneDlg* dlg);
