#include "download/Engine.h"

#include "download/RetryFailed.h"
#include "sites/Adapters.h"

#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

Q_LOGGING_CATEGORY(lcEngine, "corvane.engine", QtWarningMsg)

Engine::Engine(Prompter* prompter_, const SiteTable* sites_) : prompter(prompter_), sites(sites_) {
    run.stopFlag = &stop.Flag();
    job.run = &run;
}

Engine::~Engine() {
    RequestStop();
    WaitIdle();
}

bool Engine::Begin(RunState state) {
    // Listing and downloading share the album list: one run at a time, whoever asks.
    RunState idle = RunState::Idle;
    if (!state_.compare_exchange_strong(idle, state)) return false;
    // A stop request of the previous run must not end this one, nor its pause hold it.
    stop.Reset();
    paused_ = false;
    return true;
}

bool Engine::StartThread(std::thread& slot, std::function<void()> body, const char* name) {
    std::lock_guard lock(threadMutex_);
    // The previous run of this slot has ended its work, so joining only collects it.
    if (slot.joinable()) slot.join();
    try {
        slot = std::thread(std::move(body));
    } catch (const std::system_error&) {
        qCDebug(lcEngine) << "cannot start" << name;
        return false;
    }
    return true;
}

void Engine::RunThread(void (*proc)(Engine*)) {
    proc(this);
    paused_ = false;
    // Last: every observer has heard the run's end, and the next run may start now.
    state_ = RunState::Idle;
}

bool Engine::StartRun(void (*proc)(Engine*), const char* name) {
    if (StartThread(runThread_, [this, proc] { RunThread(proc); }, name)) return true;
    state_ = RunState::Idle;
    if (prompter) prompter->Tell(QStringLiteral("Create thread:%1 failed.").arg(QLatin1String(name)));
    return false;
}

bool Engine::StartListing(const QString& input) {
    if (!Begin(RunState::Listing)) return false;
    {
        std::lock_guard lock(runMutex_);
        runInput_ = input;
    }
    siteVariant = -1;
    return StartRun(GetListFunc, "GetListFunc");
}

bool Engine::StartDownload(const DownloadRequest& request) {
    if (!Begin(RunState::Downloading)) return false;
    {
        std::lock_guard lock(runMutex_);
        runSavePath_ = request.savePath;
        runSelection_ = request.albums;
    }
    writeMetadataThisRun = request.writeMetadata;
    job.Run().forceRedownload = request.redownload;
    job.Run().dryRun = request.dryRun;
    return StartRun(DownloadJobFunc, "DownloadJobFunc");
}

bool Engine::StartRetry() {
    if (!Leftovers().SomethingToRetry()) return false;
    if (!Begin(RunState::Downloading)) return false;
    return StartRun(RetryFailedFunc, "RetryFailedFunc");
}

void Engine::RequestStop() {
    // Only a run in progress is stopped; a stop between runs is forgotten by the next one.
    if (State() == RunState::Idle) return;
    stop.Request();
    // The threads held by a pause look at the stop now, and the bar no longer says paused.
    SetPaused(false);
}

bool Engine::Pause() {
    if (!Downloading() || stop.Requested()) return false;
    return SetPaused(true);
}

bool Engine::Resume() {
    return SetPaused(false);
}

bool Engine::SetPaused(bool paused) {
    {
        std::lock_guard lock(pauseMutex_);
        if (paused_ == paused) return false;
        paused_ = paused;
    }
    pauseChanged_.notify_all();
    Notify([paused](RunObserver& o) { o.RunPaused(paused); });
    return true;
}

void Engine::WaitWhilePaused() {
    std::unique_lock lock(pauseMutex_);
    // The stop is not signalled here: looked at every 100 ms.
    while (paused_ && !stop.Requested())
        pauseChanged_.wait_for(lock, std::chrono::milliseconds(100));
}

bool Engine::StartBackground(std::function<void()> task) {
    return StartThread(backgroundThread_, std::move(task), "background task");
}

void Engine::WaitIdle() {
    for (;;) {
        std::thread pending[2];
        {
            std::lock_guard lock(threadMutex_);
            pending[0] = std::move(runThread_);
            pending[1] = std::move(backgroundThread_);
        }
        bool joined = false;
        for (std::thread& t : pending) {
            if (t.joinable()) {
                t.join();
                joined = true;
            }
        }
        // A task that ended may have started another one (a download after a view switch):
        // look again until every slot is empty.
        if (!joined) return;
    }
}

void Engine::AddObserver(RunObserver* observer) {
    std::lock_guard lock(observerMutex_);
    if (!observers_.contains(observer)) observers_.append(observer);
}

void Engine::RemoveObserver(RunObserver* observer) {
    std::lock_guard lock(observerMutex_);
    observers_.removeAll(observer);
}

void Engine::Notify(const std::function<void(RunObserver&)>& call) {
    QList<RunObserver*> copy;
    {
        std::lock_guard lock(observerMutex_);
        copy = observers_;
    }
    for (RunObserver* o : copy)
        call(*o);
}

int Engine::Tell(const QString& text) {
    return prompter ? prompter->Tell(text) : IDOK;
}

