#include "download/DownProc.h"

#include "download/Engine.h"
#include "download/ItemAccounting.h"
#include "web/RateLimit.h"
#include "web/TransferLoop.h"
#include "web/TransferStop.h"
#include "web/URLSource2.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <system_error>

Q_LOGGING_CATEGORY(lcDownProc, "corvane.download.pool", QtWarningMsg)

QString ItemFilePath(const DownloadJob& job, int index) {
    if (index < 0 || index >= job.items.size()) return {};
    const QString& name = job.items.at(index).path;
    // A name is one file inside the album folder; anything that would resolve elsewhere
    // ("../x", "/etc/x", an empty name) is refused rather than trusted.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return job.baseFolder + name;
}

std::shared_ptr<ItemFetch> PrepareItemFetch(DownloadJob& job, int index) {
    if (index < 0 || index >= job.items.size()) return nullptr;
    const QString target = ItemFilePath(job, index);
    if (target.isEmpty()) {
        qCDebug(lcDownProc) << "item" << index << "has no usable file name";
        NoteItemFailed(job, index, QStringLiteral("no usable file name"));
        return nullptr;
    }
    if (ItemAlreadyPresent(job, index)) return nullptr;
    const AlbumItem& item = job.items.at(index);
    auto fetch = std::make_shared<ItemFetch>(item.url, target, uint32_t(job.Run().timeoutSeconds) * 1000u);
    ST_URLREQUEST& req = fetch->request;
    req.nMinKB = job.Run().minKB;
    req.nMaxKB = job.Run().maxKB;
    req.strHeaders = item.headers;
    req.strNamedBy = job.namedBy;
    // The client writes under a temporary name and renames only a complete, accepted body, so
    // a failed item leaves nothing behind; the run's report says why it failed. The record
    // hears of the picture just before its rename.
    fetch->since = QDateTime::currentMSecsSinceEpoch();
    ItemFetch* f = fetch.get();
    req.beforeRename = [&job, index, f] { f->recorded = NoteItemArriving(job, index, f->since); };
    return fetch;
}

void EndItemFetch(DownloadJob& job, int index, const ItemFetch& fetch, const WebResponse& answer) {
    NoteItemFetched(job, index, answer, fetch.recorded);
}

void DownloadItem(Engine*, DownloadJob& job, int index) {
    const std::shared_ptr<ItemFetch> fetch = PrepareItemFetch(job, index);
    if (!fetch) return;
    try {
        // A stop ends the picture in hand too: a big or endless body must not hold the run.
        std::atomic<uint8_t>& stop = job.Stop();
        TransferStopScope stopScope([&stop] { return stop.load() != 0; });
        CURLSource source;
        const WebResponse answer = source.Fetch(fetch->request, FETCH_CACHED);
        EndItemFetch(job, index, *fetch, answer);
    } catch (...) {
        qCDebug(lcDownProc) << "item" << index << "threw";
        NoteItemFailed(job, index, QStringLiteral("internal error"));
    }
}

// ---------------------------------------------------------------------------------------------

PicturePool::PicturePool(Engine* engine, int threadCount, std::atomic<uint8_t>& stop,
                         AlbumItemWorker worker, AlbumDone albumDone)
    : m_engine(engine), m_threadCount(std::max(1, threadCount)), m_stop(stop),
      m_worker(worker ? worker : AlbumItemWorker(DownloadItem)),
      m_albumDone(std::move(albumDone)), m_loopMode(!worker && RateLimit::BytesPerSecond() <= 0) {
    m_loopCount = (m_threadCount + kTransfersPerLoop - 1) / kTransfersPerLoop;
    try {
        m_coordinator = std::thread([this] { Coordinate(); });
    } catch (const std::system_error&) {
        // Albums are then closed as they come, untried.
        qCDebug(lcDownProc) << "cannot start the pool's coordinator";
    }
}

PicturePool::~PicturePool() {
    Finish();
}

void PicturePool::BeginListing(int albumIndex, int number, int total, std::function<void()> showTexts) {
    std::lock_guard status(m_statusMutex);
    bool idle;
    {
        std::lock_guard lock(m_mutex);
        idle = m_entries.empty();
    }
    m_listing = number;
    m_listingIndex = albumIndex;
    m_listingTotal = total;
    m_listingShown = false;
    m_showListing = std::move(showTexts);
    m_engine->run.listingShown = false;
    if (idle) ShowListing();
}

