#pragma once
// The engine under the window: one object that owns what a listing and a download work on
// (the album list, the owner's memo, the run in progress and what the last run left), starts
// their threads, and tells its front-ends what happens only through RunObserver events. What a
// service must ask or show goes to the Prompter; the asking thread waits for the answer.
//
// One run at a time: a listing, a download or a retry. Its state is one RunState, and there is
// one stop for all of it (StopToken): the album and photo listers, the listing's transfers, the
// pool's workers and the job thread all read the same token.

#include "download/DownloadJob.h"
#include "download/Prompter.h"
#include "download/RunEvents.h"
#include "download/SettingsBlock.h"
#include "listing/AlbumList.h"
#include "listing/SiteTable.h"
#include "sites/SiteContext.h"
#include "web/URLSource2.h"

#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct AlbumListing;

enum class RunState : uint8_t { Idle, Listing, Downloading };

// The one stop of a run. Requested once, it stays until the next run starts.
class StopToken {
public:
    void Request() { flag_ = 1; }
    void Reset() { flag_ = 0; }
    bool Requested() const { return flag_.load() != 0; }
    // The byte the pool's workers wait on (a stop is looked at, not signalled).
    std::atomic<uint8_t>& Flag() { return flag_; }

private:
    std::atomic<uint8_t> flag_{0};
};

// What the last download or retry left undone: the pictures it could not save, those it never
// tried (a stop), the albums it did not download in full (skipped, photo list failed, stopped),
// and the albums a retry lists again (indices; forgotten when a new listing starts).
struct RunLeftovers {
    QList<FailedPicture> failures;
    QList<FailedPicture> notTried;
    QList<AlbumResult> albumsLeft;
    QList<int> albumsToList;
    bool SomethingToRetry() const {
        return !failures.isEmpty() || !notTried.isEmpty() || !albumsToList.isEmpty();
    }
};

// What a download is asked to do.
struct DownloadRequest {
    QList<int> albums; // album indices in the order to download them
    QString savePath;
    bool writeMetadata = false; // album.json beside the pictures
    bool redownload = false;    // fetch also what the folders' records say is there
    // A dry run (the command line's --simulate and --get-urls): each album's pictures, with the
    // files they would be saved as, are handed here instead of being downloaded.
    std::function<void(const DownloadJob& album)> dryRun;
};

class Engine {
public:
    explicit Engine(Prompter* prompter, const SiteTable* sites = &SiteTable::Default());
    // Stops whatever runs and waits for it.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- what a front-end starts ---
    // Lists `input` on the service of siteIndex. False when a run is busy or its thread could
    // not start (the prompter said so). Its end comes as ListingEnded.
    bool StartListing(const QString& input);
    // Downloads the albums of the request. False when a run is busy. Its end comes as RunEnded.
    bool StartDownload(const DownloadRequest& request);
    // Fetches again what the last run left undone (Leftovers). False when there is nothing to
    // retry or a run is busy. Its end comes as RunEnded.
    bool StartRetry();
    // The one stop: ends whichever listing, download or retry runs after its step in hand.
    void RequestStop();
    // Pause of a download or retry run: the workers finish the picture in hand and take no new
    // one, the photo listers wait before their next request; Resume goes on where it stood.
    // Both tell the observers (RunPaused). False when no download runs or nothing changes. A
    // stop ends a pause with the run.
    bool Pause();
    bool Resume();
    bool Paused() const { return paused_.load(); }
    // Blocks the calling run thread while the run is paused; returns at once on a stop.
    void WaitWhilePaused();
    // Runs `task` on the engine's background slot (the grid's view switch), joined like a run.
    bool StartBackground(std::function<void()> task);
    // Waits until no run and no background task is under way.
    void WaitIdle();

    RunState State() const { return state_.load(); }
    bool Listing() const { return State() == RunState::Listing; }
    bool Downloading() const { return State() == RunState::Downloading; }

    void AddObserver(RunObserver* observer);
    void RemoveObserver(RunObserver* observer);
    // Every observer hears `call` (on the calling thread, in the order they were added).
    void Notify(const std::function<void(RunObserver&)>& call);

    // --- what the run's threads use ---
    // A message to the user through the prompter (none: nobody hears it).
    int Tell(const QString& text);
    // Ends a download or retry run that had begun: keeps what it left for a retry, and tells
    // the observers (run.counts are the report's).
    void EndDownloadRun(RunResult& run);

