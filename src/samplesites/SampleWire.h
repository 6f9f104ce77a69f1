#pragma once
// One connection of the sample service as its answers see it: sending, reading a request's
// head and body, and pauses that end as soon as the service stops.

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <mutex>

class SampleWire {
public:
    SampleWire(int fd, const std::atomic<bool>& stopping, std::mutex& wakeMutex,
               std::condition_variable& wake)
        : m_fd(fd), m_stopping(stopping), m_wakeMutex(wakeMutex), m_wake(wake) {}

    bool Stopping() const { return m_stopping.load(); }

    bool SendAll(const char* data, qsizetype size);
    bool SendAll(const QByteArray& data) { return SendAll(data.constData(), data.size()); }
    // Sleeps unless the service stops first; false when it stopped.
    bool Pause(int ms);
    // Waits until the client closes its side (or the service stops, or `maxMs` pass when not -1).
    void WaitForClientToLeave(int maxMs = -1);
    // Our side first, then time for the client to finish reading, so that closing never resets
    // an answer it has not read yet.
    void CloseGracefully();
    void CloseOurSide();

    // Reads until the blank line that ends the request head; false on a closed or silent client.
    bool ReadHead(QByteArray& buffer, qsizetype& headEnd);
    // Reads the rest of a request body of `length` bytes into `body`; bytes of a following
    // request go to `buffer`.
    void ReadBody(QByteArray& body, qint64 length, QByteArray& buffer);

private:
    int m_fd;
    const std::atomic<bool>& m_stopping;
    std::mutex& m_wakeMutex;
    std::condition_variable& m_wake;
};
