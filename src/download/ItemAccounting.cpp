#include "download/ItemAccounting.h"

#include "download/DownProc.h"
#include "download/DownloadJob.h"
#include "download/FileNames.h"
#include "web/URLSource2.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccounting, "corvane.download.accounting", QtWarningMsg)

namespace {

void SetResult(DownloadJob& job, int index, ItemResult result) {
    if (index >= 0 && size_t(index) < job.itemResults.size()) job.itemResults[size_t(index)] = result;
}

FailedPicture Describe(const DownloadJob& job, int index, const QString& reason) {
    FailedPicture p;
    p.album = job.albumName;
    const AlbumItem item = job.Item(index);
    p.url = item.url;
    p.reason = reason;
    p.folder = job.baseFolder;
    p.path = item.path;
    p.headers = item.headers;
    p.namedBy = job.namedBy;
    return p;
}

// Each saved picture is appended to the folder's record at once: a killed run loses none.
void NoteSavedInRecord(DownloadJob& job, int index) {
    QString error;
    if (job.folder && !job.folder->NoteSaved(job.Item(index).url, job.Item(index).path, &error))
        qCWarning(lcAccounting) << "cannot keep the record of" << job.baseFolder << error;
}

void NoteNotSavedInRecord(DownloadJob& job, int index) {
    if (job.folder) job.folder->NoteNotSaved(job.Item(index).url);
}

} // namespace

bool ItemAlreadyPresent(DownloadJob& job, int index) {
    if (job.Run().redownload || index < 0 || index >= job.ItemCount()) return false;
    const QString name = job.items.at(index).path;
    if (!job.folder || !job.folder->Holds(job.items.at(index).url, name)) return false;
    const QString file = ItemFilePath(job, index);
    if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
    SetResult(job, index, ITEM_PRESENT);
    job.Report().AddPresent();
    return true;
}

void NoteItemFetched(DownloadJob& job, int index, const WebResponse& answer, bool recorded) {
    const RequestFailure& failure = answer.failure;
    if (answer.ok) {
        SetResult(job, index, ITEM_SAVED);
        // What reached the disk, whatever the service announced or the transfer carried.
        job.Report().AddSaved(qint64(answer.savedBytes));
        if (!recorded) NoteSavedInRecord(job, index);
        return;
    }
    // A saved line written before a rename that then failed stays: its file is missing, so it
    // only keeps the name for the address, as after a kill between the two.
    NoteNotSavedInRecord(job, index);
    switch (failure.kind) {
    case FailureKind::BelowMinimum:
    case FailureKind::AboveMaximum:
        SetResult(job, index, ITEM_SKIPPED);
        job.Report().AddSkipped();
        return;
    case FailureKind::AboveCeiling:
        // Not the user's limits: a picture no picture can be. It failed, with its own reason.
        SetResult(job, index, ITEM_FAILED);
        job.Report().AddFailed(Describe(job, index, QStringLiteral("larger than 256 MiB")));
        return;
    case FailureKind::WriteError: {
        const QString reason = QStringLiteral("write error: %1").arg(failure.reason);
        SetResult(job, index, ITEM_FAILED);
        job.Report().AddFailed(Describe(job, index, reason));
        // The disk takes no file of this name (too long, characters it refuses): the next
        // picture has a name of its own.
        if (IsNameError(failure.systemError)) return;
        job.Report().SetStopMessage(
            QStringLiteral("下载已停止：无法在文件夹 %1 中写入图片（%2）。已保存的图片保持不变。")
                .arg(job.baseFolder, failure.reason));
        job.Stop() = 1;
        return;
    }
    default:
        break;
    }
    if (job.Stop()) {
        // Cut off by a stop: the picture was not really tried, and the next run fetches it.
        return;
    }
    QString reason = failure.reason;
    if (failure.kind == FailureKind::None || reason.isEmpty()) reason = QStringLiteral("not saved");
    SetResult(job, index, ITEM_FAILED);
    job.Report().AddFailed(Describe(job, index, reason));
}

void NoteItemFailed(DownloadJob& job, int index, const QString& reason) {
    NoteNotSavedInRecord(job, index);
    SetResult(job, index, ITEM_FAILED);
    job.Report().AddFailed(Describe(job, index, reason));
}

bool NoteItemArriving(DownloadJob& job, int index, qint64 sinceMs) {
    if (!job.folder) return false;
    QString error;
    const AlbumItem& item = job.items.at(index);
    const bool recorded = job.folder->NoteArriving(item.url, item.path, sinceMs, &error);
    if (!error.isEmpty()) qCWarning(lcAccounting) << "cannot keep the record of" << job.baseFolder << error;
    return recorded;
}

void NoteAlbumNotTried(DownloadJob& job, const QString& albumName) {
    job.albumName = albumName;
    for (int i = 0; i < job.ItemCount(); ++i)
        job.Report().AddNotTried(Describe(job, i, QStringLiteral("not tried")));
}

void BeginAlbumAccounting(DownloadJob& job, const QString& albumName) {
    job.albumName = albumName;
    // Uses the item count of this moment: an item added later would have no entry and end up as
    // not tried.
    job.itemResults.assign(size_t(job.ItemCount()), ITEM_PENDING);
}

void EndAlbumAccounting(DownloadJob& job) {
    std::vector<std::pair<QString, QString>> there;
    for (int i = 0; i < job.ItemCount(); ++i) {
        const uint8_t result =
            size_t(i) < job.itemResults.size() ? job.itemResults[size_t(i)] : uint8_t(ITEM_PENDING);
        if (result == ITEM_PENDING)
            job.Report().AddNotTried(Describe(job, i, QStringLiteral("not tried")));
        else if (result == ITEM_SAVED || result == ITEM_PRESENT)
            there.emplace_back(job.items.at(i).url, job.items.at(i).path);
    }
    QString error;
    if (job.folder && !job.folder->EndAlbum(there, &error))
        qCWarning(lcAccounting) << "cannot keep the record of" << job.baseFolder << error;
}
