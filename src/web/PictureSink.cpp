#include "web/PictureSink.h"

#include "web/WebLog.h"

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

// No flush to disk per picture: a pool writes hundreds of them, and the rename alone already
// keeps half files out of sight. Unbuffered: a full disk first shows as a short write without
// an error, and only the next write says why; Qt's buffer would turn that into "Unknown error".
bool PictureSink::Open() {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && !m_file.isOpen(); ++attempt) {
        m_file.setFileName(QStringLiteral("%1.%2-%3.part")
                               .arg(m_target)
                               .arg(QCoreApplication::applicationPid())
                               .arg(serial.fetch_add(1)));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
        // Before exists(), which may change errno.
        m_errno = errno;
        if (!m_file.exists()) break;
    }
    if (!m_file.isOpen()) {
        m_error = m_file.errorString();
        qCWarning(lcHttp) << "cannot create" << m_target << m_error;
    }
    return m_file.isOpen();
}

bool PictureSink::Write(const char* data, qsizetype size) {
    // Writing the rest after a short write is what brings the reason to light.
    qsizetype done = 0;
    while (done < size) {
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0) {
            m_errno = errno;
            m_error = m_file.errorString();
            qCWarning(lcHttp) << "cannot write" << m_target << m_error;
            return false;
        }
        done += qsizetype(n);
    }
    return true;
}

bool PictureSink::Commit() {
    if (!m_file.isOpen() && !Open()) return false;
    m_file.close();
    const bool closed = m_file.error() == QFileDevice::NoError;
    if (!closed || std::rename(QFile::encodeName(m_file.fileName()).constData(),
                               QFile::encodeName(m_target).constData()) != 0) {
        m_errno = errno;
        m_error = !closed ? m_file.errorString() : QString::fromLocal8Bit(std::strerror(m_errno));
        qCWarning(lcHttp) << "cannot write" << m_target << m_error;
        Discard();
        return false;
    }
    m_committed = true;
    return true;
}

void PictureSink::Discard() {
    if (m_committed || m_file.fileName().isEmpty()) return;
    m_file.close();
    m_file.remove();
    m_file.setFileName(QString());
}
