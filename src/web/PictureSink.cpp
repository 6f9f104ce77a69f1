#include "web/PictureSink.h"

#include "web/WebLog.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// getpid is a system call of its own every time; the pid of the temporary names never changes.
const QByteArray& PidText() {
    static const QByteArray pid = QByteArray::number(qint64(::getpid()));
    return pid;
}

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString PictureSink::TemporaryName() const {
    return QFile::decodeName(m_temporary);
}

void PictureSink::Failed(const char* what, int error) {
    m_errno = error;
    m_error = SystemText(error);
    qCWarning(lcHttp) << what << m_target << m_error;
}

// Plain system calls rather than QFile: a pool writes hundreds of pictures a second, and QFile
// adds a stat of the file to each. No flush to disk per picture either: the rename alone already
// keeps half files out of sight. Every write is checked: a full disk first shows as a short write
// without an error, and only the next write says why.
bool PictureSink::Open() {
    static std::atomic<unsigned> serial{0};
    if (m_fd >= 0) return true;
    if (m_encodedTarget.isEmpty()) m_encodedTarget = QFile::encodeName(m_target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = m_encodedTarget;
        name += '.';
        name += PidText();
        name += '-';
        name += QByteArray::number(serial.fetch_add(1));
        name += ".part";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = std::move(name);
            return true;
        }
        // A leftover of another run under the same serial: the next one is free.
        if (errno != EEXIST) {
            Failed("cannot create", errno);
            return false;
        }
    }
    Failed("cannot create", EEXIST);
    return false;
}

// libcurl hands a picture over in pieces of 16 KB; gathering them into larger writes was tried
// and costs as much in copying as it saves in system calls.
bool PictureSink::Write(const char* data, qsizetype size) {
    // Writing the rest after a short write is what brings the reason to light.
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Failed("cannot write", n < 0 ? errno : EIO);
            return false;
        }
        done += qsizetype(n);
    }
    return true;
}

bool PictureSink::Commit() {
    if (m_fd < 0 && !Open()) return false;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        Failed("cannot write", errno);
        Discard();
        return false;
    }
    if (std::rename(m_temporary.constData(), m_encodedTarget.constData()) != 0) {
        Failed("cannot write", errno);
        Discard();
        return false;
    }
    m_temporary.clear();
    return true;
}

void PictureSink::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_temporary.isEmpty()) return;
    ::unlink(m_temporary.constData());
    m_temporary.clear();
}
