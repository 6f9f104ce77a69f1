// Fetch: attempts, validation, throttling and the thread's stop.
#include "web/URLSource2.h"

#include "web/Exchange.h"
#include "web/FetchAttempts.h"
#include "web/HostGate.h"
#include "web/ThreadResults.h"
#include "web/TransferStop.h"

#include <chrono>

namespace {

// The host asked us to slow down (the proxy's own 503 does not count: the host said nothing).
bool Throttled(const WebResponse& r) {
    return (r.status == 429 || r.status == 503) && !r.fromProxy;
}

// The attempt is over: what code that sees only the end of a job may ask about it.
WebResponse& Noted(WebResponse& r, const ST_URLREQUEST& req) {
    ThreadResults::Note(r.failure);
    if (r.ok && req.strSavePath.isEmpty()) ThreadResults::NotePage(r.finalUrl);
    return r;
}

bool Valid(const WebResponse& r, const ST_URLREQUEST& req, unsigned flags) {
    if (req.nMinLength == 0 && req.strBadText.isEmpty()) return true;
    QByteArray checked;
    if ((flags & FETCH_INFLATE_TO_CHECK) && r.gzip)
        InflateBody(checked, r.body.constData(), r.body.size());
    else
        checked = r.body;
    const bool longEnough = req.nMinLength == 0 || checked.size() > qsizetype(req.nMinLength);
    return longEnough && (req.strBadText.isEmpty() || !checked.contains(req.strBadText));
}

} // namespace

NextStep AfterAttempt(FetchAttempts& attempts, WebResponse& r, const ST_URLREQUEST& req, unsigned flags) {
    const bool picture = !req.strSavePath.isEmpty();
    if (Throttled(r)) {
        // Nobody sends the host anything until its wait is over. (A harness that turned the
        // retry pauses off gets no throttling pauses either.)
        if (RetryPausesOn()) HostGate::PauseHost(r.host, ThrottleWait(r.retryAfterSeconds, attempts.throttled));
        // Pictures and pages alike are asked for again once the host's pause is over: a
        // listing caught at a throttled moment must not lose its owner. Only the last answer
        // counts for the thread, so its failure says how often it was tried.
        if (attempts.throttled < kThrottleRetries && !StopRequestedOnThread()) {
            ++attempts.throttled;
            return {false, false};
        }
        if (attempts.throttled >= kThrottleRetries)
            r.failure.reason =
                QStringLiteral("HTTP %1 (gave up after %2 retries)").arg(r.status).arg(attempts.throttled);
        // A picture fails; a page goes to its adapter as it is.
        if (!r.ok) {
            Noted(r, req);
            return {true, false};
        }
    }
    Noted(r, req);
    if (r.ok) {
        if (Valid(r, req, flags)) return {true, false};
        r.ok = false; // an answer that fails validation is no answer, even on the last attempt
    } else if (r.addressRejected) {
        // Another attempt cannot make the address readable; one message is enough.
        return {true, false};
    } else if (StopRequestedOnThread()) {
        // A stop wants the thread back now: no pause, no further attempt.
        return {true, false};
    }
    // A picture that will not be tried again fails at once: its worker has other pictures.
    // A page keeps the pause after its last attempt, which spaces an adapter's requests.
    const bool last = attempts.attempt >= req.nTries;
    if (last && picture) return {true, false};
    ++attempts.attempt;
    return {last, RetryPausesOn()};
}

WebResponse CURLSource::Fetch(const ST_URLREQUEST& req, unsigned flags) {
    if (req.nTries == 0) return WebResponse();
    FetchAttempts attempts;
    for (;;) {
        PassRequestGateOnThread();
        WebResponse r = RunExchange(req);
        const NextStep next = AfterAttempt(attempts, r, req, flags);
        if (next.pause) SleepUnlessStopped(std::chrono::seconds(req.nRetryDelay));
        if (next.done) return r;
    }
}
