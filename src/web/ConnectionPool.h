#pragma once
// Kept connections. Every transfer runs in a libcurl multi handle lent from this pool, and the
// connections it opened stay in that handle's cache when the transfer ends, so the next transfer
// that borrows the handle reuses them (and their TLS sessions) instead of opening new ones. A
// handle is used by one thread at a time, which is all libcurl asks of it; the pool hands out
// the handle returned last, so T busy workers keep about T connections per host. libcurl's
// shared connection cache would do the same across threads, but it is not safe for concurrent
// use.

#include <curl/curl.h>

#include <mutex>
#include <vector>

// Closes the connections kept open for reuse. Requests open new ones as needed.
void DropKeptConnections();

class ConnectionPool {
public:
    static ConnectionPool& Instance();

    // A multi handle for one transfer (null when libcurl cannot make one).
    CURLM* Take();
    // Back into the pool with the connections it keeps.
    void Give(CURLM* multi);
    // Closes every kept connection (tests, and settings that change where requests go).
    void Drop();
    // How many handles wait in the pool (tests).
    size_t IdleCount();

private:
    // More handles than workers ever run at once would only hold idle sockets.
    static constexpr size_t kMaxIdle = 32;
    ConnectionPool();
    ~ConnectionPool();
    std::mutex m_mutex;
    std::vector<CURLM*> m_idle;
};
