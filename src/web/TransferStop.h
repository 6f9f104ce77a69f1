#pragma once
// The calling thread's stop: what a run's stop flag means to the transfers and waits it makes.

#include <chrono>
#include <functional>

// While one of these lives, a transfer the calling thread makes that has not completed 0.7 s
// after `stopRequested` returned true is ended (the exchange fails and leaves no file), and
// Fetch makes no further attempt. A picture about to arrive is thus still finished, a huge or
// endless one does not hold the stop. The download workers hold one on the pool's stop flag.
class TransferStopScope {
public:
    explicit TransferStopScope(std::function<bool()> stopRequested);
    ~TransferStopScope();
    TransferStopScope(const TransferStopScope&) = delete;
    TransferStopScope& operator=(const TransferStopScope&) = delete;

private:
    std::function<bool()> m_stopRequested;
    const std::function<bool()>* m_outer;
};

// While one of these lives, every request the calling thread makes first calls `wait`, which
// may block: a paused run holds its photo listers there, so that nothing more is asked of the
// service until it goes on. The innermost one counts.
class RequestGateScope {
public:
    explicit RequestGateScope(std::function<void()> wait);
    ~RequestGateScope();
    RequestGateScope(const RequestGateScope&) = delete;
    RequestGateScope& operator=(const RequestGateScope&) = delete;

private:
    std::function<void()> m_wait;
    const std::function<void()>* m_outer;
};

// Called before each request: passes the calling thread's gate (at once when it has none).
void PassRequestGateOnThread();

// Whether the calling thread's stop has been asked for (the innermost TransferStopScope).
bool StopRequestedOnThread();

// Sleeps `wait`, or less when the thread's stop comes first (looked at every 50 ms).
void SleepUnlessStopped(std::chrono::milliseconds wait);
