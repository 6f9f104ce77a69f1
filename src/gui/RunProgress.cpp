#include "RunProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

namespace {
// The speed follows the last few seconds, so a slow album early on does not skew it for long.
constexpr qint64 kSpeedWindowMs = 8000;
} // namespace

RunProgress::RunProgress(QWidget* parent) : QWidget(parent) {
    timer_.start();
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("runBar"));
    bar_->setFormat(QStringLiteral("%p%"));
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    speed_ = new QLabel(this);
    speed_->setTextFormat(Qt::PlainText);
    bytes_ = new QLabel(this);
    bytes_->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_, 1);
    layout->addWidget(count_);
    layout->addWidget(speed_);
    layout->addWidget(bytes_);
    Reset();
}

qint64 RunProgress::Now() const {
    return clock_ ? clock_() : timer_.elapsed();
}

void RunProgress::Reset() {
    running_ = false;
    paused_ = false;
    lastDone_ = 0;
    savedBytes_ = 0;
    samples_.clear();
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    count_->clear();
    speed_->clear();
    bytes_->clear();
}

void RunProgress::Start() {
    Reset();
    running_ = true;
    startMs_ = Now();
    samples_.append({startMs_, 0, 0});
    speed_->setText(QStringLiteral("正在读取图片列表…"));
}

void RunProgress::Update(int done, int known, bool totalFinal) {
    known = std::max(known, 0);
    done = std::clamp(done, 0, std::max(known, 0));
    bar_->setRange(0, std::max(known, 1));
    bar_->setValue(done);
    bar_->setTextVisible(known > 0);
    count_->setText(totalFinal ? QStringLiteral("全部 %1/%2").arg(done).arg(known)
                               : QStringLiteral("全部 %1/至少%2").arg(done).arg(known));
    lastDone_ = done;
    if (!running_) return;
    if (paused_) {
        speed_->setText(QStringLiteral("已暂停"));
        return;
    }

    const qint64 now = Now();
    samples_.append({now, done, savedBytes_});
    while (samples_.size() > 2 && now - samples_.at(1).ms >= kSpeedWindowMs)
        samples_.removeFirst();
    const Sample& since = samples_.first();
    const qint64 spanMs = now - since.ms;
    const int gained = done - since.done;
    const qint64 bytesGained = savedBytes_ - since.bytes;
    if (spanMs <= 0 || gained <= 0) {
        speed_->setText(done >= known && known > 0 ? QString() : QStringLiteral("正在计算速度…"));
        return;
    }
    const double perSecond = gained * 1000.0 / double(spanMs);
    QString text = QStringLiteral("%1张/秒").arg(perSecond, 0, 'f', perSecond < 10 ? 1 : 0);
    if (bytesGained > 0) text += QLatin1Char(' ') + ByteSpeedText(bytesGained * 1000.0 / double(spanMs));
    const int left = known - done;
    if (left > 0)
        text += (totalFinal ? QStringLiteral("，剩余") : QStringLiteral("，剩余至少")) +
                DurationText(qint64(left / perSecond + 0.5));
    speed_->setText(text);
}

void RunProgress::SetPaused(bool paused) {
    if (!running_ || paused == paused_) return;
    paused_ = paused;
    samples_.clear();
    // The pause is no part of the speed: it starts again from the resume.
    if (!paused) samples_.append({Now(), lastDone_, savedBytes_});
    speed_->setText(paused ? QStringLiteral("已暂停") : QStringLiteral("正在计算速度…"));
}

qint64 RunProgress::Finish() {
    const qint64 seconds = running_ ? (Now() - startMs_) / 1000 : 0;
    running_ = false;
    paused_ = false;
    samples_.clear();
    speed_->clear();
    return seconds;
}

void RunProgress::SetBytes(qint64 bytes) {
    savedBytes_ = std::max<qint64>(bytes, 0);
    if (savedBytes_ > 0) bytes_->setText(QStringLiteral("保存") + ByteText(savedBytes_));
}

namespace {
// One decimal while the number is small, none once the decimal says nothing more.
QString Scaled(double value, const char* unit) {
    return QStringLiteral("%1 %2").arg(value, 0, 'f', value < 100 ? 1 : 0).arg(QLatin1String(unit));
}
} // namespace

QString RunProgress::ByteText(qint64 bytes) {
    constexpr double kKB = 1024.0, kMB = kKB * 1024, kGB = kMB * 1024;
    bytes = std::max<qint64>(bytes, 0);
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < kMB) return Scaled(bytes / kKB, "KB");
    if (bytes < kGB) return Scaled(bytes / kMB, "MB");
    return Scaled(bytes / kGB, "GB");
}

QString RunProgress::ByteSpeedText(double bytesPerSecond) {
    constexpr double kKB = 1024.0, kMB = kKB * 1024;
    bytesPerSecond = std::max(bytesPerSecond, 0.0);
    return bytesPerSecond < kMB ? Scaled(bytesPerSecond / kKB, "KB/s") : Scaled(bytesPerSecond / kMB, "MB/s");
}

QString RunProgress::DurationText(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 1);
    if (seconds < 60) return QStringLiteral("约%1秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("约%1分%2秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("约%1小时%2分")
        .arg(seconds / 3600)
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}
