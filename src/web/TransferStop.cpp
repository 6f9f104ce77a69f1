#include "web/TransferStop.h"

#include <algorithm>
#include <thread>

namespace {
thread_local const std::function<bool()>* t_stopRequested = nullptr;
thread_local const std::function<void()>* t_requestGate = nullptr;
} // namespace

bool StopRequestedOnThread() {
    return t_stopRequested && *t_stopRequested && (*t_stopRequested)();
}

TransferStopScope::TransferStopScope(std::function<bool()> stopRequested)
    : m_stopRequested(std::move(stopRequested)), m_outer(t_stopRequested) {
    t_stopRequested = &m_stopRequested;
}

TransferStopScope::~TransferStopScope() {
    t_stopRequested = m_outer;
}

void SleepUnlessStopped(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!StopRequestedOnThread()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
}

RequestGateScope::RequestGateScope(std::function<void()> wait) : m_wait(std::move(wait)), m_outer(t_requestGate) {
    t_requestGate = &m_wait;
}

RequestGateScope::~RequestGateScope() {
    t_requestGate = m_outer;
}

void PassRequestGateOnThread() {
    if (t_requestGate && *t_requestGate) (*t_requestGate)();
}
