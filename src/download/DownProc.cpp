#include "download/DownProc.h"

#include "app/CorvaneDlg.h"
#include "web/URLSource2.h"

#include <QDir>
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
        return;
    }
    ST_URLREQUEST req(job.urls.at(index), target, uint32_t(job.timeoutSeconds) * 1000u);
    req.nMinKB = job.minKB;
    req.nMaxKB = job.maxKB;
    if (!job.headers.isEmpty() && index < job.headers.size()) req.strHeaders = job.headers.at(index);
    try {
        CURLSource source;
        // The client writes under a temporary name and renames only a complete, accepted
        // body, so a failed item leaves nothing behind; there is nothing to report.
        source.Fetch(req, FETCH_CACHED);
    } catch (...) {
        qCDebug(lcDownProc) << "item" << index << "threw";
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

    std::mutex mutex;
    std::condition_variable workerEnded;
    std::vector<int> endedSlots; // guarded by mutex
    std::vector<std::thread> threads(static_cast<size_t>(slots));
    int running = 0;
    int next = 0;

    auto startItem = [&](int slot) {
        const int item = next++;
        try {
            threads[size_t(slot)] = std::thread([&, slot, item] {
                try {
                    worker(dlg, item);
                } catch (...) {
                    qCDebug(lcDownProc) << "worker for item" << item << "threw";
                }
                job.finishedCount.fetch_add(1);
                {
                    std::lock_guard lock(mutex);
                    endedSlots.push_back(slot);
                }
                workerEnded.notify_one();
            });
            ++running;
            return true;
        } catch (const std::system_error&) {
            // The item counts as tried; its slot stays free for the next one.
            qCDebug(lcDownProc) << "cannot start a worker for item" << item;
            job.finishedCount.fetch_add(1);
            return false;
        }
    };
    auto fillFreeSlots = [&] {
        for (int slot = 0; slot < slots && next < items && !job.poolStop; ++slot)
            if (!threads[size_t(slot)].joinable()) startItem(slot);
    };

    fillFreeSlots();

    int lastShown = items + 1;
    auto showProgress = [&] {
        const int done = job.finishedCount;
        if (done == lastShown) return;
        dlg->SetStatus2(QString::asprintf("已下载%d/%d......", done, items));
        dlg->view->SetProgress(done, items);
        lastShown = done;
    };

    while (job.finishedCount < items) {
        if (running == 0) {
            // Only items whose workers could not be started are left: try the next ones.
            if (job.poolStop || next >= items) break;
            fillFreeSlots();
            showProgress();
            continue;
        }
        std::vector<int> ended;
        {
            std::unique_lock lock(mutex);
            workerEnded.wait(lock, [&] { return !endedSlots.empty(); });
            ended.swap(endedSlots);
        }
        for (const int slot : ended) {
            threads[size_t(slot)].join();
            --running;
        }
        if (job.poolStop) break;
        fillFreeSlots();
        showProgress();
    }

    // Workers still running finish their picture: the job's arrays must outlive them.
    for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
    showProgress();

    const auto elapsed = std::chrono::steady_clock::now() - started;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    dlg->OnDownloadDone(static_cast<unsigned>(seconds), static_cast<unsigned>(items));
    job.poolRunning = 0;
}

void DownPicFunc(CCorvaneDlg* dlg) {
    RunWorkerPool(dlg);
}
