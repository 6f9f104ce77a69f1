#include "download/DownloadJob.h"

#include "download/AlbumMetadata.h"
#include "download/DownProc.h"
#include "download/Engine.h"
#include "download/FileNames.h"
#include "download/ItemAccounting.h"
#include "download/OutputLists.h"
#include "download/PhotoListing.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lcDownloadJob, "corvane.download.job", QtWarningMsg)

namespace {

const QChar kSep = QLatin1Char('/');

// userFolder and subFolder come from what a site's pages say. Each of their levels is
// cleaned on its own, so that no text of a page can climb out of the save path or name
// an absolute folder.
QString SafeFolderLevels(const QString& folders) {
    QString out;
    const QStringList levels =
        QString(folders).replace(QLatin1Char('\\'), kSep).split(kSep, Qt::SkipEmptyParts);
    for (QString level : levels) {
        CleanName(level, 0xffff, false);
        if (!level.isEmpty()) out += level + kSep;
    }
    return out;
}

QString WithTrailingSeparator(QString path) {
    if (!path.endsWith(kSep)) path += kSep;
    return path;
}

} // namespace

QStringList DownloadJob::Urls() const {
    QStringList out;
    for (const AlbumItem& item : items)
        out << item.url;
    return out;
}

QStringList DownloadJob::Paths() const {
    QStringList out;
    for (const AlbumItem& item : items)
        out << item.path;
    return out;
}

QStringList DownloadJob::Headers() const {
    QStringList out;
    for (const AlbumItem& item : items)
        out << item.headers;
    return out;
}

void DownloadJob::ClearItems() {
    items.clear();
    namedBy.clear();
    usedPaths.clear();
    nextDuplicate.clear();
    nameLimit = 0;
    itemResults.clear();
    albumName.clear();
    folder.reset();
}

void DownloadJob::TakeAlbumFrom(DownloadJob& listing) {
    items = std::move(listing.items);
    namedBy = listing.namedBy;
    usedPaths = std::move(listing.usedPaths);
    nextDuplicate = std::move(listing.nextDuplicate);
    nameLimit = listing.nameLimit;
    itemResults = std::move(listing.itemResults);
    folder = std::move(listing.folder);
    // The run opens the last album's folder at its end: the listing job keeps its copy.
    baseFolder = listing.baseFolder;
    albumName = listing.albumName;
    run = listing.run;
    listing.ClearItems();
}

namespace {

// Why a folder of the save path could not be made, as the message about it says it.
QString FolderProblem(const QString& level, const std::error_code& error) {
    const QFileInfo info(level);
    if (info.exists() && !info.isDir()) return QStringLiteral("已有同名文件");
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return QStringLiteral("没有写入权限");
    if (error == std::errc::read_only_file_system) return QStringLiteral("磁盘只读");
    if (error == std::errc::no_space_on_device) return QStringLiteral("磁盘已满");
    if (error == std::errc::filename_too_long) return QStringLiteral("名称过长");
    return QStringLiteral("系统错误 %1").arg(error.value());
}

} // namespace

bool MakeFolderPath(Engine* engine, const QString& path, QString* problem) {
    const QString full = WithTrailingSeparator(path.trimmed());
    qsizetype start = 0;
    const qsizetype drive = full.indexOf(QStringLiteral(":/"));
    if (drive >= 1)
        start = drive + 2;
    else if (full.startsWith(kSep))
        start = 1;

    for (qsizetype cut = full.indexOf(kSep, start); cut >= 0; cut = full.indexOf(kSep, cut + 1)) {
        const QString level = full.left(cut);
        if (level.isEmpty() || QFileInfo(level).isDir()) continue;
        std::error_code error;
        std::filesystem::create_directory(std::filesystem::path(QFile::encodeName(level).toStdString()), error);
        if (error && !QFileInfo(level).isDir()) {
            qCDebug(lcDownloadJob) << "cannot create" << level << error.message().c_str();
            if (problem)
                *problem = QStringLiteral("无法创建文件夹：%1（%2）").arg(level, FolderProblem(level, error));
            else if (engine)
                engine->Tell(level);
            return false;
        }
    }
    return true;
}

