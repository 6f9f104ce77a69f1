#pragma once
// What each album of the grid is going through: waiting for its turn, its photo list being
// read, its pictures downloading, or how it ended. The engine tells it on its own threads; the
// states are kept on the window's thread, where the grid paints them as a small badge (beside
// the remark in the list, on the cover on the board).

#include "app/RunEvents.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

enum class AlbumPhase { Waiting, Listing, Downloading, Done, Partly, Failed, Skipped, Stopped };

struct AlbumState {
    AlbumPhase phase = AlbumPhase::Waiting;
    int done = 0;  // Downloading: pictures ended
    int total = 0; // Downloading: pictures of the album
};

// "等待", "读取列表", "下载中 n/m", "完成", ...
QString AlbumStateText(const AlbumState& state);
// What an album's result says of it.
AlbumPhase PhaseOfResult(const AlbumResult& result);

class AlbumStates : public QObject, public RunObserver {
    Q_OBJECT
public:
    explicit AlbumStates(QObject* parent = nullptr) : QObject(parent) {}

    // --- window thread ---
    // The albums of a download about to start: they read 等待 once the run has begun (a run
    // refused before it begins leaves the states as they were).
    void Expect(const QList<int>& albums);
    // The album's badge text; empty when it has none.
    QString Text(int album) const;
    bool Has(int album) const { return states_.contains(album); }
    AlbumPhase Phase(int album) const { return states_.value(album).phase; }
    bool Any() const { return !states_.isEmpty(); }
    void Clear();

    // --- RunObserver: engine threads, carried over to the window's thread ---
    void ListingCleared() override;
    void RunStarted() override;
    void AlbumShown(int albumIndex, int number, int total) override;
    void PicturesStarted(int albumIndex, int number, int total, int pictures, bool announce) override;
    void PictureProgress(int albumIndex, int done, int total) override;
    void AlbumEnded(const AlbumResult& result) override;
    void RunEnded(const RunResult& result) override;

Q_SIGNALS:
    void Changed();

private:
    void Set(int album, const AlbumState& state);

    QHash<int, AlbumState> states_;
    QList<int> expected_;
};
