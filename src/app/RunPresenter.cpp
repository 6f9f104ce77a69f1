// The presenter's half of the controller: what the engine reports, worded into the window's
// designed status lines, captions, bars and enabled states. Every event comes on an engine
// thread; the view marshals what touches widgets.

#include "app/CorvaneDlg.h"

void CCorvaneDlg::ListingCleared() {
    SetupGrid();
    view->ClearThumbnails();
}

void CCorvaneDlg::ListingStarted() {
    BeginListing();
    // The listing's rows come without covers, which are fetched together at its end.
    DeferCovers(true);
}

void CCorvaneDlg::AlbumListed(int albumIndex) {
    ShowAlbumRow(albumIndex);
}

void CCorvaneDlg::AlbumRenamed(int albumIndex) {
    ShowAlbumName(albumIndex);
}

void CCorvaneDlg::ListingEnded(const ListingResult& result) {
    // A refused listing never entered its busy state: its message was all it had to say.
    if (!result.refusal.isEmpty()) return;
    DeferCovers(false);
    if (previewMode.load() == 1) LoadCovers([this] { return engine_.stop.Requested(); });
    const int count = albums.Count();
    view->GridChanged();
    SetListCaption(QStringLiteral("相册列表(共%1个)").arg(count));
    if (result.NeverReachedTheService())
        SetStatus1(ListingFailureText(result.failure));
    else
        SetStatus1(QStringLiteral("获取相册列表完成，共%1个").arg(count));
    EndListing(result);
}

void CCorvaneDlg::RunStarted() {
    BeginDownload();
}

void CCorvaneDlg::AlbumShown(int, int number, int total) {
    SetStatus1(QString::asprintf("正在下载第%d/%d个图集", number, total));
    SetStatus2(QStringLiteral("......"));
}

void CCorvaneDlg::RetryAlbumStarted(int number, int total) {
    SetStatus1(QStringLiteral("正在重试第%1/%2个图集的失败图片").arg(number).arg(total));
    SetStatus2(QStringLiteral("已开始下载图片"));
}

void CCorvaneDlg::PhotoListProgress(int, int photos) {
    SetStatus2(QString::asprintf("已获取到%d张图片信息", photos));
}

void CCorvaneDlg::PicturesStarted(int, int number, int total, int pictures, bool announce) {
    if (pictures > 0) view->SetProgress(0, pictures);
    // An album without a place in a run (a retry's folder) has its own first line.
    if (number == 0) return;
    if (announce) SetStatus1(QString::asprintf("正在下载第%d/%d个图集", number, total));
    SetStatus2(QStringLiteral("已开始下载图片"));
}

void CCorvaneDlg::PictureProgress(int, int done, int total) {
    SetStatus2(QString::asprintf("已下载%d/%d......", done, total));
    view->SetProgress(done, total);
}

void CCorvaneDlg::AlbumPicturesDone(unsigned seconds, unsigned items) {
    OnDownloadDone(seconds, items);
}

void CCorvaneDlg::RunProgress(int done, int total, bool totalFinal) {
    view->ShowRunProgress(done, total, totalFinal);
}

void CCorvaneDlg::RunBytesSaved(qint64 bytes) {
    view->ShowRunBytes(bytes);
}

void CCorvaneDlg::RunPaused(bool paused) {
    view->SetControlText(IDC_PAUSE, paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    view->ShowRunPaused(paused);
}

void CCorvaneDlg::RunEnded(const RunResult& result) {
    // A refused download never entered its busy state: its message was all it had to say.
    if (!result.begun) return;
    EndDownload(result);
    if (!result.folderToOpen.isEmpty()) view->OpenFolder(result.folderToOpen);
}
