#pragma once
// The worker pool: downloads the items of a run's albums with at most threadCount
// simultaneous workers, one item per worker (the pool's own pictures: that many transfers at
// once on transfer loops).

#include "web/UrlRequest.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Engine;
class TransferLoop;
struct DownloadJob;
struct WebResponse;

// What one worker does with item i of an album. The pool counts the item as finished when it
// returns (or throws).
using AlbumItemWorker = std::function<void(Engine* engine, DownloadJob& album, int index)>;
// The same for the engine's own job.
using ItemWorker = std::function<void(Engine* engine, int index)>;

// One pool of workers for a whole run. An album joins as soon as its photo list is complete
// and its pictures are fetched behind those of the albums before it, so the workers never wait
// at an album boundary while the next photo list is read. Albums are closed one at a time, in
// the order they joined, once their last picture is done: the pool reports the album's last
// PictureProgress and AlbumPicturesDone, then calls `albumDone`. The events that take the
// status lines follow the oldest album not yet closed.
// A stop (the stop flag turning non-zero) starts no new picture; the pictures under way end as
// the client's stop rule says, and every album is still closed (`started` false for the ones
// no worker had begun).
class PicturePool {
public:
    using AlbumDone = std::function<void(DownloadJob& album, bool started)>;

    // `worker` null: the pool's own, DownloadItem, on transfer loops (see m_loopMode).
    PicturePool(Engine* engine, int threadCount, std::atomic<uint8_t>& stop,
                AlbumItemWorker worker = nullptr, AlbumDone albumDone = nullptr);
    // Finish().
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // The photo list of album `number` of `total` (AlbumShown) is the next to join. When no
    // earlier album is still open, it is shown as it is read (`showTexts` is called); otherwise
    // the status lines stay with the albums downloading and the listing is silent until its
    // turn. Without `showTexts`, the engine tells its progress (run.listingShown).
    void BeginListing(int albumIndex, int number, int total, std::function<void()> showTexts = nullptr);

    // Photo listers and pictures share the run's connections: a lister may start while the
    // pool's pictures leave room (the workers busy and the listers together stay within the
    // thread count plus kExtraListers) and the pictures waiting are few; one lister may always
    // run. Blocks until then; false when the pool or `stopRequested` says stop.
    bool AcquireListerSlot(const std::function<bool()>& stopRequested);
    void ReleaseListerSlot();
    static constexpr int kExtraListers = 3;
    // Hands over an album whose photo list is complete. `number` 0: the caller shows the
    // album's texts itself and the pool only its progress. An album without items is closed
    // at once.
    void Add(std::shared_ptr<DownloadJob> album, int number = 0, int total = 0);
    // No more albums: waits until every album is closed and every worker has ended.
    void Finish();

    // False when the pool's own thread could not be started: albums are then closed untried.
    bool Running() const { return m_coordinator.joinable(); }

private:
    struct Entry {
        std::shared_ptr<DownloadJob> job;
        int number = 0;
        int total = 0;
        int count = 0;
        int taken = 0;
        int finished = 0;
        bool announced = false; // its 正在下载 line is shown already
        std::chrono::steady_clock::time_point started;
    };

    void WorkerBody();
    // A loop's thread: its share of the pictures' transfers at once (see TransferLoop).
    void LoopBody();
    void StartItem(TransferLoop& loop, Entry& entry, int item, int& mine);
    void ItemFinished(Entry& entry);           // caller holds m_mutex
    void WakeLoop();                           // caller holds m_mutex
    int Busy() const;                          // caller holds m_mutex
    bool RoomForPicture() const;               // caller holds m_mutex
    int Untaken() const;                       // caller holds m_mutex
    void ShowListing();                        // caller holds m_statusMutex
    void Coordinate();
    void StartWorkers();                      // caller holds m_mutex
    Entry* NextWithWork();                    // caller holds m_mutex
    void Announce(Entry& entry);              // caller holds m_statusMutex
    void ShowProgress(Entry& entry);          // caller holds m_statusMutex
    void Close(std::unique_ptr<Entry> entry); // caller holds m_statusMutex

    Engine* m_engine;
    const int m_threadCount;
    std::atomic<uint8_t>& m_stop;
    AlbumItemWorker m_worker;
    AlbumDone m_albumDone;

    // Order: m_statusMutex before m_mutex. The status lines are written under m_statusMutex
    // only, so that their texts come in the order the albums' steps happen.
    std::mutex m_statusMutex;
    int m_listing = 0;      // album being listed, 0 when none
    int m_listingIndex = -1; // its index in the album list
    int m_listingTotal = 0;
    bool m_listingShown = false;        // its texts are on the status lines
    std::function<void()> m_showListing; // shows them
    int m_shownDone = -1;   // progress last shown of the front album

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;         // room for a picture or a lister
    std::condition_variable m_coordinatorWake; // something for the coordinator to show or close
    std::chrono::steady_clock::time_point m_lastWake;
    // The progress shown while pictures arrive follows them at most this late.
    static constexpr std::chrono::milliseconds kProgressEvery{50};
    std::list<std::unique_ptr<Entry>> m_entries; // open albums, oldest first
    std::vector<std::thread> m_workers;
    // The pool's own worker (DownloadItem) runs its pictures on transfer loops (TransferLoop),
    // up to kTransfersPerLoop each and the thread count in all: a thread per transfer sleeps and
    // wakes for every picture, which costs more than the picture's own work, while one loop for
    // all would do every picture's work on one core, one after another. Other workers, and a
    // run under a bandwidth cap (whose waits hold the thread that receives), get a thread per
    // picture.
    static constexpr int kTransfersPerLoop = 5;
    bool m_loopMode = false;
    int m_loopCount = 1;                // loops (threads), each with its share of the pictures
    int m_loopActive = 0;               // pictures the loops have under way
    std::vector<TransferLoop*> m_loops; // while their threads run
    int m_liveWorkers = 0;
    int m_idleWorkers = 0;
    int m_listers = 0; // photo listers holding a slot
    bool m_finishing = false;
    bool m_dirty = false;
    bool m_finished = false;
    std::thread m_coordinator;
};

// Runs every item of engine->job as one album on a pool of its own, reporting its progress as
// events. Returns once every worker it started has ended, also after a stop.
void RunWorkerPool(Engine* engine);
// The same with another worker body (the engine itself always uses DownloadItem).
void RunWorkerPool(Engine* engine, const ItemWorker& worker);

// Thread procedure of a coordinator for engine->job alone.
void DownPicFunc(Engine* engine);

// Downloads item i of the album into its file with the job's size limits and timeout.
// A failed transfer leaves no file; the run's report says why.
void DownloadItem(Engine* engine, DownloadJob& album, int index);

// The same in two halves, for a pool that runs many transfers on one thread: the request of
// item i (null when there is nothing to fetch: the picture is there already, or it has no
// usable name; noted either way), and what its answer makes of the item.
struct ItemFetch {
    ItemFetch(const QString& url, const QString& target, uint32_t timeoutMs) : request(url, target, timeoutMs) {}
    ST_URLREQUEST request;
    qint64 since = 0;       // when its transfer began (ms since 1970)
    bool recorded = false;  // the record has its saved line already
};
std::shared_ptr<ItemFetch> PrepareItemFetch(DownloadJob& album, int index);
void EndItemFetch(DownloadJob& album, int index, const ItemFetch& fetch, const WebResponse& answer);

// The file of item i: baseFolder followed by its path; empty when that would not lie
// inside baseFolder.
QString ItemFilePath(const DownloadJob& job, int index);
