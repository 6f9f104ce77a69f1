#include "web/HostGate.h"

#include <QHash>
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

namespace {

// Counts a request to the host as open when one may start now (caller holds g_mutex); else
// says when to look again.
bool TakeIfOpen(const QString& key, Clock::time_point* lookAgain) {
    HostState& s = g_hosts[key];
    const auto now = Clock::now();
    Clock::time_point opensAt = s.pausedUntil;
    if (g_limits.pauseMs > 0 && s.started)
        opensAt = std::max(opensAt, s.lastStart + std::chrono::milliseconds(g_limits.pauseMs));
    const bool slotFree = g_limits.maxPerHost <= 0 || s.open < g_limits.maxPerHost;
    if (slotFree && now >= opensAt) {
        ++s.open;
        s.started = true;
        s.lastStart = now;
        return true;
    }
    // A full host frees a slot when a request ends; a paused one opens when its time comes.
    *lookAgain = slotFree ? opensAt : now + kStopLook;
    return false;
}

} // namespace

bool Acquire(const QString& host, const StopCheck& stopRequested) {
    const QString key = Key(host);
    std::unique_lock lock(g_mutex);
    for (;;) {
        if (Stopped(stopRequested)) return false;
        Clock::time_point lookAgain;
        if (TakeIfOpen(key, &lookAgain)) return true;
        WaitAWhile(lock, lookAgain);
    }
}

bool TryAcquire(const QString& host, Clock::time_point* lookAgain) {
    const QString key = Key(host);
    std::lock_guard lock(g_mutex);
    Clock::time_point unused;
    return TakeIfOpen(key, lookAgain ? lookAgain : &unused);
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

} // namespace

std::chrono::milliseconds ThrottleWait(std::optional<qint64> retryAfterSeconds, int retry) {
    using std::chrono::milliseconds;
    if (retryAfterSeconds)
        return std::min(milliseconds(std::clamp<qint64>(*retryAfterSeconds, 0, 3600) * 1000), kLongestThrottleWait);
    const int shift = std::clamp(retry, 0, 6);
    return std::min(milliseconds(1000LL << shift), kLongestThrottleWait);
}
