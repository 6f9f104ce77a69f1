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

// Whether the calling thread's stop has been asked for (the innermost TransferStopScope).
bool StopRequestedOnThread();

// Sleeps `wait`, or less when the thread's stop comes first (looked at every 50 ms).
void SleepUnlessStopped(std::chrono::milliseconds wait);
