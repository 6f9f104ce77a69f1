#pragma once
// The worker pool: downloads the items of the current download job with at most
// threadCount simultaneous workers, one item per worker.

#include <QString>
#include <functional>

class CCorvaneDlg;
struct DownloadJob;

// What one worker does with item index i. The pool counts the item as finished when it
// returns (or throws).
using ItemWorker = std::function<void(CCorvaneDlg* dlg, int index)>;

// Body of the coordinator thread: runs every item of dlg->job, shows the progress through
// the controller and reports the run with OnDownloadDone. Returns once every worker it
// started has ended, also after a stop request (job.poolStop).
void RunWorkerPool(CCorvaneDlg* dlg);
// The same with another worker body (the engine itself always uses DownloadItem).
void RunWorkerPool(CCorvaneDlg* dlg, const ItemWorker& worker);

// Thread procedure of the coordinator.
void DownPicFunc(CCorvaneDlg* dlg);

// Downloads item i of the job into its file with the job's size limits and timeout.
// A failed transfer leaves no file; the run's report (job.report) says why.
void DownloadItem(CCorvaneDlg* dlg, int index);

// The file of item i: baseFolder followed by paths[i]; empty when that would not lie
// inside baseFolder.
QString ItemFilePath(const DownloadJob& job, int index);