void Engine::EndDownloadRun(RunResult& run) {
    run.begun = true;
    run.counts = job.Report().Counts();
    // One count for every front-end: the albums a stop kept the run from, with their pictures
    // as far as anybody counted them, beside the pictures of the albums it reached.
    RunLeftovers left;
    left.failures = run.counts.failures;
    left.notTried = run.counts.notTriedPictures;
    for (const AlbumResult& album : run.albums) {
        if (!album.LeftOut()) continue;
        left.albumsLeft.append(album);
        if (album.reached) continue;
        ++run.counts.albumsNotReached;
        if (album.countKnown)
            run.counts.picturesNotReached += album.pictures;
        else
            ++run.counts.unknownCounts;
    }
    left.albumsToList = run.albumsToListAgain;
    SetLeftovers(left);
    ReportRunProgress(true, run.counts.picturesNotReached);
    Notify([&run](RunObserver& o) { o.RunEnded(run); });
}

void Engine::ExpectPictures(int pictures, int unknownAlbums, bool fresh) {
    {
        std::lock_guard lock(tallyMutex_);
        if (fresh) {
            expected_ = 0;
            unknownAlbums_ = 0;
            shownDone_ = shownTotal_ = -1;
            shownFinal_ = false;
        }
        expected_ += std::max(0, pictures);
        unknownAlbums_ += std::max(0, unknownAlbums);
    }
    ReportRunProgress();
}

void Engine::AlbumCounted(int listed, int actual) {
    {
        std::lock_guard lock(tallyMutex_);
        if (listed < 0) {
            if (unknownAlbums_ > 0) --unknownAlbums_;
            expected_ += actual;
        } else if (actual > listed) {
            expected_ += actual - listed;
        }
    }
    ReportRunProgress();
}

void Engine::ReportRunProgress(bool ended, int notReached) {
    const RunCounts c = job.Report().Tally();
    const int done = c.saved + c.present + c.skipped;
    int total;
    bool totalFinal;
    {
        std::lock_guard lock(tallyMutex_);
        if (ended) {
            // What became of every picture the run had: a run with failures does not end full.
            total = done + c.failed + c.notTried + notReached;
            totalFinal = true;
        } else {
            total = std::max(expected_, done + c.failed);
            totalFinal = unknownAlbums_ == 0;
        }
        if (done == shownDone_ && total == shownTotal_ && totalFinal == shownFinal_) return;
        shownDone_ = done;
        shownTotal_ = total;
        shownFinal_ = totalFinal;
    }
    const qint64 bytes = c.savedBytes;
    Notify([=](RunObserver& o) {
        o.RunBytesSaved(bytes);
        o.RunProgress(done, total, totalFinal);
    });
}

QString Engine::RunInput() const {
    std::lock_guard lock(runMutex_);
    return runInput_;
}

QString Engine::RunSavePath() const {
    std::lock_guard lock(runMutex_);
    return runSavePath_;
}

QList<int> Engine::RunSelection() const {
    QList<int> chosen;
    {
        std::lock_guard lock(runMutex_);
        chosen = runSelection_;
    }
    // Albums that exist, each once, in the order given.
    QList<int> albumsToRun;
    const int count = albums.Count();
    for (const int index : chosen)
        if (index >= 0 && index < count && !albumsToRun.contains(index)) albumsToRun.append(index);
    return albumsToRun;
}

RunLeftovers Engine::Leftovers() const {
    std::lock_guard lock(runMutex_);
    return leftovers_;
}

void Engine::SetLeftovers(const RunLeftovers& leftovers) {
    std::lock_guard lock(runMutex_);
    leftovers_ = leftovers;
}

NamingRecord& Engine::CurrentNaming() {
    return settings.naming[SettingsSlot(siteIndex)];
}

DownloadParams& Engine::CurrentDownloadParams() {
    return settings.down[SettingsSlot(siteIndex)];
}

ListerOptions Engine::CurrentListerOptions() {
    const NamingRecord& naming = CurrentNaming();
    ListerOptions options;
    options.namesFromDescriptions = naming.fileMode == FILE_MODE_DESCRIPTION;
    // Each service reads its own switches from its slot's flags word.
    static_assert(FLAG_TAOBAO_MAIN == kTaobaoMainOnlyFlag);
    options.siteFlags = naming.flags;
    return options;
}

int AddAlbum(Engine* engine, const ST_PERLISTRECORD& tpl) {
    int count = 0;
    try {
        ST_PERLISTRECORD album = tpl;
        // The page it was listed from names its cover and photo list: those are judged by it.
        album.strNamedBy = CURLSource::LastPageOnThread();
        count = engine->albums.Add(album);
    } catch (const std::bad_alloc&) {
        if (engine->prompter) engine->prompter->Tell(QStringLiteral("内存分配失败"));
        return engine->albums.Count();
    }
    engine->Notify([count](RunObserver& o) { o.AlbumListed(count - 1); });
    return count;
}

QString ListingFailureText(const RequestFailure& failure) {
    if (failure.host.isEmpty()) return QStringLiteral("请求失败：%1").arg(failure.reason);
    return QStringLiteral("请求失败：%1（%2）").arg(failure.host, failure.reason);
}
