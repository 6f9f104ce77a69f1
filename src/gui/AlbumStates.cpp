#include "AlbumStates.h"

#include "QueuedCall.h"

QString AlbumStateText(const AlbumState& state) {
    switch (state.phase) {
    case AlbumPhase::Waiting:
        return QStringLiteral("等待");
    case AlbumPhase::Listing:
        return QStringLiteral("读取列表");
    case AlbumPhase::Downloading:
        return QStringLiteral("下载中 %1/%2").arg(state.done).arg(state.total);
    case AlbumPhase::Done:
        return QStringLiteral("完成");
    case AlbumPhase::Partly:
        return QStringLiteral("部分完成");
    case AlbumPhase::Failed:
        return QStringLiteral("失败");
    case AlbumPhase::Skipped:
        return QStringLiteral("跳过");
    case AlbumPhase::Stopped:
        return QStringLiteral("已终止");
    }
    return QString();
}

AlbumPhase PhaseOfResult(const AlbumResult& result) {
    switch (result.outcome) {
    case AlbumOutcome::Downloaded:
    case AlbumOutcome::Empty:
    case AlbumOutcome::Listed:
        return AlbumPhase::Done;
    case AlbumOutcome::Partly:
        // Not one picture came: "部分完成" would promise something on disk.
        return result.saved + result.present + result.skipped == 0 ? AlbumPhase::Failed : AlbumPhase::Partly;
    case AlbumOutcome::Skipped:
        return AlbumPhase::Skipped;
    case AlbumOutcome::ListFailed:
        return AlbumPhase::Failed;
    case AlbumOutcome::Stopped:
        return AlbumPhase::Stopped;
    }
    return AlbumPhase::Failed;
}

void AlbumStates::Expect(const QList<int>& albums) {
    expected_ = albums;
}

QString AlbumStates::Text(int album) const {
    const auto it = states_.constFind(album);
    return it == states_.cend() ? QString() : AlbumStateText(*it);
}

void AlbumStates::Clear() {
    expected_.clear();
    if (states_.isEmpty()) return;
    states_.clear();
    Q_EMIT Changed();
}

void AlbumStates::Set(int album, const AlbumState& state) {
    if (album < 0) return; // a retry's folder has no row
    states_.insert(album, state);
    Q_EMIT Changed();
}

void AlbumStates::ListingCleared() {
    QueueOn(this, [this] { Clear(); });
}

void AlbumStates::RunStarted() {
    QueueOn(this, [this] {
        for (int album : std::as_const(expected_))
            states_.insert(album, AlbumState{AlbumPhase::Waiting, 0, 0});
        expected_.clear();
        Q_EMIT Changed();
    });
}

void AlbumStates::AlbumShown(int albumIndex, int, int) {
    QueueOn(this, [this, albumIndex] { Set(albumIndex, {AlbumPhase::Listing, 0, 0}); });
}

void AlbumStates::PicturesStarted(int albumIndex, int, int, int pictures, bool) {
    QueueOn(this, [this, albumIndex, pictures] { Set(albumIndex, {AlbumPhase::Downloading, 0, pictures}); });
}

void AlbumStates::PictureProgress(int albumIndex, int done, int total) {
    QueueOn(this, [this, albumIndex, done, total] {
        // A late word of progress never takes an ended album back to downloading.
        const auto it = states_.constFind(albumIndex);
        if (it != states_.cend() && it->phase != AlbumPhase::Downloading && it->phase != AlbumPhase::Listing &&
            it->phase != AlbumPhase::Waiting)
            return;
        Set(albumIndex, {AlbumPhase::Downloading, done, total});
    });
}

void AlbumStates::AlbumEnded(const AlbumResult& result) {
    const int album = result.albumIndex;
    const AlbumPhase phase = PhaseOfResult(result);
    QueueOn(this, [this, album, phase] { Set(album, {phase, 0, 0}); });
}

void AlbumStates::RunEnded(const RunResult& result) {
    if (!result.begun) {
        QueueOn(this, [this] { expected_.clear(); });
        return;
    }
    // The run's list has every album it took, those a stop kept it from included.
    QList<QPair<int, AlbumPhase>> ends;
    for (const AlbumResult& album : result.albums) ends.append({album.albumIndex, PhaseOfResult(album)});
    const bool stopped = result.end == RunResult::End::Stopped;
    QueueOn(this, [this, ends, stopped] {
        for (const auto& [album, phase] : ends)
            if (album >= 0) states_.insert(album, AlbumState{phase, 0, 0});
        // Whatever was still under way when the run ended did not get to its end.
        if (stopped)
            for (AlbumState& state : states_)
                if (state.phase == AlbumPhase::Waiting || state.phase == AlbumPhase::Listing ||
                    state.phase == AlbumPhase::Downloading)
                    state = AlbumState{AlbumPhase::Stopped, 0, 0};
        Q_EMIT Changed();
    });
}
