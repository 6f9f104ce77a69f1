#include "samplesites/SampleWire.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

bool SampleWire::SendAll(const char* data, qsizetype size) {
    while (size > 0) {
        if (Stopping()) return false;
        const ssize_t n = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool SampleWire::Pause(int ms) {
    std::unique_lock lock(m_wakeMutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping(); });
}

void SampleWire::WaitForClientToLeave(int maxMs) {
    char scratch[4096];
    const auto start = std::chrono::steady_clock::now();
    while (!Stopping()) {
        if (maxMs >= 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(maxMs)) return;
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno != EINTR) return;
        if (r > 0) {
            const ssize_t n = ::recv(m_fd, scratch, sizeof scratch, 0);
            if (n <= 0) return;
        }
    }
}

void SampleWire::CloseOurSide() {
    ::shutdown(m_fd, SHUT_WR);
}

void SampleWire::CloseGracefully() {
    CloseOurSide();
    WaitForClientToLeave(5000);
}

bool SampleWire::ReadHead(QByteArray& buffer, qsizetype& headEnd) {
    char chunk[8192];
    for (;;) {
        headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd >= 0) return true;
        if (buffer.size() > 1024 * 1024 || Stopping()) return false;
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 200);
        if (r == 0) continue;
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, n);
    }
}

void SampleWire::ReadBody(QByteArray& body, qint64 length, QByteArray& buffer) {
    while (body.size() < length && !Stopping()) {
        char chunk[8192];
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        const qsizetype wanted = qsizetype(length - body.size());
        body.append(chunk, std::min<qsizetype>(n, wanted));
        if (n > wanted) buffer.append(chunk + wanted, n - wanted);
    }
}