void AddPhoto(Engine* engine, const QString& url, const QString& description, const QString& headers,
              int albumIndex) {
    // An item without an address could only fail, yet it would take a serial number and a
    // place in the lists.
    if (url.trimmed().isEmpty()) return;

    DownloadJob& job = engine->job;
    static const ST_PERLISTRECORD kNoAlbum;
    const ST_PERLISTRECORD* album = engine->albums.GetAlbum(albumIndex);
    if (!album) album = &kNoAlbum;
    const NamingRecord naming = job.Run().naming ? *job.Run().naming : engine->CurrentNaming();

    // The items may have been emptied or filled by someone else since the last call.
    if (job.usedPaths.size() != job.items.size()) {
        const QStringList paths = job.Paths();
        job.usedPaths = QSet<QString>(paths.begin(), paths.end());
        job.nextDuplicate.clear();
    }

    const int k = job.ItemCount();
    const QString serial = QString::number(k + 1);

    // Descriptions are cleaned like every other name, also when they look like an absolute
    // path: a web page never decides where a file goes.
    QString base;
    switch (naming.fileMode) {
    case FILE_MODE_DESCRIPTION:
        base = description;
        break;
    case FILE_MODE_ADDRESS: {
        const qsizetype slash = url.lastIndexOf(kSep);
        base = slash >= 1 ? url.mid(slash + 1) : serial;
        break;
    }
    default:
        base = serial;
        break;
    }

    QString name = NamingText(naming.filePrefix) + base + NamingText(naming.fileSuffix);
    name.replace(QStringLiteral("?1"), album->strName);
    name.replace(QStringLiteral("?2"), serial);
    name.replace(QStringLiteral("?3"), QString::number(albumIndex + 1));
    name.replace(QStringLiteral("?4"), QString::number(album->nScore));
    name.replace(QStringLiteral("?5"), QString::number(album->nNumber));
    name.replace(QStringLiteral("?6"), QString::number(engine->albums.nSelected));
    name.replace(QStringLiteral("?7"), QString::number(engine->albums.Count()));
    name.replace(QStringLiteral("?8"), engine->memo.userFolder);
    ReplaceList(name, NamingText(naming.replaceFrom), NamingText(naming.replaceTo));
    CleanName(name, 0xffff, true);

    const QString duplicateBase = name;

    if (k == 0) {
        QString folder = naming.folderMode == FOLDER_MODE_ALBUM ? album->strName : QString();
        folder = NamingText(naming.folderPrefix) + folder + NamingText(naming.folderSuffix);
        folder.replace(QStringLiteral("?1"), album->strName);
        folder.replace(QStringLiteral("?2"), QString::number(albumIndex + 1));
        CleanName(folder, 0xffff, false);
        // A long album name is cut to what the save folder takes, apart from the folders of
        // the run's other albums.
        if (!folder.isEmpty()) job.baseFolder += job.Run().folders.AlbumFolderName(job.baseFolder, folder) + kSep;
        if (!job.Run().dryRun && !QDir().mkdir(job.baseFolder) && !QFileInfo(job.baseFolder).isDir())
            qCDebug(lcDownloadJob) << "cannot create album folder" << job.baseFolder;
        job.folder = job.Run().folders.Claim(job.baseFolder, !job.Run().dryRun);
        job.folder->ReleaseAlbum(albumIndex);
        job.nameLimit = job.folder->NameLimit();
    }
    if (!job.folder) job.folder = job.Run().folders.Claim(job.baseFolder, !job.Run().dryRun);
    if (job.nameLimit <= 0) job.nameLimit = PictureNameLimit(job.baseFolder);
    // A long description is cut so that the name, with its extension or duplicate suffix and
    // the worker's temporary suffix, fits the folder.
    name = FitName(duplicateBase, QStringLiteral(".jpg"), job.nameLimit);
    // A picture saved by an earlier run keeps the name it got then; a fresh name never takes
    // the file of another recorded picture, nor a name another album of the run was given.
    FolderClaim& claim = *job.folder;
    const QString recorded = claim.RecordedName(url);
    auto taken = [&job, &claim, &url](const QString& candidate) {
        return job.usedPaths.contains(candidate) || claim.Taken(candidate, url);
    };
    if (!recorded.isEmpty() && !taken(recorded)) {
        name = recorded;
    } else if (taken(name)) {
        // Every form below the remembered number is taken already: names never leave paths
        // within an album.
        unsigned& next = job.nextDuplicate[duplicateBase];
        if (next == 0) next = 1;
        do {
            name = FitName(duplicateBase, QStringLiteral(" (%1).jpg").arg(next++), job.nameLimit);
        } while (taken(name));
    }

    if (job.items.isEmpty()) job.namedBy = CURLSource::LastPageOnThread();
    // The description is kept for album.json only: an album of thousands of pictures need not
    // hold them otherwise.
    job.items.append({url, name, headers, engine->writeMetadataThisRun ? description : QString()});
    job.usedPaths.insert(name);
    claim.Take(name, albumIndex);

    const int count = job.ItemCount();
    if (job.Run().listingShown) engine->Notify([albumIndex, count](RunObserver& o) { o.PhotoListProgress(albumIndex, count); });
    if (naming.flags & FLAG_NAMES_FILE) AppendOriginalName(engine, description, count, albumIndex);
}

