#include "download/RetryFailed.h"

#include "app/CorvaneDlg.h"
#include "download/DownProc.h"
#include "download/ItemAccounting.h"
#include "download/OutputLists.h"

#include <QDir>
#include <system_error>
#include <thread>

void RetryFailedFunc(CCorvaneDlg* dlg) {
    DownloadJob& job = dlg->job;
    // The pictures that failed and those a stop left untried go back to their files; albums
    // whose photo lists failed (or were never read) are listed again after them.
    const QList<FailedPicture> failures = dlg->lastFailures + dlg->lastNotTried;
    const QList<int> albumsToList = dlg->lastAlbumsToList;
    const QList<AlbumResult> albumsLeft = dlg->lastAlbumsLeft;

    dlg->BeginDownload();
    job.report.Reset();
    job.folders.Clear();
    // These pictures are missing by definition: nothing to look up.
    job.redownload = true;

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
            job.urls.append(f.url);
            job.paths.append(f.path);
            job.headers.append(f.headers);
            job.usedPaths.insert(f.path);
            job.namedBy = f.namedBy;
            album = f.album;
        }
        if (dlg->downState == 3) {
            NoteAlbumNotTried(job, album);
            continue;
        }
        // The folder may have been moved away since; the pictures still belong there. Albums
        // the retry lists again keep off their names.
        QDir().mkpath(folder);
        constexpr int kRetriedPictures = -2; // the album key of the retried pictures' names
        job.folder = job.folders.Claim(folder);
        for (const QString& path : std::as_const(job.paths))
            job.folder->Take(path, kRetriedPictures);
        dlg->SetStatus1(QStringLiteral("正在重试第%1/%2个图集的失败图片").arg(number).arg(folders.size()));
        dlg->SetStatus2(QStringLiteral("已开始下载图片"));
        BeginAlbumAccounting(job, album);
        job.poolStop = 0;
        if (dlg->downState == 3) job.poolStop = 1;
        try {
            std::thread pool(DownPicFunc, dlg);
            pool.join();
        } catch (const std::system_error&) {
            dlg->MessageBox(QStringLiteral("Create thread:DownPicFunc failed."));
        }
        // The type fix is per file; the order fix needs the whole album and stays as it was.
        if (dlg->CurrentNaming().flags & FLAG_FIX_FORMATS) FixFormats(job);
        EndAlbumAccounting(job);
    }

    if (!albumsToList.isEmpty() && dlg->downState != 3 && job.report.Counts().stopMessage.isEmpty()) {
        // The run goes on with them: one end, with the counts of both parts.
        DownloadAlbums(dlg, albumsToList, true);
        return;
    }
    const QString stopMessage = job.report.Counts().stopMessage;
    if (!stopMessage.isEmpty()) dlg->MessageBox(stopMessage);
    // Albums a stop kept from their turn wait for the next retry.
    RunResult run;
    run.end = dlg->downState == 3 && stopMessage.isEmpty() ? RunResult::End::Stopped : RunResult::End::Finished;
    for (const AlbumResult& album : albumsLeft)
        if (albumsToList.contains(album.albumIndex)) run.albums.append(album);
    run.albumsToListAgain = albumsToList;
    dlg->EndDownload(&run);
}
