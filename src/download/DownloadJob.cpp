#include "download/DownloadJob.h"

#include "app/CorvaneDlg.h"
#include "download/AlbumMetadata.h"
#include "download/DownProc.h"
#include "download/ItemAccounting.h"
#include "download/OutputLists.h"
#include "web/StringCtrl.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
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

void DownloadJob::ClearItems() {
    urls.clear();
    paths.clear();
    headers.clear();
    descriptions.clear();
    usedPaths.clear();
    nextDuplicate.clear();
    itemResults.clear();
    albumName.clear();
    record.Clear();
}

bool MakeFolderPath(CCorvaneDlg* dlg, const QString& path) {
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
        if (!QDir().mkdir(level) && !QFileInfo(level).isDir()) {
            qCDebug(lcDownloadJob) << "cannot create" << level;
            if (dlg) dlg->MessageBox(level);
            return false;
        }
    }
    return true;
}

void AddPhoto(CCorvaneDlg* dlg, const QString& url, const QString& description, const QString& headers,
              int albumIndex) {
    // An item without an address could only fail, yet it would take a serial number and a
    // place in the lists.
    if (url.trimmed().isEmpty()) return;

    DownloadJob& job = dlg->job;
    static const ST_PERLISTRECORD kNoAlbum;
    const ST_PERLISTRECORD* album = dlg->albums.GetAlbum(albumIndex);
    if (!album) album = &kNoAlbum;
    const NamingRecord naming = dlg->CurrentNaming();

    // paths may have been emptied or filled by someone else since the last call.
    if (job.usedPaths.size() != job.paths.size()) {
        job.usedPaths = QSet<QString>(job.paths.begin(), job.paths.end());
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
    name.replace(QStringLiteral("?6"), QString::number(dlg->albums.nSelected));
    name.replace(QStringLiteral("?7"), QString::number(dlg->albums.Count()));
    name.replace(QStringLiteral("?8"), dlg->userFolder);
    ReplaceList(name, NamingText(naming.replaceFrom), NamingText(naming.replaceTo));
    CleanName(name, 0xffff, true);

    const QString duplicateBase = name;
    name += QStringLiteral(".jpg");

    if (k == 0) {
        QString folder = naming.folderMode == FOLDER_MODE_ALBUM ? album->strName : QString();
        folder = NamingText(naming.folderPrefix) + folder + NamingText(naming.folderSuffix);
        folder.replace(QStringLiteral("?1"), album->strName);
        folder.replace(QStringLiteral("?2"), QString::number(albumIndex + 1));
        CleanName(folder, 0xffff, false);
        if (!folder.isEmpty()) job.baseFolder += folder + kSep;
        if (!QDir().mkdir(job.baseFolder) && !QFileInfo(job.baseFolder).isDir())
            qCDebug(lcDownloadJob) << "cannot create album folder" << job.baseFolder;
        job.record.Load(job.baseFolder);
    }
    // A picture saved by an earlier run keeps the name it got then; a fresh name never takes
    // the file of another recorded picture.
    const QString recorded = job.record.NameOf(url);
    auto taken = [&job, &url](const QString& candidate) {
        if (job.usedPaths.contains(candidate)) return true;
        const QString owner = job.record.OwnerOf(candidate);
        return !owner.isEmpty() && owner != url;
    };
    if (!recorded.isEmpty() && !job.usedPaths.contains(recorded)) {
        name = recorded;
    } else if (taken(name)) {
        // Every form below the remembered number is taken already: names never leave paths
        // within an album.
        unsigned& next = job.nextDuplicate[duplicateBase];
        if (next == 0) next = 1;
        do {
            name = QStringLiteral("%1 (%2).jpg").arg(duplicateBase).arg(next++);
        } while (taken(name));
    }

    job.urls.append(url);
    job.paths.append(name);
    job.headers.append(headers);
    job.descriptions.append(description);
    job.usedPaths.insert(name);

    const int count = job.ItemCount();
    dlg->SetStatus2(QString::asprintf("已获取到%d张图片信息", count));
    if (naming.flags & FLAG_NAMES_FILE) AppendOriginalName(dlg, description, count, albumIndex);
}

void DownloadJobFunc(CCorvaneDlg* dlg) {
    DownloadJob& job = dlg->job;

    QString savePath = dlg->view->ControlText(IDC_SAVEPATH).trimmed();
    if (savePath.isEmpty()) {
        dlg->MessageBox(QStringLiteral("请先设置保存路径"));
        dlg->downState = 0;
        return;
    }
    const QString root = WithTrailingSeparator(savePath) + SafeFolderLevels(dlg->userFolder) +
                         SafeFolderLevels(dlg->subFolder);
    if (!MakeFolderPath(dlg, root)) {
        dlg->MessageBox(QStringLiteral("请检测设置的保存路径是否有误"));
        dlg->downState = 0;
        return;
    }

    dlg->BeginDownload();
    job.baseFolder = root;
    job.report.Reset();
    job.redownload = job.forceRedownload || (dlg->CurrentNaming().flags & FLAG_REDOWNLOAD) != 0;

    const DownloadParams params = dlg->CurrentDownloadParams();
    // The settings file repairs these on load; a slot changed in memory since must still
    // give a pool that downloads something and waits a sensible time.
    job.threadCount = (params.threadCount >= 1 && params.threadCount <= 15) ? params.threadCount : 5;
    job.timeoutSeconds = params.timeoutSeconds >= 10 ? params.timeoutSeconds : 30;
    job.minKB = params.minKB;
    job.maxKB = params.maxKB;

    const QList<int> selected = dlg->GetSelectedAlbums();
    dlg->albums.nSelected = static_cast<int>(selected.size());

    int runTotal = 0;
    uint16_t albumNumber = 0;
    for (const int albumIndex : selected) {
        if (dlg->downState == 3) break;
        ++albumNumber;
        job.ClearItems();
        job.baseFolder = root;
        dlg->SetStatus1(QString::asprintf("正在下载第%d/%d个图集", int(albumNumber), int(selected.size())));
        dlg->SetStatus2(QStringLiteral("......"));

        const int site = dlg->siteIndex;
        if (site < 0 || site == SITE_PCHOME || site >= kSiteCount) {
            dlg->MessageBox(QStringLiteral("Error ListType Code."));
            continue;
        }
        if (const PhotoLister lister = dlg->sites->Photos(site, dlg->siteVariant)) lister(dlg, albumIndex);

        if (job.ItemCount() == 0) continue;
        if (dlg->downState == 3) {
            // Stopped while the lister ran: its pictures stay undownloaded, and say so.
            job.report.AddNotTried(job.ItemCount());
            continue;
        }
        runTotal += job.ItemCount();

        const uint16_t flags = dlg->CurrentNaming().flags;
        if (flags & FLAG_LIST_ONLY) {
            const ST_PERLISTRECORD* album = dlg->albums.GetAlbum(albumIndex);
            QString listName = album ? album->strName : QString();
            CleanName(listName, 0xffff, true);
            if (!WriteManagerList(job, job.baseFolder + listName + QStringLiteral(".lst")))
                qCDebug(lcDownloadJob) << "cannot write the list of" << listName;
            continue;
        }

        dlg->SetStatus2(QStringLiteral("已开始下载图片"));
        {
            const ST_PERLISTRECORD* album = dlg->albums.GetAlbum(albumIndex);
            BeginAlbumAccounting(job, album ? album->strName : QString());
        }
        job.poolStop = 0;
        // A stop pressed between the check above and the line before must not be lost.
        if (dlg->downState == 3) job.poolStop = 1;
        try {
            std::thread pool(DownPicFunc, dlg);
            pool.join();
        } catch (const std::system_error&) {
            dlg->MessageBox(QStringLiteral("Create thread:DownPicFunc failed."));
        }
        const uint16_t postFlags = dlg->CurrentNaming().flags;
        if (postFlags & FLAG_FIX_FORMATS) FixFormats(job);
        if (postFlags & FLAG_FIX_ORDER) FixOrder(job);
        EndAlbumAccounting(job);
        WriteAlbumMetadataFor(dlg, job, albumIndex);
    }

    // A full disk or an unwritable folder stops the run with one message, not one per picture.
    const QString stopMessage = job.report.Counts().stopMessage;
    if (!stopMessage.isEmpty()) dlg->MessageBox(stopMessage);
    dlg->EndDownload();
    if (runTotal > 0 && (dlg->CurrentNaming().flags & FLAG_OPEN_FOLDER))
        dlg->view->OpenFolder(job.baseFolder);
}
