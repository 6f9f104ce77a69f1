// Fetch: attempts, validation, throttling and the thread's stop.
#include "web/URLSource2.h"

#include "web/ClientSettings.h"
#include "web/Exchange.h"
#include "web/HostGate.h"
#include "web/Inflater.h"

#include <chrono>
#include <thread>

namespace {

thread_local const std::function<bool()>* t_stopRequested = nullptr;

// The wait a throttled answer asks for: what libcurl read from its Retry-After (seconds or a
// date), else the back-off for this retry; never more than a minute.
std::chrono::milliseconds RetryWait(qint64 retryAfterSeconds, const QString& rawHeaders, int retry) {
    if (retryAfterSeconds > 0)
        return std::min(std::chrono::milliseconds(retryAfterSeconds * 1000), std::chrono::milliseconds(60'000));
    return ThrottleWait(rawHeaders, retry);
}

// The host asked us to slow down (the proxy's own 503 does not count: the host said nothing).
bool Throttled(long status, bool fromProxy) {
    return (status == 429 || status == 503) && !fromProxy;
}

bool StopRequested();

// A pause between attempts that the thread's stop ends (looked at every 50 ms).
void SleepUnlessStopped(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!StopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
}

bool StopRequested() {
    return StopRequestedOnThread();
}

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

bool CURLSource::Fetch(ST_URLREQUEST& req, unsigned flags) {
    if (req.nTries == 0) return false;
    const bool picture = !req.strSavePath.isEmpty();
    int throttled = 0; // 429/503 answers so far; they do not use up the request's tries
    for (unsigned attempt = 1;; ++attempt) {
        const bool answered = Request(req, flags);
        if (Throttled(nStatus, m_fromProxy)) {
            // Nobody sends the host anything until its wait is over. (A harness that turned the
            // retry pauses off gets no throttling pauses either.)
            if (RetryPausesOn())
                HostGate::PauseHost(m_failure.host, RetryWait(m_retryAfter, strRawHeaders, throttled));
            // A picture is asked for again after the wait; a page goes to its adapter as it is.
            if (!answered && picture) {
                if (throttled < kThrottleRetries && !StopRequestedOnThread()) {
                    ++throttled;
                    --attempt;
                    continue;
                }
                if (throttled >= kThrottleRetries)
                    m_failure.reason =
                        QStringLiteral("HTTP %1 (gave up after %2 retries)").arg(nStatus).arg(throttled);
                return false;
            }
        }
        if (answered) {
            if (req.nMinLength == 0 && req.strBadText.isEmpty()) return true;
            QByteArray checked;
            if ((flags & FETCH_INFLATE_TO_CHECK) && bGzip)
                InflateBody(checked, body.constData(), body.size());
            else
                checked = body;
            const bool longEnough = req.nMinLength == 0 || checked.size() > qsizetype(req.nMinLength);
            if (longEnough && (req.strBadText.isEmpty() || !checked.contains(req.strBadText))) return true;
        } else if (m_addressRejected) {
            // Another attempt cannot make the address readable; one message is enough.
            return false;
        } else if (StopRequestedOnThread()) {
            // A stop wants the thread back now: no pause, no further attempt.
            return false;
        }
        // A picture that will not be tried again fails at once: its worker has other pictures.
        // A page keeps the pause after its last attempt, which spaces an adapter's requests.
        const bool last = attempt >= req.nTries;
        if (last && picture) return false;
        if (RetryPausesOn()) SleepUnlessStopped(std::chrono::seconds(req.nRetryDelay));
        if (last) return false;
    }
}
