#pragma once
// Many fetches on one thread: their transfers are driven side by side and the thread waits
// only when none of them has anything to do, where a thread per transfer waits for each answer
// (a sleep and a wake-up per picture). Each transfer borrows a multi handle of the connection
// pool for its time, as an exchange on its own thread does, so connections are kept and reused
// across the loop and the other threads alike. Each fetch follows Fetch's rules exactly: the
// host's gate, one exchange per attempt, the throttling pauses and further attempts
// (FetchAttempts.h), the calling thread's stop (TransferStopScope) and its exchange's stall and
// stop limits.
//
// Used from one thread; only Wake may be called from others.

#include "web/UrlRequest.h"
#include "web/WebResponse.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class TransferLoop {
public:
    using Done = std::function<void(WebResponse& answer)>;

    TransferLoop();
    // Ends the transfers still under way unanswered.
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    // Begins a fetch of `request` (which lives until `done` is called) with Fetch's flags; `done`
    // is called from Run with its answer.
    void Start(const ST_URLREQUEST& request, unsigned flags, Done done);
    // The fetches begun and not yet answered.
    size_t Count() const { return m_fetches.size(); }
    // Drives every fetch: waits until something happens or at most `wait`, then calls `done`
    // for the fetches that ended.
    void Run(std::chrono::milliseconds wait);
    // Ends the wait of a Run under way (any thread).
    void Wake();

private:
    struct Fetch;
    void Begin(Fetch& fetch);
    void Join(Fetch& fetch);
    void Finish(Fetch& fetch, CURLcode code);
    void End(Fetch& fetch, WebResponse answer);
    void Wait(std::chrono::milliseconds timeout);

    int m_wakeFd = -1; // an eventfd that Wake signals
    std::vector<std::unique_ptr<Fetch>> m_fetches;
};
