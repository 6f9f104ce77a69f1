#include "download/RetryFailed.h"

#include "download/DownProc.h"
#include "download/Engine.h"
#include "download/ItemAccounting.h"
#include "download/OutputLists.h"

#include <QDir>
#include <memory>
#include <vector>

namespace {

// The retried pictures of one folder, as one album of the retry's pool.
std::shared_ptr<DownloadJob> FolderAlbum(DownloadJob& job, const QList<FailedPicture>& failures,
                                         const QString& folder) {
    auto album = std::make_shared<DownloadJob>();
    album->run = job.run;
    album->baseFolder = folder;
    QString name;
    for (const FailedPicture& f : failures) {
        if (f.folder != folder) continue;
        album->items.append({f.url, f.path, f.headers, QString()});
        album->usedPaths.insert(f.path);
        album->namedBy = f.namedBy;
        name = f.album;
    }
    album->albumName = name;
    return album;
}

} // namespace

void RetryFailedFunc(Engine* engine) {
    DownloadJob& job = engine->job;
    // The pictures that failed and those a stop left untried go back to their files; albums
    // whose photo lists failed (or were never read) are listed again after them.
    const RunLeftovers left = engine->Leftovers();
    const QList<FailedPicture> failures = left.failures + left.notTried;
    const QList<int> albumsToList = left.albumsToList;
    const QList<AlbumResult> albumsLeft = left.albumsLeft;

    engine->Notify([](RunObserver& o) { o.RunStarted(); });
    job.Report().Reset();
    job.Run().folders.Clear();
    // These pictures are missing by definition: nothing to look up.
    job.Run().redownload = true;

    // The retry's bar counts what it fetches: these pictures, then the albums it lists again.
    engine->ExpectPictures(static_cast<int>(failures.size()), 0, true);

    QStringList folders;
    for (const FailedPicture& f : failures)
        if (!folders.contains(f.folder)) folders.append(f.folder);
    const int total = static_cast<int>(folders.size());

    // One pool over every folder, as a download run has: a retry of a picture or two in each
    // of many albums keeps all workers busy instead of waiting at every folder's last picture.
    // The pool closes the folders in order; the status lines follow the oldest still open.
    const bool fixFormats = (engine->CurrentNaming().flags & FLAG_FIX_FORMATS) != 0;
    auto closeFolder = [engine, fixFormats, total](DownloadJob& album, bool started) {
        // The type fix is per file; the order fix needs the whole album and stays as it was.
        if (started && fixFormats) FixFormats(album);
        EndAlbumAccounting(album);
        // The next folder takes the status lines; a stopped retry shows no further one.
        if (album.albumNumber < total && !album.Stop())
            engine->Notify([next = album.albumNumber + 1, total](RunObserver& o) { o.RetryAlbumStarted(next, total); });
    };
    job.ClearItems();
    if (!folders.isEmpty()) job.baseFolder = folders.first();
    job.poolRunning = 1;
    {
        PicturePool pool(engine, job.Run().threadCount, engine->stop.Flag(), nullptr, closeFolder);
        if (!pool.Running()) engine->Tell(QStringLiteral("Create thread:DownPicFunc failed."));
        int number = 0;
        for (const QString& folder : folders) {
            ++number;
            std::shared_ptr<DownloadJob> album = FolderAlbum(job, failures, folder);
            album->albumNumber = number;
            if (engine->stop.Requested()) {
                NoteAlbumNotTried(*album, album->albumName);
                continue;
            }
            // The folder may have been moved away since; the pictures still belong there.
            // Albums the retry lists again keep off their names.
            QDir().mkpath(folder);
            constexpr int kRetriedPictures = -2; // the album key of the retried pictures' names
            album->folder = job.Run().folders.Claim(folder);
            for (const AlbumItem& item : std::as_const(album->items))
                album->folder->Take(item.path, kRetriedPictures);
            BeginAlbumAccounting(*album, album->albumName);
            if (number == 1) engine->Notify([total](RunObserver& o) { o.RetryAlbumStarted(1, total); });
            pool.Add(std::move(album));
        }
        pool.Finish();
    }
    job.poolRunning = 0;

    if (!albumsToList.isEmpty() && !engine->stop.Requested() && job.Report().Counts().stopMessage.isEmpty()) {
        // The run goes on with them: one end, with the counts of both parts.
        DownloadAlbums(engine, albumsToList, true);
        return;
    }
    const QString stopMessage = job.Report().Counts().stopMessage;
    if (!stopMessage.isEmpty()) engine->Tell(stopMessage);
    // Albums a stop kept from their turn wait for the next retry.
    RunResult run;
    run.end = engine->stop.Requested() && stopMessage.isEmpty() ? RunResult::End::Stopped : RunResult::End::Finished;
    for (const AlbumResult& album : albumsLeft)
        if (albumsToList.contains(album.albumIndex)) run.albums.append(album);
    run.albumsToListAgain = albumsToList;
    engine->EndDownloadRun(run);
}