namespace {

// What became of an album the pool downloaded, from what each of its items became.
AlbumResult PooledAlbumResult(const DownloadJob& album, bool stopped) {
    AlbumResult r;
    r.albumIndex = album.albumIndex;
    r.name = album.albumName;
    r.pictures = album.ItemCount();
    for (const uint8_t item : album.itemResults) {
        switch (item) {
        case ITEM_SAVED:
            ++r.saved;
            break;
        case ITEM_PRESENT:
            ++r.present;
            break;
        case ITEM_SKIPPED:
            ++r.skipped;
            break;
        case ITEM_FAILED:
            ++r.failed;
            break;
        default:
            ++r.notTried;
            break;
        }
    }
    if (r.failed == 0 && r.notTried == 0) {
        r.outcome = AlbumOutcome::Downloaded;
    } else if (stopped && r.notTried > 0) {
        r.outcome = AlbumOutcome::Stopped;
    } else {
        r.outcome = AlbumOutcome::Partly;
        r.reason = r.failed > 0 ? QStringLiteral("%1 of %2 pictures failed").arg(r.failed).arg(r.pictures)
                                : QStringLiteral("%1 of %2 pictures not tried").arg(r.notTried).arg(r.pictures);
    }
    return r;
}

} // namespace

void DownloadJobFunc(Engine* engine) {
    DownloadAlbums(engine, engine->RunSelection(), false);
}

