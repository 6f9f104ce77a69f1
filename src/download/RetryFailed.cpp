#include "download/RetryFailed.h"

#include "download/DownProc.h"
#include "download/Engine.h"
#include "download/ItemAccounting.h"
#include "download/OutputLists.h"

#include <QDir>
#include <system_error>
#include <thread>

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

    int number = 0;
    for (const QString& folder : folders) {
        ++number;
        job.ClearItems();
        job.baseFolder = folder;
        QString album;
        for (const FailedPicture& f : failures) {
            if (f.folder != folder) continue;
            job.items.append({f.url, f.path, f.headers, QString()});
            job.usedPaths.insert(f.path);
            job.namedBy = f.namedBy;
            album = f.album;
        }
        if (engine->stop.Requested()) {
            NoteAlbumNotTried(job, album);
            continue;
        }
        // The folder may have been moved away since; the pictures still belong there. Albums
        // the retry lists again keep off their names.
        QDir().mkpath(folder);
        constexpr int kRetriedPictures = -2; // the album key of the retried pictures' names
        job.folder = job.Run().folders.Claim(folder);
        for (const AlbumItem& item : std::as_const(job.items))
            job.folder->Take(item.path, kRetriedPictures);
        const int total = static_cast<int>(folders.size());
        engine->Notify([number, total](RunObserver& o) { o.RetryAlbumStarted(number, total); });
        BeginAlbumAccounting(job, album);
        try {
            std::thread pool(DownPicFunc, engine);
            pool.join();
        } catch (const std::system_error&) {
            engine->Tell(QStringLiteral("Create thread:DownPicFunc failed."));
        }
        // The type fix is per file; the order fix needs the whole album and stays as it was.
        if (engine->CurrentNaming().flags & FLAG_FIX_FORMATS) FixFormats(job);
        EndAlbumAccounting(job);
    }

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
