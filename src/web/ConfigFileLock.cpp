#include "web/ConfigFileLock.h"

ConfigFileLock::ConfigFileLock(const QString& filePath, int waitMs) : lock_(filePath + QStringLiteral(".lock")) {
    lock_.setStaleLockTime(kConfigLockStaleMs);
    held_ = lock_.tryLock(waitMs);
}

ConfigFileLock::~ConfigFileLock() {
    if (held_) lock_.unlock();
}

QString ConfigFileLock::Error() const {
    switch (lock_.error()) {
    case QLockFile::NoError:
        return QString();
    case QLockFile::LockFailedError:
        return QStringLiteral("another run holds its lock");
    case QLockFile::PermissionError:
        return QStringLiteral("its lock file cannot be created");
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("its lock file cannot be used");
}
