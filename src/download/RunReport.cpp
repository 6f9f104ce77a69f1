#include "download/RunReport.h"

void RunReport::Reset() {
    std::lock_guard lock(m_mutex);
    m_counts = RunCounts();
}

void RunReport::AddSaved(qint64 bytes) {
    std::lock_guard lock(m_mutex);
    ++m_counts.saved;
    m_counts.savedBytes += bytes;
}

void RunReport::AddPresent() {
    std::lock_guard lock(m_mutex);
    ++m_counts.present;
}

void RunReport::AddSkipped() {
    std::lock_guard lock(m_mutex);
    ++m_counts.skipped;
}

void RunReport::AddNotTried(int count) {
    if (count <= 0) return;
    std::lock_guard lock(m_mutex);
    m_counts.notTried += count;
}

void RunReport::AddNotTried(const FailedPicture& picture) {
    std::lock_guard lock(m_mutex);
    ++m_counts.notTried;
    m_counts.notTriedPictures.append(picture);
}

void RunReport::AddFailed(const FailedPicture& picture) {
    std::lock_guard lock(m_mutex);
    ++m_counts.failed;
    m_counts.failures.append(picture);
}

void RunReport::SetStopMessage(const QString& message) {
    std::lock_guard lock(m_mutex);
    if (m_counts.stopMessage.isEmpty()) m_counts.stopMessage = message;
}

RunCounts RunReport::Counts() const {
    std::lock_guard lock(m_mutex);
    return m_counts;
}

RunCounts RunReport::Tally() const {
    std::lock_guard lock(m_mutex);
    RunCounts c;
    c.saved = m_counts.saved;
    c.present = m_counts.present;
    c.skipped = m_counts.skipped;
    c.failed = m_counts.failed;
    c.notTried = m_counts.notTried;
    c.savedBytes = m_counts.savedBytes;
    return c;
}

QString RunEndText(const RunCounts& c, bool stopped, int albumsLeft) {
    QString text = stopped ? QStringLiteral("下载已终止") : QStringLiteral("下载完毕");
    // A clean run keeps the plain text; the numbers matter when a picture was refused or
    // lost, an album was left out, or the user stopped the run.
    if (!stopped && c.skipped == 0 && c.failed == 0 && c.notTried == 0 && albumsLeft == 0) return text;
    text += QStringLiteral("：保存%1张").arg(c.saved);
    if (c.present > 0) text += QStringLiteral("，已存在%1张").arg(c.present);
    if (c.skipped > 0) text += QStringLiteral("，跳过%1张").arg(c.skipped);
    if (c.failed > 0) text += QStringLiteral("，失败%1张").arg(c.failed);
    if (c.notTried > 0) text += QStringLiteral("，未下载%1张").arg(c.notTried);
    if (albumsLeft > 0) {
        text += QStringLiteral("，未下载相册%1个").arg(albumsLeft);
        // The pictures of the albums a stop kept the run from, as far as they were counted.
        if (c.picturesNotReached > 0)
            text += c.unknownCounts > 0 ? QStringLiteral("（至少%1张）").arg(c.picturesNotReached)
                                        : QStringLiteral("（%1张）").arg(c.picturesNotReached);
    }
    return text;
}
