#pragma once
// The files of the config folder (soft.dat, corvane.ini, cookies.txt) are shared by every run
// that uses the folder: the window and any number of command lines at once. Each is changed
// under a lock file beside it ("<file>.lock", QLockFile): read again as it is now, this run's
// changes put onto it, written whole under a temporary name and renamed over it.
//
// A lock left by a run that was killed names a process that is gone and is taken over at once;
// one whose holder cannot be asked (another machine on a shared folder) is taken over once it
// is older than kConfigLockStaleMs. Nobody holds one for longer than a read and a write.

#include <QLockFile>
#include <QString>

inline constexpr int kConfigLockStaleMs = 15000;
// How long a run waits for a lock held by another before it gives up on writing.
inline constexpr int kConfigLockWaitMs = 30000;

class ConfigFileLock {
public:
    // Locks filePath + ".lock", waiting at most waitMs for another holder.
    explicit ConfigFileLock(const QString& filePath, int waitMs = kConfigLockWaitMs);
    ~ConfigFileLock();
    ConfigFileLock(const ConfigFileLock&) = delete;
    ConfigFileLock& operator=(const ConfigFileLock&) = delete;

    bool Held() const { return held_; }
    // Not held because another run held it for all of waitMs.
    bool HeldByAnother() const { return !held_ && lock_.error() == QLockFile::LockFailedError; }
    // Why the lock could not be taken (for a warning; empty while held).
    QString Error() const;

private:
    QLockFile lock_;
    bool held_ = false;
};
