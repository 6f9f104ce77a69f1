#pragma once
// Several owners in one run of the window: each address is listed, all its albums downloaded,
// then the next, as the command line's --input-file does. An owner that lists nothing is
// noted and the next one still runs; only the user's stop ends the whole batch. What each
// owner left undone is kept for its own failure report.

#include "app/RunEvents.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class AlbumStates;
class CCorvaneDlg;

struct BatchOwner {
    QString address;
    bool ran = false;      // its turn came
    int albums = 0;        // albums its listing found
    QString problem;       // why none of its albums was downloaded (empty: they were)
    bool stopped = false;  // the user stopped the batch during its turn
    RunCounts counts;      // of its download
    QList<FailedPicture> failures;
    QList<FailedPicture> notTried;
    QList<AlbumResult> albumsLeft;
    bool SomethingLeft() const { return !failures.isEmpty() || !notTried.isEmpty() || !albumsLeft.isEmpty(); }
};

// The addresses of a text: one per line; blank lines and lines starting with "#" say nothing.
QStringList AddressLines(const QString& text);
// The owner's line in the batch's report: "地址：保存12张，失败1张", "地址：没有获取到相册（…）".
QString BatchOwnerText(const BatchOwner& owner);

class BatchDownload : public QObject, public RunObserver {
    Q_OBJECT
public:
    // `states`: the grid's album states, told of each owner's albums (may be null).
    BatchDownload(CCorvaneDlg& dlg, AlbumStates* states, QObject* parent = nullptr);
    ~BatchDownload() override;

    // Starts with the first address (window thread); false when nothing is to be done or a run
    // of the window is busy.
    bool Start(const QStringList& addresses, const QString& savePath);
    // Ends the owner in hand after its step in hand; no further owner starts.
    void Stop();
    bool Running() const { return running_; }
    const QList<BatchOwner>& Owners() const { return owners_; }
    int Current() const { return current_; } // index of the owner in hand

    // --- RunObserver: engine threads, carried over to the window's thread ---
    void ListingEnded(const ListingResult& result) override;
    void RunEnded(const RunResult& result) override;
    void RunProgress(int done, int total, bool totalFinal) override;

Q_SIGNALS:
    void OwnerStarted(int index);
    void OwnerEnded(int index);
    // Over the whole batch: owners done, with the part of the one in hand, in thousandths.
    void Progress(int permille);
    void Finished();

private:
    void WhenIdle(void (BatchDownload::*next)());
    void NextOwner();
    void DownloadListed();
    void OwnerDone();
    void Finish();

    CCorvaneDlg& dlg_;
    AlbumStates* states_;
    QList<BatchOwner> owners_;
    QString savePath_;
    int current_ = -1;
    bool running_ = false;
    bool stopAsked_ = false;
    ListingResult listing_;
    RunResult run_;
};
