#pragma once
// How politely the program treats each host, for every request of the process:
//  - at most N requests open to one host at a time (0: no limit),
//  - a minimum pause between the starts of two requests to one host (0: none),
//  - a host that answered 429 or 503 is left alone until its pause is over: no thread sends
//    it anything meanwhile.
// Services that refuse a busy client answer 429/503 or block the address; staying below their
// limits keeps a long batch run going.

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

struct HostLimits {
    int maxPerHost = 0; // simultaneous requests to one host; 0 = no limit
    int pauseMs = 0;    // between the starts of two requests to one host; 0 = none

    bool operator==(const HostLimits&) const = default;
};

namespace HostGate {

using Clock = std::chrono::steady_clock;
using StopCheck = std::function<bool()>;

// The limits every host gets from now on (a running wait sees them at its next look).
void SetLimits(const HostLimits& limits);
HostLimits Limits();

// Blocks until a request to `host` may start: the host is not paused, fewer than maxPerHost
// requests are open to it and pauseMs have passed since the last start. Then counts the request
// as open. False (nothing counted) when `stopRequested` said stop while waiting; it is looked at
// every 50 ms.
bool Acquire(const QString& host, const StopCheck& stopRequested = {});
// The same without waiting: true (the request counted) when it may start now; else false, and
// `lookAgain` says when it may (a full host: a short while, as a slot frees when a request ends).
bool TryAcquire(const QString& host, Clock::time_point* lookAgain = nullptr);
// The request counted by Acquire or TryAcquire has ended.
void Release(const QString& host);

// After a 429/503: no request starts to the host before now + wait (a longer pause already set
// stays). The wait is scaled by the test scale below.
void PauseHost(const QString& host, std::chrono::milliseconds wait);
// Blocks until the host's pause is over; false when `stopRequested` said stop first.
bool WaitWhilePaused(const QString& host, const StopCheck& stopRequested = {});
// When the host's pause ends (a time in the past when it is not paused).
Clock::time_point PausedUntil(const QString& host);

// Tests: every pause is multiplied by this (default 1), so that a test of a 30-second back-off
// runs in a fraction of a second with the same sequence of waits.
void SetWaitScaleForTests(double scale);
// Forgets every host's state and the limits (tests).
void ResetForTests();

} // namespace HostGate

// An open request to a host for as long as it lives (when Acquired()).
class HostSlot {
public:
    HostSlot(const QString& host, const HostGate::StopCheck& stopRequested = {});
    ~HostSlot();
    HostSlot(const HostSlot&) = delete;
    HostSlot& operator=(const HostSlot&) = delete;
    bool Acquired() const { return m_acquired; }

private:
    QString m_host;
    bool m_acquired = false;
};

// The wait a throttled answer asks for: its Retry-After as libcurl read it (seconds; a date as
// seconds from then; nothing when it sent none or one that is neither), else the back-off
// 1 s, 2 s, 4 s ... for the `retry`-th retry (0-based); never more than 60 s.
std::chrono::milliseconds ThrottleWait(std::optional<qint64> retryAfterSeconds, int retry);
// How many times a 429/503 answer is tried again before the picture or page counts as failed.
inline constexpr int kThrottleRetries = 5;