void PicturePool::ShowListing() {
    m_listingShown = true;
    const int index = m_listingIndex, number = m_listing, total = m_listingTotal;
    m_engine->Notify([=](RunObserver& o) { o.AlbumShown(index, number, total); });
    if (m_showListing)
        m_showListing();
    else
        m_engine->run.listingShown = true;
}

bool PicturePool::AcquireListerSlot(const std::function<bool()>& stopRequested) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stop || (stopRequested && stopRequested())) return false;
        const int busy = Busy();
        const bool room = m_listers < m_threadCount && busy + m_listers < m_threadCount + kExtraListers &&
                          Untaken() < 2 * m_threadCount;
        if (m_listers == 0 || room) {
            ++m_listers;
            return true;
        }
        // The stop flags are not signalled: looked at every 100 ms.
        m_changed.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void PicturePool::ReleaseListerSlot() {
    {
        std::lock_guard lock(m_mutex);
        --m_listers;
        WakeLoop();
    }
    m_changed.notify_all();
}

void PicturePool::WakeLoop() {
    for (TransferLoop* loop : m_loops)
        loop->Wake();
}

int PicturePool::Busy() const {
    return m_loopMode ? m_loopActive : m_liveWorkers - m_idleWorkers;
}

int PicturePool::Untaken() const {
    int untaken = 0;
    for (const auto& e : m_entries)
        untaken += e->count - e->taken;
    return untaken;
}

bool PicturePool::RoomForPicture() const {
    // Called by an idle worker (or the loop before it takes one more): the busy ones are the others.
    const int busy = Busy();
    return m_listers <= 1 || busy + m_listers < m_threadCount + kExtraListers;
}

void PicturePool::Add(std::shared_ptr<DownloadJob> album, int number, int total) {
    auto entry = std::make_unique<Entry>();
    entry->job = std::move(album);
    entry->number = number;
    entry->total = total;
    entry->count = entry->job->ItemCount();
    entry->job->finishedCount = 0;
    entry->job->poolRunning = 1;

    // The whole hand-over under the status lock: the coordinator closes an album under it too,
    // so an album never starts its texts before the one before it has ended its own.
    std::lock_guard status(m_statusMutex);
    bool front;
    {
        std::lock_guard lock(m_mutex);
        front = m_entries.empty();
    }
    // The album's listing is over: the next one starts silent until BeginListing says otherwise.
    const bool listingWasShown = m_listing == number && m_listingShown;
    if (m_listing == number) {
        m_listing = 0;
        m_listingShown = false;
        m_showListing = nullptr;
    }
    if (front) {
        entry->announced = listingWasShown || number == 0;
        Announce(*entry);
        m_shownDone = -1;
    }
    if (!m_coordinator.joinable()) {
        // Without a coordinator nothing would ever close the album: it ends untried.
        Close(std::move(entry));
        return;
    }
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
    StartWorkers();
    WakeLoop();
    m_dirty = true;
    m_changed.notify_all();
    m_coordinatorWake.notify_one();
}

void PicturePool::Finish() {
    {
        std::lock_guard lock(m_mutex);
        if (m_finished) return;
        m_finishing = true;
        WakeLoop();
    }
    m_changed.notify_all();
    m_coordinatorWake.notify_one();
    if (m_coordinator.joinable()) m_coordinator.join();
    for (std::thread& worker : m_workers)
        worker.join();
    std::lock_guard lock(m_mutex);
    m_workers.clear();
    m_finished = true;
}

void PicturePool::StartWorkers() {
    const int untaken = Untaken();
    // A worker per waiting picture, up to the thread count; idle ones take the next picture.
    // On loops, a thread per loop.
    const int threads = m_loopMode ? m_loopCount : m_threadCount;
    while (m_liveWorkers < threads && untaken > m_idleWorkers) {
        try {
            if (m_loopMode)
                m_workers.emplace_back([this] { LoopBody(); });
            else
                m_workers.emplace_back([this] { WorkerBody(); });
            ++m_liveWorkers;
            ++m_idleWorkers; // it counts as idle until it takes its first picture
        } catch (const std::system_error&) {
            qCDebug(lcDownProc) << "cannot start worker" << m_liveWorkers;
            break;
        }
    }
    if (m_liveWorkers == 0) {
        // Not a single worker could be started: the pictures count as tried (they stay
        // pending in the accounting), so that the albums close and the run ends.
        for (auto& e : m_entries) {
            e->finished += e->count - e->taken;
            e->job->finishedCount = e->finished;
            e->taken = e->count;
        }
    }
}

