#include "web/ConnectionPool.h"

#include "web/CookieStore.h"

ConnectionPool& ConnectionPool::Instance() {
    static ConnectionPool pool;
    return pool;
}

// The cookie store's share handle is made first so that it outlives every kept handle.
ConnectionPool::ConnectionPool() {
    CookieStore::Instance();
}

ConnectionPool::~ConnectionPool() {
    Drop();
}

CURLM* ConnectionPool::Take() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            CURLM* multi = m_idle.back();
            m_idle.pop_back();
            return multi;
        }
    }
    CURLM* multi = curl_multi_init();
    // A handle serves one transfer at a time; a few hosts' connections stay open for the next.
    if (multi) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 4L);
    return multi;
}

void ConnectionPool::Give(CURLM* multi) {
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < kMaxIdle) {
        m_idle.push_back(multi);
        return;
    }
    curl_multi_cleanup(multi);
}

void ConnectionPool::Drop() {
    std::vector<CURLM*> idle;
    {
        std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
    }
    for (CURLM* multi : idle)
        curl_multi_cleanup(multi);
}

size_t ConnectionPool::IdleCount() {
    std::lock_guard lock(m_mutex);
    return m_idle.size();
}

void DropKeptConnections() {
    ConnectionPool::Instance().Drop();
}
