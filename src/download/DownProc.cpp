#include "download/DownProc.h"

#include "app/CorvaneDlg.h"
#include "download/ItemAccounting.h"
#include "web/URLSource2.h"

#include <QLoggingCategory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcDownProc, "corvane.download.pool", QtWarningMsg)

QString ItemFilePath(const DownloadJob& job, int index) {
    if (index < 0 || index >= job.paths.size()) return {};
    const QString& name = job.paths.at(index);
    // A name is one file inside the album folder; anything that would resolve elsewhere
    // ("../x", "/etc/x", an empty name) is refused rather than trusted.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return job.baseFolder + name;
}

void DownloadItem(CCorvaneDlg* dlg, int index) {
    const DownloadJob& job = dlg->job;
    if (index < 0 || index >= job.urls.size()) return;
    const QString target = ItemFilePath(job, index);
    if (target.isEmpty()) {
        qCDebug(lcDownProc) << "item" << index << "has no usable file name";
        NoteItemFailed(dlg, index, QStringLiteral("no usable file name"));
        return;
    }
    if (ItemAlreadyPresent(dlg, index)) return;
    ST_URLREQUEST req(job.urls.at(index), target, uint32_t(job.timeoutSeconds) * 1000u);
    req.nMinKB = job.minKB;
    req.nMaxKB = job.maxKB;
    if (!job.headers.isEmpty() && index < job.headers.size()) req.strHeaders = job.headers.at(index);
    try {
        // A stop ends the picture in hand too: a big or endless body must not hold the run.
        TransferStopScope stopScope([&job] { return job.poolStop.load() != 0; });
        CURLSource source;
        // The client writes under a temporary name and renames only a complete, accepted
        // body, so a failed item leaves nothing behind; the run's report says why it failed.
        const bool saved = source.Fetch(req, FETCH_CACHED);
        NoteItemFetched(dlg, index, saved, source.LastFailure());
    } catch (...) {
        qCDebug(lcDownProc) << "item" << index << "threw";
        NoteItemFailed(dlg, index, QStringLiteral("internal error"));
    }
}

void RunWorkerPool(CCorvaneDlg* dlg) {
    RunWorkerPool(dlg, DownloadItem);
}

void RunWorkerPool(CCorvaneDlg* dlg, const ItemWorker& worker) {
    DownloadJob& job = dlg->job;
    job.finishedCount = 0;
    const int items = job.ItemCount();
    const int slots = std::min<int>(job.threadCount, items);
    if (slots <= 0) return;

    job.poolRunning = 1;
    const auto started = std::chrono::steady_clock::now();
    dlg->view->SetProgress(0, items);

    // Each slot is one thread that takes the next item itself as soon as its picture is done:
    // the refill does not wait for the coordinator to be scheduled, which on a busy machine
    // would add to every picture's time. The coordinator only shows progress and waits.
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;          // guarded by mutex
    int liveSlots = 0;     // guarded by mutex
    bool progress = false; // guarded by mutex

    auto slotBody = [&] {
        for (;;) {
            int item;
            {
                std::lock_guard lock(mutex);
                // A stop request starts nothing new; the picture in hand was finished.
                if (job.poolStop || next >= items) {
                    --liveSlots;
                    changed.notify_all();
                    return;
                }
                item = next++;
            }
            try {
                worker(dlg, item);
            } catch (...) {
                qCDebug(lcDownProc) << "worker for item" << item << "threw";
            }
            job.finishedCount.fetch_add(1);
            {
                std::lock_guard lock(mutex);
                progress = true;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(size_t(slots));
    for (int slot = 0; slot < slots; ++slot) {
        std::lock_guard lock(mutex);
        try {
            threads.emplace_back(slotBody);
            ++liveSlots;
        } catch (const std::system_error&) {
            qCDebug(lcDownProc) << "cannot start worker slot" << slot;
        }
    }

    int lastShown = items + 1;
    auto showProgress = [&] {
        const int done = job.finishedCount;
        if (done == lastShown) return;
        dlg->SetStatus2(QString::asprintf("已下载%d/%d......", done, items));
        dlg->view->SetProgress(done, items);
        lastShown = done;
    };

    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return progress || liveSlots == 0; });
            progress = false;
            const bool ended = liveSlots == 0;
            if (ended && !job.poolStop && next < items) {
                // Not a single worker could be started: the items left count as tried, so
                // that the run ends and the next album follows.
                job.finishedCount.fetch_add(items - next);
                next = items;
            }
            lock.unlock();
            showProgress();
            lock.lock();
            if (ended) break;
        }
    }

    // Workers still running finish their picture: the job's arrays must outlive them.
    for (std::thread& thread : threads)
        thread.join();
    showProgress();

    const auto elapsed = std::chrono::steady_clock::now() - started;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    dlg->OnDownloadDone(static_cast<unsigned>(seconds), static_cast<unsigned>(items));
    job.poolRunning = 0;
}

void DownPicFunc(CCorvaneDlg* dlg) {
    RunWorkerPool(dlg);
}
