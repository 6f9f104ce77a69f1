#pragma once
// What a listing and a download run report, as values. The engine sends them; the window's
// presenter words them into the status lines, captions and boxes, and the command line prints
// its own words from them. Nobody has to read a status text to learn what happened.

#include "download/RunReport.h"
#include "web/URLSource2.h"

#include <QList>
#include <QString>

// What became of one selected album.
enum class AlbumOutcome {
    Downloaded, // every picture saved, already there or skipped by the user's size limits
    Partly,     // some pictures failed or were not tried
    Empty,      // the photo list held no picture
    Skipped,    // the service asked for something the run did not give (see reason)
    ListFailed, // the photo list could not be read (see reason)
    Stopped,    // the user stopped the run before the album was done
    Listed,     // list-only: its download list was written instead
};

// "downloaded", "partly downloaded", ... as the command line and album.json name them.
QString AlbumOutcomeName(AlbumOutcome outcome);

struct AlbumResult {
    int albumIndex = -1;
    QString name; // the album's name as it stands after its photo list (a lister may rename it)
    AlbumOutcome outcome = AlbumOutcome::Empty;
    QString reason; // Skipped, ListFailed, Partly: why, in the words the run used
    int pictures = 0; // pictures its photo list gave
    int saved = 0;
    int present = 0;
    int skipped = 0;
    int failed = 0;
    int notTried = 0;
    // Its pictures were named (its folder made): false for an album a stop kept the run from,
    // whose pictures (its photo list's, or the listing's count) are all notTried.
    bool reached = true;
    bool countKnown = true; // false: not reached, and nobody counted its pictures

    // Left out of the run: skipped, its photo list failed, or not reached.
    bool LeftOut() const {
        return outcome == AlbumOutcome::Skipped || outcome == AlbumOutcome::ListFailed ||
               (outcome == AlbumOutcome::Stopped && !reached);
    }

    bool Complete() const {
        return outcome == AlbumOutcome::Downloaded || outcome == AlbumOutcome::Empty ||
               outcome == AlbumOutcome::Listed;
    }
};

struct ListingResult {
    int albums = 0;
    bool stopped = false;
    bool hasLister = true;  // false: the service is recognised but has no album lister
    QString refusal;        // the listing did not start (no input)
    RequestFailure failure; // the first request of the listing that failed (None: all answered)

    // Nothing was listed because no request reached the service (the proxy failed, or the
    // server's certificate was not trusted): there is no owner to count, and nothing to say
    // about the address or a login, only the failure.
    bool NeverReachedTheService() const {
        return albums == 0 && (failure.kind == FailureKind::Proxy || failure.kind == FailureKind::Untrusted);
    }
};

struct RunResult {
    enum class End { Finished, Stopped, Refused };
    End end = End::Finished;
    QString refusal; // End::Refused: why the run did not start (the user's words)
    enum class Refusal { None, NoSavePath, FolderNotCreated };
    Refusal refusalKind = Refusal::None;
    QString savePath;
    int albumsSelected = 0;
    qint64 pictures = 0; // pictures the photo lists gave, over every album
    bool listOnly = false;
    RunCounts counts;
    QList<AlbumResult> albums; // in the order they were selected
    // Albums whose photo lists a retry reads again: their list failed, or a stop came before
    // their pictures were named (album indices, in the run's order).
    QList<int> albumsToListAgain;
    // The run had entered its busy state when it ended (a refused retry has: its pictures were
    // fetched already).
    bool begun = false;
    // The folder a finished run asks to be opened (the site's flag), empty when none.
    QString folderToOpen;

    // Everything selected was saved, already there, empty or written as a list.
    bool Complete() const {
        if (end != End::Finished || !counts.AllAccountedGood()) return false;
        for (const AlbumResult& a : albums)
            if (!a.Complete()) return false;
        return true;
    }
};

// What a front-end hears of the engine. Events come on the engine's threads, one at a time
// per run; an observer that touches widgets marshals them itself. A run is in its busy state
// until every observer has heard its end (ListingEnded, RunEnded).
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void ListingEnded(const ListingResult& result) { (void)result; }
    // Album `number` of `total` of the run starts (its photo list is read).
    virtual void AlbumStarted(int albumIndex, int number, int total) {
        (void)albumIndex, (void)number, (void)total;
    }
    virtual void AlbumProgress(int albumIndex, int done, int total) { (void)albumIndex, (void)done, (void)total; }
    virtual void AlbumEnded(const AlbumResult& result) { (void)result; }
    virtual void RunEnded(const RunResult& result) { (void)result; }

    // --- listing ---
    // A listing is about to empty the album list (also one that will refuse an empty input).
    virtual void ListingCleared() {}
    // The listing has begun: its input was not empty.
    virtual void ListingStarted() {}
    // Listing progress: album `albumIndex` was added (albums listed so far: albumIndex + 1).
    virtual void AlbumListed(int albumIndex) { (void)albumIndex; }
    // A photo lister gave album `albumIndex` its real title.
    virtual void AlbumRenamed(int albumIndex) { (void)albumIndex; }

    // --- download ---
    // A download or retry run has begun (its save folder is there).
    virtual void RunStarted() {}
    // Album `number` of `total` takes the status lines while its photo list is read.
    virtual void AlbumShown(int albumIndex, int number, int total) { (void)albumIndex, (void)number, (void)total; }
    // The run was paused (true) or goes on again (false): a stop ends a pause too.
    virtual void RunPaused(bool paused) { (void)paused; }
    // A retry's folder `number` of `total` takes the status lines (the oldest folder whose
    // pictures are not all done; the pool may be fetching later folders' pictures already).
    virtual void RetryAlbumStarted(int number, int total) { (void)number, (void)total; }
    // Photo list progress: the album's lister has handed over `photos` pictures so far.
    virtual void PhotoListProgress(int albumIndex, int photos) { (void)albumIndex, (void)photos; }
    // The album's pictures start downloading. `announce`: its "album n of m" was not shown yet
    // (number 0: an album without a place in a run, a retry's folder).
    virtual void PicturesStarted(int albumIndex, int number, int total, int pictures, bool announce) {
        (void)albumIndex, (void)number, (void)total, (void)pictures, (void)announce;
    }
    // Picture progress of the album downloading: `done` of its `total` pictures have ended.
    virtual void PictureProgress(int albumIndex, int done, int total) { (void)albumIndex, (void)done, (void)total; }
    // The album's last picture has ended (`seconds` since its first began, `items` pictures).
    virtual void AlbumPicturesDone(unsigned seconds, unsigned items) { (void)seconds, (void)items; }
    // Run progress: pictures done (saved, already there, skipped by the size limits) of the
    // run's `total`. `totalFinal`: every selected album's count is known (the listing gave it, or its
    // photo list was read); before that the total may still grow.
    virtual void RunProgress(int done, int total, bool totalFinal) { (void)done, (void)total, (void)totalFinal; }
    // The bytes of every picture the run has saved so far; it comes just before the
    // RunProgress of the pictures they belong to.
    virtual void RunBytesSaved(qint64 bytes) { (void)bytes; }
};
