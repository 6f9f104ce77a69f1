#include "BatchDownload.h"

#include "AlbumStates.h"
#include "QueuedCall.h"
#include "WindowTexts.h"
#include "app/CorvaneDlg.h"

#include <QTimer>

QStringList AddressLines(const QString& text) {
    QStringList addresses;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.remove(QChar(0xFEFF)); // a byte order mark of a file saved on Windows
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) addresses << line;
    }
    return addresses;
}

QString BatchOwnerText(const BatchOwner& owner) {
    if (!owner.ran) return QStringLiteral("%1：未开始").arg(owner.address);
    if (!owner.problem.isEmpty()) return QStringLiteral("%1：%2").arg(owner.address, owner.problem);
    QString text = QStringLiteral("%1：%2个相册，保存%3张").arg(owner.address).arg(owner.albums).arg(owner.counts.saved);
    if (owner.counts.present > 0) text += QStringLiteral("，已存在%1张").arg(owner.counts.present);
    if (owner.counts.failed > 0) text += QStringLiteral("，失败%1张").arg(owner.counts.failed);
    if (!owner.albumsLeft.isEmpty()) text += QStringLiteral("，未下载相册%1个").arg(owner.albumsLeft.size());
    if (owner.stopped) text += QStringLiteral("，已终止");
    return text;
}

BatchDownload::BatchDownload(CCorvaneDlg& dlg, AlbumStates* states, QObject* parent)
    : QObject(parent), dlg_(dlg), states_(states) {
    dlg_.AddObserver(this);
}

BatchDownload::~BatchDownload() {
    dlg_.RemoveObserver(this);
}

bool BatchDownload::Start(const QStringList& addresses, const QString& savePath) {
    if (running_ || addresses.isEmpty() || dlg_.IsBusy()) return false;
    owners_.clear();
    for (const QString& address : addresses) {
        BatchOwner owner;
        owner.address = address;
        owners_.append(owner);
    }
    savePath_ = savePath;
    current_ = -1;
    stopAsked_ = false;
    running_ = true;
    Q_EMIT Progress(0);
    NextOwner();
    return true;
}

void BatchDownload::Stop() {
    if (!running_) return;
    stopAsked_ = true;
    dlg_.RequestStop();
}

// An observer hears a run's end while the run is still in its busy state: the next step waits
// until the engine takes a new run.
void BatchDownload::WhenIdle(void (BatchDownload::*next)()) {
    if (!dlg_.IsBusy()) {
        (this->*next)();
        return;
    }
    QTimer::singleShot(10, this, [this, next] { WhenIdle(next); });
}

void BatchDownload::NextOwner() {
    if (stopAsked_ || current_ + 1 >= owners_.size()) {
        Finish();
        return;
    }
    ++current_;
    BatchOwner& owner = owners_[current_];
    owner.ran = true;
    Q_EMIT OwnerStarted(current_);
    Q_EMIT Progress(current_ * 1000 / int(owners_.size()));
    const int site = SiteForInput(owner.address, dlg_.siteIndex);
    if (!dlg_.StartListing(owner.address, site)) {
        owner.problem = QStringLiteral("无法开始获取相册");
        OwnerDone();
    }
}

void BatchDownload::ListingEnded(const ListingResult& result) {
    QueueOn(this, [this, result] {
        if (!running_) return;
        listing_ = result;
        WhenIdle(&BatchDownload::DownloadListed);
    });
}

void BatchDownload::DownloadListed() {
    BatchOwner& owner = owners_[current_];
    owner.albums = listing_.albums;
    if (listing_.stopped || stopAsked_) {
        owner.stopped = true;
        owner.problem = QStringLiteral("获取相册时已终止");
        OwnerDone();
        return;
    }
    if (listing_.albums == 0) {
        QString why = !listing_.refusal.isEmpty() ? listing_.refusal
                      : !listing_.hasLister       ? QStringLiteral("该网站没有相册列表功能")
                      : listing_.failure.Failed()  ? WithChineseReasons(ListingFailureText(listing_.failure))
                                                   : QStringLiteral("请检查地址和网站");
        owner.problem = QStringLiteral("没有获取到相册（%1）").arg(why);
        OwnerDone();
        return;
    }
    QList<int> albums;
    for (int i = 0; i < listing_.albums; ++i) albums.append(i);
    if (states_) states_->Expect(albums);
    if (!dlg_.StartDownload(albums, savePath_)) {
        owner.problem = QStringLiteral("无法开始下载");
        OwnerDone();
    }
}

void BatchDownload::RunEnded(const RunResult& result) {
    QueueOn(this, [this, result] {
        if (!running_ || current_ < 0) return;
        run_ = result;
        WhenIdle(&BatchDownload::OwnerDone);
    });
}

void BatchDownload::RunProgress(int done, int total, bool) {
    QueueOn(this, [this, done, total] {
        if (!running_ || current_ < 0 || owners_.isEmpty()) return;
        const int part = total > 0 ? std::min(done, total) * 1000 / total : 0;
        Q_EMIT Progress((current_ * 1000 + part) / int(owners_.size()));
    });
}

void BatchDownload::OwnerDone() {
    BatchOwner& owner = owners_[current_];
    if (owner.problem.isEmpty()) {
        if (run_.end == RunResult::End::Refused) {
            owner.problem = run_.refusal;
        } else {
            owner.counts = run_.counts;
            owner.stopped = run_.end == RunResult::End::Stopped;
            const RunLeftovers left = dlg_.LastRun();
            owner.failures = left.failures;
            owner.notTried = left.notTried;
            owner.albumsLeft = left.albumsLeft;
        }
    }
    run_ = RunResult();
    Q_EMIT OwnerEnded(current_);
    // Each step is a turn of the window's loop: a long batch never deepens the stack.
    QTimer::singleShot(0, this, [this] { NextOwner(); });
}

void BatchDownload::Finish() {
    running_ = false;
    Q_EMIT Progress(1000);
    Q_EMIT Finished();
}