void DownloadAlbums(Engine* engine, const QList<int>& selected, bool continuing) {
    DownloadJob& job = engine->job;
    RunResult run;
    auto refuse = [engine, &run, continuing](RunResult::Refusal kind, const QString& text) {
        engine->Tell(text);
        run.end = RunResult::End::Refused;
        run.refusalKind = kind;
        run.refusal = text;
        // A retry has begun the run already: it ends with what its pictures gave.
        if (continuing) {
            engine->EndDownloadRun(run);
            return;
        }
        engine->Notify([&run](RunObserver& o) { o.RunEnded(run); });
    };

    QString savePath = engine->RunSavePath().trimmed();
    run.savePath = savePath;
    if (savePath.isEmpty()) {
        refuse(RunResult::Refusal::NoSavePath, QStringLiteral("请先设置保存路径"));
        return;
    }
    const QString root = WithTrailingSeparator(savePath) + SafeFolderLevels(engine->memo.userFolder) +
                         SafeFolderLevels(engine->memo.subFolder);
    QString folderProblem;
    if (!job.Run().dryRun && !MakeFolderPath(engine, root, &folderProblem)) {
        // One box: which folder and why, with the advice under it.
        refuse(RunResult::Refusal::FolderNotCreated,
               folderProblem + QStringLiteral("\n请检测设置的保存路径是否有误"));
        return;
    }

    engine->Notify([](RunObserver& o) { o.RunStarted(); });
    job.baseFolder = root;
    if (!continuing) {
        job.Report().Reset();
        // Each run reads the folders' records afresh: other runs may have written them since.
        job.Run().folders.Clear();
    }
    // The run keeps the settings it started with: the 设置 menu may change them meanwhile.
    const NamingRecord naming = engine->CurrentNaming();
    job.Run().naming = naming;
    job.Run().redownload = job.Run().forceRedownload || (naming.flags & FLAG_REDOWNLOAD) != 0;

    const DownloadParams params = engine->CurrentDownloadParams();
    // The settings file repairs these on load; a slot changed in memory since must still
    // give a pool that downloads something and waits a sensible time.
    job.Run().threadCount = (params.threadCount >= 1 && params.threadCount <= 15) ? params.threadCount : 5;
    job.Run().timeoutSeconds = params.timeoutSeconds >= 10 ? params.timeoutSeconds : 30;
    job.Run().minKB = params.minKB;
    job.Run().maxKB = params.maxKB;

    // A retry's albums keep the names of the run they were selected in (?6).
    if (!continuing) engine->albums.nSelected = static_cast<int>(selected.size());
    const int albumTotal = static_cast<int>(selected.size());
    run.albumsSelected = albumTotal;
    run.listOnly = (naming.flags & FLAG_LIST_ONLY) != 0;

    // The run's bar counts the selected albums' pictures from the start, as the listing gave
    // them; an album without a count adds its pictures once its photo list is read. A retry's
    // albums join the pictures it fetched already.
    {
        int listed = 0, unknown = 0;
        for (const int albumIndex : selected) {
            const ST_PERLISTRECORD* album = engine->albums.GetAlbum(albumIndex);
            if (album && album->nCount >= 0)
                listed += album->nCount;
            else
                ++unknown;
        }
        engine->ExpectPictures(listed, unknown, !continuing);
    }
    // An album a stop kept the run from: its pictures are those the listing counted.
    auto notReached = [engine](AlbumResult& r) {
        const ST_PERLISTRECORD* album = engine->albums.GetAlbum(r.albumIndex);
        r.outcome = AlbumOutcome::Stopped;
        r.reached = false;
        r.countKnown = album && album->nCount >= 0;
        r.pictures = r.countKnown ? album->nCount : 0;
        r.notTried = r.pictures;
    };

    // Each album's result, in the order the albums were selected; the pool closes albums on
    // its own thread.
    std::mutex resultsMutex;
    std::vector<AlbumResult> results(static_cast<size_t>(albumTotal));
    std::vector<bool> ended(static_cast<size_t>(albumTotal), false);
    // Albums a retry lists again (their pictures were never named), by number.
    std::vector<bool> listAgain(static_cast<size_t>(albumTotal), false);
    auto markListAgain = [&listAgain](int number) { listAgain[static_cast<size_t>(number - 1)] = true; };
    auto endAlbum = [&](int number, const AlbumResult& result) {
        {
            std::lock_guard lock(resultsMutex);
            results[static_cast<size_t>(number - 1)] = result;
            ended[static_cast<size_t>(number - 1)] = true;
        }
        engine->Notify([&result](RunObserver& o) { o.AlbumEnded(result); });
    };

    // One pool for the whole run, and photo lists read side by side: while albums download,
    // the photo lists of the next ones are read, and each album joins the pool as soon as its
    // list is complete and the albums before it have joined. The job thread takes the listings
    // in album order and names their photos here, so every album gets its folder, names and
    // files as if the lists had been read one after another; the pool closes the albums in
    // that order with the post-steps below.
    auto closeAlbum = [engine, naming, &endAlbum](DownloadJob& album, bool started) {
        const uint16_t postFlags = naming.flags;
        if (started && (postFlags & FLAG_FIX_FORMATS)) FixFormats(album);
        // album.json tells when each picture was saved: before the order fix rewrites the times.
        WriteAlbumMetadataFor(engine, album, album.albumIndex);
        if (started && (postFlags & FLAG_FIX_ORDER)) FixOrder(album);
        EndAlbumAccounting(album);
        endAlbum(album.albumNumber, PooledAlbumResult(album, album.Stop() != 0));
    };
    PicturePool pool(engine, job.Run().threadCount, engine->stop.Flag(), nullptr, closeAlbum);
    if (!pool.Running()) engine->Tell(QStringLiteral("Create thread:DownPicFunc failed."));
    job.poolRunning = 1;

    const int site = engine->siteIndex;
    const bool hasLister = site >= 0 && site != SITE_PCHOME && site < kSiteCount;
    const PhotoLister lister = hasLister ? engine->sites->Photos(site, engine->siteVariant) : PhotoLister();
    std::optional<PhotoListers> listers;
    if (hasLister && lister) listers.emplace(engine, lister, selected, job.Run().threadCount, pool);

    int runTotal = 0;
    int albumNumber = 0;
    for (const int albumIndex : selected) {
        // After a stop, the albums whose lists were read still say what they had.
        if (engine->stop.Requested() && !listers) break;
        ++albumNumber;
        job.ClearItems();
        job.baseFolder = root;
        AlbumListing* listing = listers ? &listers->Listing(albumNumber) : nullptr;
        pool.BeginListing(albumIndex, albumNumber, albumTotal, [engine, listing] {
            if (listing) listing->ShowTexts(engine);
        });
        // The pool no longer shows the album before this one: its listing can go.
        if (listers && albumNumber > 1) listers->Forget(albumNumber - 1);
        engine->Notify([=](RunObserver& o) { o.AlbumStarted(albumIndex, albumNumber, albumTotal); });

        AlbumResult result;
        result.albumIndex = albumIndex;
        if (!hasLister) {
            engine->Tell(QStringLiteral("Error ListType Code."));
            result.outcome = AlbumOutcome::ListFailed;
            result.reason = QStringLiteral("the service has no photo lister");
            endAlbum(albumNumber, result);
            continue;
        }
        RequestFailure listFailure;
        QString note;
        if (listing) {
            // The photos are named here, in album order, as the lister hands them over. An album
            // whose list was read before its turn, when the run was stopped meanwhile, keeps
            // its photos off the disk: they only count.
            int stoppedBeforeItsTurn = 0;
            for (bool last = false; !last;) {
                QList<Photo> photos;
                last = listers->Take(albumNumber, photos);
                if (engine->stop.Requested() && job.ItemCount() == 0) {
                    stoppedBeforeItsTurn += static_cast<int>(photos.size());
                    continue;
                }
                for (Photo& photo : photos) {
                    AddPhoto(engine, photo.url, photo.description, photo.headers, albumIndex);
                    photo = Photo(); // what the job keeps of it is its own now
                }
            }
            if (!listing->started) break; // stopped before a lister took it
            {
                std::lock_guard lock(listing->mutex);
                listFailure = listing->failure;
                note = listing->note;
                job.namedBy = listing->namedBy;
            }
            if (stoppedBeforeItsTurn > 0) {
                const ST_PERLISTRECORD* album = engine->albums.GetAlbum(albumIndex);
                result.name = album ? album->strName : QString();
                // Its list was read, but no picture of it was named: the run did not reach it.
                result.pictures = stoppedBeforeItsTurn;
                result.notTried = stoppedBeforeItsTurn;
                result.outcome = AlbumOutcome::Stopped;
                result.reached = false;
                run.pictures += stoppedBeforeItsTurn;
                markListAgain(albumNumber);
                endAlbum(albumNumber, result);
                continue;
            }
        }
        {
            const ST_PERLISTRECORD* album = engine->albums.GetAlbum(albumIndex);
            result.name = album ? album->strName : QString();
        }
        result.pictures = job.ItemCount();
        const bool stoppedEmpty = job.ItemCount() == 0 && engine->stop.Requested();
        if (!stoppedEmpty) {
            const ST_PERLISTRECORD* album = engine->albums.GetAlbum(albumIndex);
            engine->AlbumCounted(album ? album->nCount : -1, job.ItemCount());
        }

        if (job.ItemCount() == 0) {
            // Nothing to download: say why, as far as the lister let us know.
            if (stoppedEmpty) {
                notReached(result);
                markListAgain(albumNumber);
            } else if (!note.isEmpty()) {
                result.outcome = AlbumOutcome::Skipped;
                result.reason = note;
            } else if (listFailure.Failed()) {
                result.outcome = AlbumOutcome::ListFailed;
                markListAgain(albumNumber);
                result.reason = listFailure.host.isEmpty()
                                    ? listFailure.reason
                                    : QStringLiteral("%1 (%2)").arg(listFailure.host, listFailure.reason);
            } else {
                result.outcome = AlbumOutcome::Empty;
            }
            endAlbum(albumNumber, result);
            continue;
        }
        run.pictures += job.ItemCount();
        if (engine->stop.Requested()) {
            // Stopped while the lister ran: its pictures stay undownloaded, and say so.
            NoteAlbumNotTried(job, result.name);
            result.outcome = AlbumOutcome::Stopped;
            result.notTried = job.ItemCount();
            endAlbum(albumNumber, result);
            continue;
        }
        runTotal += job.ItemCount();

        if (job.Run().dryRun) {
            job.Run().dryRun(job);
            result.outcome = AlbumOutcome::Listed;
            endAlbum(albumNumber, result);
            continue;
        }
        if (naming.flags & FLAG_LIST_ONLY) {
            QString listName = result.name;
            CleanName(listName, 0xffff, true);
            if (!WriteManagerList(job, job.baseFolder + job.Run().folders.AlbumFolderName(job.baseFolder, listName,
                                                                                     QStringLiteral(".lst"))))
                qCDebug(lcDownloadJob) << "cannot write the list of" << listName;
            result.outcome = AlbumOutcome::Listed;
            endAlbum(albumNumber, result);
            continue;
        }

        BeginAlbumAccounting(job, result.name);
        auto album = std::make_shared<DownloadJob>();
        album->TakeAlbumFrom(job);
        album->albumIndex = albumIndex;
        album->albumNumber = albumNumber;
        pool.Add(std::move(album), albumNumber, albumTotal);
    }
    // Listers still at work after a stop end within a second.
    if (listers) listers->Finish();
    // The last albums finish downloading (or, after a stop, end their pictures under way).
    pool.Finish();
    job.poolRunning = 0;
    job.Run().listingShown = true;
    job.Run().naming.reset();
    // The folders' records and names are the run's: nothing of them is kept between runs.
    job.Run().folders.Clear();

    // A full disk or an unwritable folder stops the run with one message, not one per picture.
    const QString stopMessage = job.Report().Counts().stopMessage;
    if (!stopMessage.isEmpty()) engine->Tell(stopMessage);
    run.counts = job.Report().Counts();
    // A full disk stops the pool as a stop does, but the user did not ask for it: the run ends
    // incomplete, with its message, not as stopped.
    const bool stopped = engine->stop.Requested() && run.counts.stopMessage.isEmpty();
    // Albums a stop left before their turn.
    for (int i = 0; i < albumTotal; ++i) {
        if (ended[static_cast<size_t>(i)]) continue;
        AlbumResult& r = results[static_cast<size_t>(i)];
        r.albumIndex = selected.at(i);
        const ST_PERLISTRECORD* album = engine->albums.GetAlbum(r.albumIndex);
        r.name = album ? album->strName : QString();
        notReached(r);
        listAgain[static_cast<size_t>(i)] = true;
    }
    run.albums = QList<AlbumResult>(results.begin(), results.end());
    for (int i = 0; i < albumTotal; ++i)
        if (listAgain[static_cast<size_t>(i)]) run.albumsToListAgain.append(selected.at(i));
    run.end = stopped ? RunResult::End::Stopped : RunResult::End::Finished;
    if (runTotal > 0 && (naming.flags & FLAG_OPEN_FOLDER)) run.folderToOpen = job.baseFolder;
    engine->EndDownloadRun(run);
}
