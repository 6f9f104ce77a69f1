#include "web/TransferLoop.h"

#include "web/ConnectionPool.h"
#include "web/Exchange.h"
#include "web/FetchAttempts.h"
#include "web/HostGate.h"
#include "web/TransferStop.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often the transfers are looked at for their stall and stop limits while nothing arrives,
// as a single exchange does.
constexpr auto kLookEvery = std::chrono::milliseconds(100);
// How often a fetch waiting for its host's slot asks again (a slot frees when a request ends,
// on this thread or another).
constexpr auto kHostLook = std::chrono::milliseconds(50);

} // namespace

struct TransferLoop::Fetch {
    enum class Phase { Host, Transfer, Pause, Answered };

    const ST_URLREQUEST* request = nullptr;
    unsigned flags = 0;
    Done done;
    FetchAttempts attempts;
    Phase phase = Phase::Host;
    std::unique_ptr<ExchangeSteps> exchange;
    bool slot = false;             // holds its host's slot
    CURLM* multi = nullptr;        // borrowed from the pool while it transfers
    Clock::time_point lookAgain{}; // Host: when its host may open; Pause: when the pause ends
    bool doneAfterPause = false;
    WebResponse answer;
};

TransferLoop::TransferLoop() : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TransferLoop::~TransferLoop() {
    for (const auto& fetch : m_fetches) {
        if (fetch->multi) {
            // A cut transfer's connection is closed.
            curl_multi_remove_handle(fetch->multi, fetch->exchange->Easy());
            ConnectionPool::Instance().Give(fetch->multi);
        }
        if (fetch->slot) HostGate::Release(fetch->exchange->Host());
    }
    m_fetches.clear();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void TransferLoop::Start(const ST_URLREQUEST& request, unsigned flags, Done done) {
    auto fetch = std::make_unique<Fetch>();
    fetch->request = &request;
    fetch->flags = flags;
    fetch->done = std::move(done);
    Fetch& f = *fetch;
    m_fetches.push_back(std::move(fetch));
    if (request.nTries == 0)
        f.phase = Fetch::Phase::Answered;
    else
        Begin(f);
}

// One attempt: its address, then the wait for its host.
void TransferLoop::Begin(Fetch& f) {
    PassRequestGateOnThread();
    f.exchange = std::make_unique<ExchangeSteps>(*f.request);
    f.phase = Fetch::Phase::Host;
    f.lookAgain = Clock::time_point{};
    if (!f.exchange->CheckAddress()) End(f, f.exchange->Answer());
}

// The host's slot is held: the transfer begins on a multi handle of the pool.
void TransferLoop::Join(Fetch& f) {
    f.slot = true;
    if (!f.exchange->Prepare(curl_easy_init())) return End(f, f.exchange->Answer());
    f.multi = ConnectionPool::Instance().Take();
    if (!f.multi) return End(f, f.exchange->NoHandle());
    curl_multi_add_handle(f.multi, f.exchange->Easy());
    f.phase = Fetch::Phase::Transfer;
}

// The transfer is over (`code` when it completed, else ended by its limits).
void TransferLoop::Finish(Fetch& f, CURLcode code) {
    // A completed exchange leaves its connection in the multi handle's cache; a cut one is closed.
    curl_multi_remove_handle(f.multi, f.exchange->Easy());
    ConnectionPool::Instance().Give(f.multi);
    f.multi = nullptr;
    End(f, f.exchange->Conclude(code));
}

// The attempt's answer: the fetch is answered, paused or tried again as Fetch would.
void TransferLoop::End(Fetch& f, WebResponse answer) {
    if (f.slot) {
        HostGate::Release(f.exchange->Host());
        f.slot = false;
    }
    f.exchange.reset();
    const NextStep next = AfterAttempt(f.attempts, answer, *f.request, f.flags);
    f.answer = std::move(answer);
    if (next.pause) {
        f.phase = Fetch::Phase::Pause;
        f.doneAfterPause = next.done;
        f.lookAgain = Clock::now() + std::chrono::seconds(f.request->nRetryDelay);
    } else if (next.done) {
        f.phase = Fetch::Phase::Answered;
    } else {
        Begin(f);
    }
}

void TransferLoop::Run(std::chrono::milliseconds wait) {
    const bool stop = StopRequestedOnThread();
    auto now = Clock::now();

    // Pauses over, hosts open: the transfers that may begin join.
    for (const auto& fetch : m_fetches) {
        Fetch& f = *fetch;
        if (f.phase == Fetch::Phase::Pause && (stop || now >= f.lookAgain)) {
            if (f.doneAfterPause)
                f.phase = Fetch::Phase::Answered;
            else
                Begin(f);
        }
        if (f.phase != Fetch::Phase::Host) continue;
        if (stop) {
            End(f, f.exchange->StoppedBeforeStart());
        } else if (now >= f.lookAgain) {
            if (HostGate::TryAcquire(f.exchange->Host(), &f.lookAgain))
                Join(f);
            else
                f.lookAgain = std::min(f.lookAgain, now + kHostLook);
        }
    }

    // Each transfer as its own exchange would drive it.
    for (const auto& fetch : m_fetches) {
        Fetch& f = *fetch;
        if (f.phase != Fetch::Phase::Transfer) continue;
        CURLcode code;
        if (f.exchange->Step(f.multi, &code)) Finish(f, code);
    }

    // The answered fetches go to their callers, in the order they began.
    std::vector<std::unique_ptr<Fetch>> answered;
    const auto kept = std::stable_partition(m_fetches.begin(), m_fetches.end(),
                                            [](const auto& f) { return f->phase != Fetch::Phase::Answered; });
    std::move(kept, m_fetches.end(), std::back_inserter(answered));
    m_fetches.erase(kept, m_fetches.end());
    for (const auto& f : answered)
        f->done(f->answer);
    if (!answered.empty() || m_fetches.empty()) return;

    // Nothing ended: wait for the sockets, libcurl's timers, the next look at the limits, a
    // pause or a host.
    now = Clock::now();
    auto until = now + std::min<std::chrono::milliseconds>(wait, kLookEvery);
    for (const auto& f : m_fetches) {
        if (f->phase == Fetch::Phase::Host || f->phase == Fetch::Phase::Pause) {
            until = std::min(until, f->lookAgain);
        } else if (f->phase == Fetch::Phase::Transfer) {
            long ms = -1;
            curl_multi_timeout(f->multi, &ms);
            if (ms >= 0) until = std::min(until, now + std::chrono::milliseconds(ms));
        }
    }
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    if (timeout.count() > 0) Wait(timeout);
}

// Until a socket of a transfer is ready, Wake is called or `timeout` passed.
void TransferLoop::Wait(std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    if (m_wakeFd >= 0) fds.push_back({m_wakeFd, POLLIN, 0});
    for (const auto& f : m_fetches) {
        if (f->phase != Fetch::Phase::Transfer) continue;
        fd_set read, write, error;
        FD_ZERO(&read);
        FD_ZERO(&write);
        FD_ZERO(&error);
        int highest = -1;
        curl_multi_fdset(f->multi, &read, &write, &error, &highest);
        for (int fd = 0; fd <= highest; ++fd) {
            short events = 0;
            if (FD_ISSET(fd, &read)) events |= POLLIN;
            if (FD_ISSET(fd, &write)) events |= POLLOUT;
            if (FD_ISSET(fd, &error)) events |= POLLPRI;
            if (events) fds.push_back({fd, events, 0});
        }
    }
    // A socket libcurl could not put in a set (beyond FD_SETSIZE) is looked at with the timeout.
    if (::poll(fds.data(), nfds_t(fds.size()), int(timeout.count())) > 0 && m_wakeFd >= 0 &&
        (fds[0].revents & POLLIN)) {
        uint64_t count = 0;
        (void)!::read(m_wakeFd, &count, sizeof count);
    }
}

void TransferLoop::Wake() {
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
}