PicturePool::Entry* PicturePool::NextWithWork() {
    for (auto& e : m_entries)
        if (e->taken < e->count) return e.get();
    return nullptr;
}

void PicturePool::WorkerBody() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        Entry* entry = nullptr;
        // A stop request starts nothing new; the picture in hand was finished. The stop flag
        // is not signalled, so idle workers look at it now and then.
        // A picture waits while photo listers use the room beyond one lister.
        // A paused run takes no picture either, and its workers stay for the resume.
        while (!m_stop && !(entry = !m_engine->Paused() && RoomForPicture() ? NextWithWork() : nullptr) &&
               !(m_finishing && !NextWithWork()))
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
        if (m_stop || !entry) break;
        const int item = entry->taken++;
        if (item == 0) entry->started = std::chrono::steady_clock::now();
        --m_idleWorkers;
        lock.unlock();
        try {
            m_worker(m_engine, *entry->job, item);
        } catch (...) {
            qCDebug(lcDownProc) << "worker for item" << item << "threw";
        }
        lock.lock();
        ++m_idleWorkers;
        ItemFinished(*entry);
    }
    --m_liveWorkers;
    --m_idleWorkers;
    m_dirty = true;
    m_changed.notify_all();
    m_coordinatorWake.notify_one();
}

void PicturePool::ItemFinished(Entry& entry) {
    ++entry.finished;
    entry.job->finishedCount = entry.finished;
    m_dirty = true;
    m_changed.notify_all(); // costs nothing while nobody waits for room
    // The coordinator shows the progress when woken, else on its own every 100 ms. Waking it for
    // every picture costs two context switches and a status text each; an album's end and a
    // stop still wake it at once.
    const auto now = std::chrono::steady_clock::now();
    if (entry.finished == entry.count || m_stop || now - m_lastWake >= kProgressEvery) {
        m_lastWake = now;
        m_coordinatorWake.notify_one();
    }
}