    // --- the whole run's count: pictures done of the pictures the run expects ---
    // A run (or a retry's part) expects `pictures`, the listed counts of its albums, and
    // `unknownAlbums` albums whose count the listing did not give. `fresh`: a new run's bar.
    void ExpectPictures(int pictures, int unknownAlbums, bool fresh);
    // An album's photo list was read whole: `listed` is the listing's count (-1 unknown),
    // `actual` what the list gave. The total grows with an album that has more, never shrinks
    // while the run goes on.
    void AlbumCounted(int listed, int actual);
    // Tells the observers the run's progress when it changed (any engine thread). `ended`:
    // the run is over, and its total is what became of its pictures, with the `notReached`
    // pictures of the albums a stop kept it from.
    void ReportRunProgress(bool ended = false, int notReached = 0);

    // --- the run's own values (engine threads) ---
    QString RunInput() const;
    QString RunSavePath() const;
    QList<int> RunSelection() const;
    // What the last run left, as it ended (the window thread reads it once the run is over).
    RunLeftovers Leftovers() const;
    void SetLeftovers(const RunLeftovers& leftovers);

    // --- settings of the current site ---
    NamingRecord& CurrentNaming();
    DownloadParams& CurrentDownloadParams();
    // The options the listers of a run read: taken from the settings when the run starts.
    ListerOptions CurrentListerOptions();

    // --- the contexts the adapters get ---
    // The listing's context, and the photo listers' (one album at a time, outside a run or in
    // tests). Tests hand them to an adapter as the engine does.
    SiteContext& ListingContext();
    SiteContext& PhotoContext(int albumIndex);
    // A context of its own for one album's photo lister of a run, listing into `listing`.
    std::unique_ptr<SiteContext> AlbumListerContext(AlbumListing& listing);

    Prompter* prompter;
    const SiteTable* sites;
    std::atomic<int> siteIndex{0};
    std::atomic<int> siteVariant{-1};
    StopToken stop;

    CAlbumList albums;
    // What the last listing of an owner left for that owner's photo listers.
    OwnerMemo memo;
    // The run in progress (pool parameters, naming, report; its stop is `stop`), and the album
    // being named on the job thread, which belongs to it.
    DownloadRun run;
    DownloadJob job;
    // The first request of the last listing that failed (kind None when every one answered).
    RequestFailure listFailure;
    // The settings block whose current site slot a run reads; the front-end edits and saves it.
    SettingsBlock settings{};
    // album.json for this run: the job thread reads this, never the front-end's switch.
    std::atomic<bool> writeMetadataThisRun{false};

private:
    bool Begin(RunState state);
    // Joins the slot's previous (finished) thread and starts body on a new one.
    bool StartThread(std::thread& slot, std::function<void()> body, const char* name);
    void RunThread(void (*proc)(Engine*));
    // Starts a run's thread (its state is taken already); when it cannot start, says so through
    // the prompter and goes back to idle.
    bool StartRun(void (*proc)(Engine*), const char* name);

    bool SetPaused(bool paused);

    std::atomic<RunState> state_{RunState::Idle};
    std::atomic<bool> paused_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseChanged_;
    std::mutex observerMutex_;
    QList<RunObserver*> observers_;
    mutable std::mutex runMutex_;
    QString runInput_;
    QString runSavePath_;
    QList<int> runSelection_;
    RunLeftovers leftovers_;
    std::mutex tallyMutex_;
    int expected_ = 0;      // pictures the run expects
    int unknownAlbums_ = 0; // albums whose count is not known yet
    int shownDone_ = -1, shownTotal_ = -1;
    bool shownFinal_ = false;
    std::unique_ptr<SiteContext> listingContext_;
    std::unique_ptr<SiteContext> photoContext_;
    std::mutex threadMutex_;
    std::thread runThread_;
    std::thread backgroundThread_;
};

// The listing thread procedure (started by StartListing).
void GetListFunc(Engine* engine);
// The service an address names, else `current` (text without http(s):// names none).
int SiteForInput(const QString& text, int current);
// What album listers call: adds the album (name cleaned and made unique) and tells the observers.
int AddAlbum(Engine* engine, const ST_PERLISTRECORD& tpl);
// "请求失败：host（reason）"
QString ListingFailureText(const RequestFailure& failure);
