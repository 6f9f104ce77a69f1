#include "web/RateLimit.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace RateLimit {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting transfer looks at its stop request.
constexpr auto kStopLook = std::chrono::milliseconds(50);

std::mutex g_mutex;
std::atomic<int64_t> g_rate{0}; // written under g_mutex; read without it for the common "no cap"
double g_tokens = 0;            // bytes that may pass now; below zero: owed by the transfers waiting
Clock::time_point g_last;       // when g_tokens was brought up to date

} // namespace

void SetBytesPerSecond(int64_t bytesPerSecond) {
    bytesPerSecond = std::clamp<int64_t>(bytesPerSecond, 0, kHighestRate);
    std::lock_guard lock(g_mutex);
    if (bytesPerSecond == g_rate.load()) return;
    g_rate = bytesPerSecond;
    g_tokens = 0;
    g_last = Clock::now();
}

int64_t BytesPerSecond() {
    return g_rate.load(std::memory_order_relaxed);
}

bool Take(int64_t bytes, const std::function<bool()>& giveUp) {
    if (bytes <= 0 || g_rate.load(std::memory_order_relaxed) == 0) return true;
    Clock::time_point until;
    {
        std::lock_guard lock(g_mutex);
        const int64_t rate = g_rate.load();
        if (rate == 0) return true;
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - g_last).count();
        g_last = now;
        // An idle line saves up a tenth of a second at most: a burst after a pause stays small.
        g_tokens = std::min(g_tokens + elapsed * double(rate), double(rate) / 10);
        // Every caller books its bytes at once and waits for its place behind those before it,
        // so the workers together stay at the cap whatever their number.
        g_tokens -= double(bytes);
        if (g_tokens >= 0) return true;
        until = now + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(-g_tokens / double(rate)));
    }
    for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
        if (giveUp && giveUp()) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kStopLook));
    }
    return true;
}

std::optional<int64_t> ParseRate(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)\\s*([kKmM]?)$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double number = m.captured(1).toDouble(&ok);
    if (!ok) return std::nullopt;
    const QString unit = m.captured(2).toLower();
    const double scale = unit == QLatin1String("k") ? 1024.0 : unit == QLatin1String("m") ? 1048576.0 : 1.0;
    const double bytes = std::round(number * scale);
    if (bytes > double(kHighestRate)) return std::nullopt;
    // A fraction of a byte per second is no cap a transfer could keep.
    if (bytes < 1 && number != 0) return std::nullopt;
    return int64_t(bytes);
}

QString RateText(int64_t bytesPerSecond) {
    if (bytesPerSecond > 0 && bytesPerSecond % (1024 * 1024) == 0)
        return QStringLiteral("%1M").arg(bytesPerSecond / (1024 * 1024));
    if (bytesPerSecond > 0 && bytesPerSecond % 1024 == 0) return QStringLiteral("%1k").arg(bytesPerSecond / 1024);
    return QString::number(bytesPerSecond);
}

} // namespace RateLimit