void PicturePool::LoopBody() {
    // The run's stop holds every transfer of the loop, as it holds a worker's.
    TransferStopScope stopScope([this] { return m_stop.load() != 0; });
    TransferLoop loop;
    int mine = 0; // this loop's pictures under way
    const int share = (m_threadCount + m_loopCount - 1) / m_loopCount;
    std::unique_lock lock(m_mutex);
    m_loops.push_back(&loop);
    --m_idleWorkers; // the loop counts its pictures itself
    for (;;) {
        // As many pictures under way as the thread count allows, under the same rules as a
        // worker's: no new one after a stop, while paused, or while listers use the room.
        while (!m_stop && mine < share && m_loopActive < m_threadCount && !m_engine->Paused() &&
               RoomForPicture()) {
            Entry* entry = NextWithWork();
            if (!entry) break;
            const int item = entry->taken++;
            if (item == 0) entry->started = std::chrono::steady_clock::now();
            ++m_loopActive;
            ++mine;
            lock.unlock();
            StartItem(loop, *entry, item, mine);
            lock.lock();
        }
        if (mine == 0) {
            if (m_stop || (m_finishing && !NextWithWork())) break;
            // The stop flag is not signalled: looked at every 100 ms, as the workers do.
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        lock.unlock();
        loop.Run(std::chrono::milliseconds(100));
        lock.lock();
    }
    m_loops.erase(std::find(m_loops.begin(), m_loops.end(), &loop));
    --m_liveWorkers;
    m_dirty = true;
    m_changed.notify_all();
    m_coordinatorWake.notify_one();
}

void PicturePool::StartItem(TransferLoop& loop, Entry& entry, int item, int& mine) {
    DownloadJob& job = *entry.job;
    auto finished = [this, &entry, &mine] {
        std::lock_guard lock(m_mutex);
        --m_loopActive;
        --mine;
        ItemFinished(entry);
    };
    try {
        std::shared_ptr<ItemFetch> fetch = PrepareItemFetch(job, item);
        if (!fetch) {
            finished();
            return;
        }
        const ST_URLREQUEST& request = fetch->request;
        loop.Start(request, FETCH_CACHED, [&job, item, fetch = std::move(fetch), finished](WebResponse& answer) {
            try {
                EndItemFetch(job, item, *fetch, answer);
            } catch (...) {
                qCDebug(lcDownProc) << "item" << item << "threw";
                NoteItemFailed(job, item, QStringLiteral("internal error"));
            }
            finished();
        });
    } catch (...) {
        qCDebug(lcDownProc) << "item" << item << "threw";
        NoteItemFailed(job, item, QStringLiteral("internal error"));
        finished();
    }
}

void PicturePool::Announce(Entry& entry) {
    const bool announce = !entry.announced;
    entry.announced = true;
    const int index = entry.job->albumIndex, number = entry.number, total = entry.total, count = entry.count;
    m_engine->Notify([=](RunObserver& o) { o.PicturesStarted(index, number, total, count, announce); });
}

void PicturePool::ShowProgress(Entry& entry) {
    int done;
    {
        std::lock_guard lock(m_mutex);
        done = entry.finished;
    }
    // The run's count first, so that whoever watches the album's bar sees both agree.
    m_engine->ReportRunProgress();
    if (done != m_shownDone && done > 0) {
        const int index = entry.job->albumIndex, count = entry.count;
        m_engine->Notify([=](RunObserver& o) {
            o.PictureProgress(index, done, count);
            o.AlbumProgress(index, done, count);
        });
        m_shownDone = done;
    }
}

void PicturePool::Close(std::unique_ptr<Entry> entry) {
    const bool started = entry->taken > 0;
    if (started) {
        ShowProgress(*entry);
        const auto elapsed = std::chrono::steady_clock::now() - entry->started;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
        const unsigned items = static_cast<unsigned>(entry->count);
        m_engine->Notify([=](RunObserver& o) { o.AlbumPicturesDone(static_cast<unsigned>(seconds), items); });
    }
    entry->job->poolRunning = 0;
    if (m_albumDone) {
        try {
            m_albumDone(*entry->job, started);
        } catch (...) {
            qCDebug(lcDownProc) << "closing an album threw";
        }
    }
    entry.reset();

    // The status lines pass to the next album: one already handed over, or the one being listed.
    Entry* next = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_entries.empty()) next = m_entries.front().get();
    }
    m_shownDone = -1;
    if (m_stop) return; // a stopped run shows no further album
    if (next) {
        Announce(*next);
        ShowProgress(*next);
    } else if (m_listing != 0 && !m_listingShown) {
        ShowListing();
    }
}

void PicturePool::Coordinate() {
    auto closable = [this] {
        if (m_entries.empty()) return false;
        const Entry& front = *m_entries.front();
        return front.finished == front.count || (m_stop && front.taken == front.finished);
    };
    for (;;) {
        bool closing = false;
        Entry* front = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_coordinatorWake.wait_for(lock, std::chrono::milliseconds(100),
                               [&] { return m_dirty || closable() || (m_finishing && m_entries.empty()); });
            m_dirty = false;
            if (closable())
                closing = true;
            else if (m_finishing && m_entries.empty())
                break;
            else if (!m_entries.empty())
                front = m_entries.front().get();
        }
        std::lock_guard status(m_statusMutex);
        if (closing) {
            // Taken under the status lock, as Add looks whether an album is still open under it.
            std::unique_ptr<Entry> entry;
            {
                std::lock_guard lock(m_mutex);
                entry = std::move(m_entries.front());
                m_entries.pop_front();
            }
            Close(std::move(entry));
        } else if (front) {
            // Only this thread removes entries: the front stays valid while its progress is shown.
            ShowProgress(*front);
        }
    }
}

// ---------------------------------------------------------------------------------------------

void RunWorkerPool(Engine* engine) {
    RunWorkerPool(engine, [](Engine* e, int index) { DownloadItem(e, e->job, index); });
}

void RunWorkerPool(Engine* engine, const ItemWorker& worker) {
    DownloadJob& job = engine->job;
    job.finishedCount = 0;
    if (job.ItemCount() == 0) return;
    // The engine's job is not the pool's to keep: a shared pointer that deletes nothing.
    std::shared_ptr<DownloadJob> album(&job, [](DownloadJob*) {});
    PicturePool pool(engine, job.Run().threadCount, job.Stop(),
                     [&worker](Engine* e, DownloadJob&, int index) { worker(e, index); });
    pool.Add(album);
    pool.Finish();
}

void DownPicFunc(Engine* engine) {
    RunWorkerPool(engine);
}
