#pragma once
// The download job of the album being downloaded, and the thread that builds it.

#include "download/FolderClaims.h"
#include "download/RunReport.h"
#include "download/SettingsBlock.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Engine;

// One picture of an album, as AddPhoto named it.
struct DownloadJob;

struct AlbumItem {
    QString url;
    QString path;        // a plain file name inside the album's baseFolder
    QString headers;     // extra request header lines (may be empty)
    QString description; // as its lister handed it over; kept only while album.json is written
};

// What a download run shares with every album it downloads: the pool's parameters, copied from
// the current site when the run starts, the naming settings it started with, its report and
// its stop (the engine's; a run of its own, outside an engine, heeds ownStop).
struct DownloadRun {
    uint16_t threadCount = 5;
    uint16_t timeoutSeconds = 30;
    uint16_t minKB = 0;
    uint16_t maxKB = 0;
    // Fetch every picture again, also those the folder's record says are there. The run reads
    // it from the site's flag or from forceRedownload (the command line's --redownload).
    bool redownload = false;
    std::atomic<bool> forceRedownload{false};
    // The naming settings of the run in progress, copied as it started; none between runs.
    std::optional<NamingRecord> naming;
    // The counts of the whole run, filled by the pool's workers.
    RunReport report;
    // The run's folders: their records and the names handed out in them.
    FolderClaims folders;
    // A dry run (the command line's --simulate and --get-urls): the photo lists are read and
    // each album's pictures, with the files they would be saved as, are handed here instead of
    // being downloaded; no folder or file is made. Set before the run starts.
    std::function<void(const DownloadJob& album)> dryRun;
    std::atomic<uint8_t> ownStop{0};
    std::atomic<uint8_t>* stopFlag = &ownStop;
    // While an earlier album still downloads, the status lines tell its progress and the
    // photo lister of the next album works without a word.
    std::atomic<bool> listingShown{true};
};

// One album of a run: its pictures and its naming state (folder, names in use, the folder's
// record, what became of each picture).
struct DownloadJob {
    // The album's pictures, in the order they were added.
    QList<AlbumItem> items;
    QString baseFolder; // folder of the current album, ending in the separator
    // The page the album's photo lister read when it handed over the first picture: the web
    // layer refuses pictures on this machine or its network that a page from elsewhere names.
    QString namedBy;
    // Item k, or an empty one when there is none.
    AlbumItem Item(int k) const { return items.value(k); }
    // One field of every item, in order (the lists and the tests read them so).
    QStringList Urls() const;
    QStringList Paths() const;
    QStringList Headers() const;

    // Worker pool state of this album.
    std::atomic<uint8_t> poolRunning{0};
    std::atomic<int> finishedCount{0};

    // Names already handed out in this album, so that finding a free "%s (%u).jpg" stays
    // cheap for albums of thousands of alike-described pictures. Rebuilt by AddPhoto when
    // paths was changed behind its back.
    QSet<QString> usedPaths;
    QHash<QString, unsigned> nextDuplicate;
    // The longest name, in bytes on the disk, a picture of this album may take (its temporary
    // name must fit the folder too); 0 until the album folder is known.
    int nameLimit = 0;

    // Accounting: what became of each picture of the album (ItemResult, each entry written
    // only by the worker of its item), the album's name for the failure list, and the claim of
    // its folder with the record of saved pictures (shared by the albums of the run that write
    // into that folder; workers add each picture they save to the record file at once, so that
    // a run that is killed leaves a record of everything it saved).
    std::vector<uint8_t> itemResults;
    QString albumName;
    std::shared_ptr<FolderClaim> folder;

    // The run the album belongs to: the engine's for its jobs, else one of the job's own.
    DownloadRun ownRun;
    DownloadRun* run = &ownRun;
    DownloadRun& Run() { return *run; }
    const DownloadRun& Run() const { return *run; }
    // The album's index in the album list and its number in the run (an album handed to the
    // pool; -1 and 0 otherwise).
    int albumIndex = -1;
    int albumNumber = 0;
    RunReport& Report() { return run->report; }
    std::atomic<uint8_t>& Stop() { return *run->stopFlag; }

    // Empties the album: its items, names, folder record and accounting (start of an album).
    void ClearItems();
    // Takes over the album just listed into `listing` (its items, names, folder, accounting and
    // record), so that the pool can download it while `listing`, left empty, lists the next
    // album. The album belongs to the run of `listing`.
    void TakeAlbumFrom(DownloadJob& listing);
    int ItemCount() const { return static_cast<int>(items.size()); }
};

// The download-job thread procedure (started by Engine::StartDownload): the run's albums.
void DownloadJobFunc(Engine* engine);
// Lists and downloads `albums` (indices into the album list) as one run. `continuing`: the
// run was begun by a retry whose pictures were fetched already; their counts stay and the
// albums keep the numbers of the run they were selected in.
void DownloadAlbums(Engine* engine, const QList<int>& albums, bool continuing);
// Called by photo listers: names the file and appends one item. An empty address is ignored.
void AddPhoto(Engine* engine, const QString& url, const QString& description, const QString& headers,
              int albumIndex);
// Creates every missing folder of the path. On failure returns false and, with `problem`,
// puts there which partial path failed and why ("无法创建文件夹：<path>（<reason>）");
// without it, shows the failing partial path through the engine's prompter (when given).
bool MakeFolderPath(Engine* engine, const QString& path, QString* problem = nullptr);
