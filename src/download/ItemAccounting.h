#pragma once
// Accounting of the pictures of one album: each worker notes what became of its item, the job
// thread closes the album (items left untried, the folder's record of saved pictures).

#include <QString>
#include <cstdint>

struct DownloadJob;
struct WebResponse;

enum ItemResult : uint8_t { ITEM_PENDING = 0, ITEM_SAVED, ITEM_PRESENT, ITEM_SKIPPED, ITEM_FAILED };

// Before a worker fetches item i: true (and the item counted as already there) when the
// folder's record holds the address under this very name, the file is there and the run does
// not ask for everything again.
bool ItemAlreadyPresent(DownloadJob& job, int index);
// Item i is complete and about to be renamed into place (its transfer began at `sinceMs`): the
// folder's record notes it before it is there, so that a run killed after the rename still
// knows it. True when that was its saved line already (no file may stand under the name);
// false when it was a pending line and the saved line follows.
bool NoteItemArriving(DownloadJob& job, int index, qint64 sinceMs);
// After the fetch of item i (`recorded`: its saved line is written already). A write error of
// the disk or the folder stops the run: the next picture would meet the same full disk or
// unwritable folder. One that belongs to the name (too long, refused by the file system) fails
// this picture alone. The run stops through the job's stop, which is the engine's for a run's
// albums.
void NoteItemFetched(DownloadJob& job, int index, const WebResponse& answer, bool recorded);
// Item i failed before it could be fetched.
void NoteItemFailed(DownloadJob& job, int index, const QString& reason);

// A stop came after the album's pictures were named and before the pool had them: each is
// counted as not tried, with what a retry needs to fetch it.
void NoteAlbumNotTried(DownloadJob& job, const QString& albumName);
// Before the pool runs the album's items.
void BeginAlbumAccounting(DownloadJob& job, const QString& albumName);
// After the pool and the post-steps: counts the items no worker took and records
// the saved and present pictures under their (possibly fixed) names.
void EndAlbumAccounting(DownloadJob& job);
