#pragma once
// What became of every picture of a download run: saved, already there from an earlier run,
// skipped on purpose (size limits), failed with its reason, or not tried because the run
// stopped. The front-ends show the counts and the failed pictures; the retry takes them up.

#include <QList>
#include <QString>
#include <mutex>

struct FailedPicture {
    QString album;   // the album's name as listed
    QString url;     // the picture's address
    QString reason;  // "HTTP 404", "timed out (no data for 10 s)", ...
    QString folder;  // the album folder the picture belongs in, ending in the separator
    QString path;    // its file name inside that folder
    QString headers; // the extra request lines it was fetched with
    QString namedBy; // the page that named it (a retry is judged as the first try was)
};

struct RunCounts {
    int saved = 0;
    int present = 0; // already in the album folder from an earlier run: not fetched again
    int skipped = 0; // below the minimum or above the maximum size
    int failed = 0;
    int notTried = 0; // the run stopped before their turn
    qint64 savedBytes = 0; // the sizes of the saved pictures' files
    QList<FailedPicture> failures;
    // The pictures among notTried whose names were known (reason "not tried"): a retry fetches
    // them into their files. Pictures of albums a stop left before they were named are not here.
    QList<FailedPicture> notTriedPictures;
    QString stopMessage; // why the run was cut short by the file system (empty: it was not)
    // Selected albums the run never reached (a stop came before their pictures were named), and
    // their pictures as far as the listing or their photo list counted them; `unknownCounts` of
    // them had no count. Their pictures are not among notTried: no file name was given to them.
    int albumsNotReached = 0;
    int picturesNotReached = 0;
    int unknownCounts = 0;

    bool AllAccountedGood() const { return failed == 0 && notTried == 0 && stopMessage.isEmpty(); }
};

// Filled by the pool's workers at the same time; read by the job thread and the window.
class RunReport {
public:
    void Reset();
    // A picture saved, its file `bytes` long.
    void AddSaved(qint64 bytes = 0);
    void AddPresent();
    void AddSkipped();
    void AddNotTried(int count);
    void AddNotTried(const FailedPicture& picture);
    void AddFailed(const FailedPicture& picture);
    // Keeps the first message only: one cause, one message.
    void SetStopMessage(const QString& message);
    RunCounts Counts() const;
    // The counts alone, without the lists of pictures (cheap: the run's bar reads it often).
    RunCounts Tally() const;

private:
    mutable std::mutex m_mutex;
    RunCounts m_counts;
};

// Status line 1 at the end of a run: "下载完毕", with the counts when a picture was skipped,
// failed or left out or an album was left out (albumsLeft: skipped, photo list failed, or not
// reached, with the pictures of those not reached as far as they were counted); "下载已终止"
// with the counts when the user stopped the run.
QString RunEndText(const RunCounts& counts, bool stopped = false, int albumsLeft = 0);
