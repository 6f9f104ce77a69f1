/*
 * Limits how many requests run at once against a host, spaces their starts and holds them back
 * while the host is paused. State is kept per lower-cased host under one mutex, and waiting
 * threads share one condition variable, waking at least every 50 ms to look at their stop request.
 * HostSlot ties a taken place to a scope. ThrottleWait stands apart from that state: it only
 * computes how long to wait from an answer's Retry-After or the retry count.
 */
#include "web/HostGate.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace HostGate {
namespace {

// A default time point is the clock's epoch, which reads as long past, so a new host is not
// paused; `started` tells whether lastStart means anything.
struct HostState {
    int open = 0;
    bool started = false;
    Clock::time_point lastStart;
    Clock::time_point pausedUntil;
};

// How often a waiting thread looks at its stop request.
constexpr auto kStopLook = std::chrono::milliseconds(50);

std::mutex g_mutex;
std::condition_variable g_changed;
QHash<QString, HostState> g_hosts; // guarded by g_mutex
HostLimits g_limits;               // guarded by g_mutex
double g_scale = 1.0;              // guarded by g_mutex

QString Key(const QString& host) {
    return host.toLower();
}

// Runs with g_mutex held, so the check must not call back into HostGate, or the thread would
// deadlock. An empty check means no stop.
bool Stopped(const StopCheck& stopRequested) {
    return stopRequested && stopRequested();
}

// Waits on the gate until `deadline` or a change, but never longer than the stop look.
void WaitAWhile(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
    // The lock is released during the wait and may return early, so callers loop and test
    // everything again.
    g_changed.wait_until(lock, std::min(deadline, Clock::now() + kStopLook));
}

} // namespace

void SetLimits(const HostLimits& limits) {
    {
        std::lock_guard lock(g_mutex);
        // Negative values become 0, which Acquire reads as no limit and no spacing.
        g_limits.maxPerHost = std::max(0, limits.maxPerHost);
        g_limits.pauseMs = std::max(0, limits.pauseMs);
    }
    g_changed.notify_all();
}

HostLimits Limits() {
    std::lock_guard lock(g_mutex);
    return g_limits;
}

// True means a place was taken and needs one Release for the same host; false means the stop came
// first and nothing was taken. With pauseMs 500, a last start at 1000 ms and a pause until 1200
// ms, the host opens at 1500 ms.
bool Acquire(const QString& host, const StopCheck& stopRequested) {
    const QString key = Key(host);
    std::unique_lock lock(g_mutex);
    for (;;) {
        if (Stopped(stopRequested)) return false;
        // Looked up again on each turn: other threads may add hosts during the wait, and a rehash
        // would leave an older reference dangling.
        HostState& s = g_hosts[key];
        const auto now = Clock::now();
        Clock::time_point opensAt = s.pausedUntil;
        if (g_limits.pauseMs > 0 && s.started)
            opensAt = std::max(opensAt, s.lastStart + std::chrono::milliseconds(g_limits.pauseMs));
        const bool slotFree = g_limits.maxPerHost <= 0 || s.open < g_limits.maxPerHost;
        if (slotFree && now >= opensAt) {
            // Tested and counted under one lock, so two threads cannot both take the last place.
            ++s.open;
            s.started = true;
            s.lastStart = now;
            return true;
        }
        // A full host wakes us when a request ends; a paused one when its time comes.
        WaitAWhile(lock, slotFree ? opensAt : now + kStopLook);
    }
}

void Release(const QString& host) {
    {
        std::lock_guard lock(g_mutex);
        auto it = g_hosts.find(Key(host));
        // The guard keeps the count from going negative when ResetForTests cleared the host while
        // a request was open.
        if (it != g_hosts.end() && it->open > 0) --it->open;
    }
    // Waiters for different hosts share the condition, so waking just one could pick a thread this
    // place does not help.
    g_changed.notify_all();
}

void PauseHost(const QString& host, std::chrono::milliseconds wait) {
    std::lock_guard lock(g_mutex);
    const auto scaled =
        std::chrono::milliseconds(qint64(double(std::max<qint64>(0, wait.count())) * g_scale));
    HostState& s = g_hosts[Key(host)];
    // A pause is only ever extended: asking for 5 s while 20 s remain leaves 20 s. Waiters need no
    // wake-up, as they read the new time on their next turn.
    s.pausedUntil = std::max(s.pausedUntil, Clock::now() + scaled);
}

// Waits out the pause only; it takes no place and ignores the spacing between starts.
bool WaitWhilePaused(const QString& host, const StopCheck& stopRequested) {
    const QString key = Key(host);
    std::unique_lock lock(g_mutex);
    for (;;) {
        if (Stopped(stopRequested)) return false;
        const Clock::time_point until = g_hosts.value(key).pausedUntil;
        if (Clock::now() >= until) return true;
        WaitAWhile(lock, until);
    }
}

Clock::time_point PausedUntil(const QString& host) {
    std::lock_guard lock(g_mutex);
    return g_hosts.value(Key(host)).pausedUntil;
}

void SetWaitScaleForTests(double scale) {
    std::lock_guard lock(g_mutex);
    g_scale = scale > 0 ? scale : 1.0;
}

void ResetForTests() {
    {
        std::lock_guard lock(g_mutex);
        g_hosts.clear();
        g_limits = HostLimits();
        g_scale = 1.0;
    }
    g_changed.notify_all();
}

} // namespace HostGate

HostSlot::HostSlot(const QString& host, const HostGate::StopCheck& stopRequested) : m_host(host) {
    m_acquired = HostGate::Acquire(host, stopRequested);
}

HostSlot::~HostSlot() {
    if (m_acquired) HostGate::Release(m_host);
}

namespace {

// Caps both the server's wish and the growing wait.
constexpr auto kLongestThrottleWait = std::chrono::milliseconds(60'000);

// The value of the last "Retry-After" line of a header block; empty when there is none.
QString RetryAfterValue(const QString& rawHeaders) {
    QString value;
    for (const QString& line : rawHeaders.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) continue;
        if (line.left(colon).trimmed().compare(QLatin1String("retry-after"), Qt::CaseInsensitive) == 0)
            value = line.mid(colon + 1).trimmed();
    }
    return value;
}

// "Wed, 21 Oct 2015 07:28:00 GMT" (the form HTTP sends), and the older forms Qt reads as RFC 2822.
QDateTime HttpDate(const QString& text) {
    QString cut = text;
    // The format below has no zone, so the suffix is cut and UTC is set afterwards, which relabels
    // the time without shifting it.
    if (cut.endsWith(QLatin1String(" GMT"))) cut.chop(4);
    QDateTime when = QLocale::c().toDateTime(cut, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (when.isValid()) {
        when.setTimeSpec(Qt::UTC);
        return when;
    }
    return QDateTime::fromString(text, Qt::RFC2822Date);
}

} // namespace

// "Retry-After: 120" gives 60 s because of the cap, and a date already past gives 0.
std::chrono::milliseconds ThrottleWait(const QString& rawHeaders, int retry,
                                       std::chrono::system_clock::time_point now) {
    using std::chrono::milliseconds;
    const QString value = RetryAfterValue(rawHeaders);
    if (!value.isEmpty()) {
        bool number = false;
        const qlonglong seconds = value.toLongLong(&number, 10);
        if (number)
            return std::clamp(milliseconds(std::max<qlonglong>(seconds, 0) * 1000), milliseconds(0),
                              kLongestThrottleWait);
        const QDateTime when = HttpDate(value);
        if (when.isValid()) {
            const qint64 nowMs = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
            return std::clamp(milliseconds(when.toMSecsSinceEpoch() - nowMs), milliseconds(0),
                              kLongestThrottleWait);
        }
        // A value we cannot read is treated as if none was sent.
    }
    // Doubles from 1 s: retry 3 gives 8 s, and retry 6 gives 64 s, cut to 60. The clamp also keeps
    // the shift valid for a negative or large retry.
    const int shift = std::clamp(retry, 0, 6);
    return std::min(milliseconds(1000LL << shift), kLongestThrottleWait);
}
