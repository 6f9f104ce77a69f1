#include "download/SavedRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kHeader("# corvane saved pictures 1: name<TAB>address");
const QByteArray kPendingMarker("#pending\t");
// File times of some file systems run up to two seconds behind the clock that stamped the
// pending line (FAT keeps even seconds).
constexpr qint64 kClockSlackMs = 2000;

// A name or address holding a line break or a tab cannot be kept in this format; such a
// picture is simply fetched again next time.
bool Storable(const QString& text) {
    return !text.isEmpty() && !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
           !text.contains(QLatin1Char('\r'));
}

// A name with a separator would point outside the folder: not from this program.
bool PlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QStringLiteral(".") && name != QStringLiteral("..");
}

QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString TemporaryPattern() {
    return QStringLiteral("^\\.corvane-saved\\.tsv\\.[A-Za-z0-9]{6}$");
}

// Where the last whole line of the file open as `fd` ends: what follows was cut off by a kill.
off_t WholeLinesEnd(int fd, off_t size) {
    char buffer[4096];
    for (off_t end = size; end > 0;) {
        const off_t start = std::max<off_t>(0, end - off_t(sizeof buffer));
        const ssize_t n = ::pread(fd, buffer, size_t(end - start), start);
        if (n <= 0) return size; // unreadable: leave it as it is
        for (ssize_t i = n - 1; i >= 0; --i)
            if (buffer[i] == '\n') return start + i + 1;
        end = start;
    }
    return 0;
}

// Locks (flock) the record file open as `fd` and looks whether it is still the file under its
// name `native`: a rewrite of another album or run may rename a new record over it (or remove
// it) while this one waits for the lock, and the lock of the file it replaced guards nothing.
// 0 when it is, with its state under the lock in `opened`; -1 when it is not (the caller
// closes it, which lets the lock go, and opens the name anew); else errno of the lock.
int LockAsNamed(int fd, const QByteArray& native, int operation, struct stat* opened) {
    int locked;
    do
        locked = ::flock(fd, operation);
    while (locked != 0 && errno == EINTR);
    // A file system without locks keeps the record as it did before locks: unguarded.
    if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    struct stat named {};
    if (::fstat(fd, opened) == 0 && ::stat(native.constData(), &named) == 0 && opened->st_dev == named.st_dev &&
        opened->st_ino == named.st_ino)
        return 0;
    return -1;
}

// The record file opened and locked as it is under its name now (LockAsNamed).
class LockedRecordFile {
public:
    LockedRecordFile(const QString& path, int flags, int operation) {
        const QByteArray native = QFile::encodeName(path);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int fd = ::open(native.constData(), flags | O_CLOEXEC, 0666);
            if (fd < 0) {
                m_errno = errno;
                return;
            }
            const int result = LockAsNamed(fd, native, operation, &m_opened);
            if (result == 0) {
                m_fd = fd;
                return;
            }
            ::close(fd);
            if (result > 0) {
                m_errno = result;
                return;
            }
        }
        m_errno = EAGAIN;
    }
    ~LockedRecordFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LockedRecordFile(const LockedRecordFile&) = delete;
    LockedRecordFile& operator=(const LockedRecordFile&) = delete;

    bool Open() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    int Errno() const { return m_errno; }
    // The file as it was once locked: nobody else changes it while the lock is held.
    const struct stat& Opened() const { return m_opened; }

    bool ReadAll(QByteArray& out) const {
        out.clear();
        char buffer[65536];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            out.append(buffer, qsizetype(n));
            at += n;
        }
    }

private:
    int m_fd = -1;
    int m_errno = 0;
    struct stat m_opened {};
};

// Reads the lines of a record file onto `state`. `compact`: the file is what Save writes, with
// no line appended since, no pending line and no line cut off.
void ParseInto(const QByteArray& content, SavedRecord::State& state, bool* compact, int* kept) {
    QList<QByteArray> lines = content.split('\n');
    // What follows the last line break is a line cut off while it was appended.
    bool isCompact = lines.isEmpty() || lines.last().isEmpty();
    if (!lines.isEmpty()) lines.removeLast();
    int count = 0;
    QString previous;
    for (const QByteArray& raw : std::as_const(lines)) {
        const QByteArray bytes = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (bytes.startsWith(kPendingMarker)) {
            isCompact = false;
            const QStringList fields =
                QString::fromUtf8(bytes.mid(kPendingMarker.size())).split(QLatin1Char('\t'));
            bool ok = false;
            const qint64 stamp = fields.value(0).toLongLong(&ok);
            if (fields.size() == 3 && ok && PlainName(fields[1]) && !fields[2].isEmpty())
                state.SetPending(fields[2], {fields[1], stamp});
            continue;
        }
        // The header and any other comment hold no tab; a name may well begin with '#'.
        const QString line = QString::fromUtf8(bytes);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0) continue;
        const QString name = line.left(tab);
        const QString url = line.mid(tab + 1);
        if (url.isEmpty() || !PlainName(name)) continue;
        // Lines appended by a run that did not reach its album's end make the record unsorted
        // (or hold an address twice).
        if (count > 0 && !(previous < name)) isCompact = false;
        previous = name;
        ++count;
        state.Set(url, name);
    }
    if (compact) *compact = isCompact;
    if (kept) *kept = count;
}

QByteArray PendingLine(const QString& url, const SavedRecord::Pending& p) {
    return kPendingMarker + QByteArray::number(p.stampMs) + '\t' +
           (p.name + QLatin1Char('\t') + url).toUtf8() + '\n';
}

} // namespace

void SavedRecord::State::Set(const QString& url, const QString& name) {
    if (!Storable(url) || !Storable(name)) return;
    // The address is saved, and the name is this address's file: a pending line of either
    // says nothing any more.
    DropPending(url);
    DropPending(pendingByName.value(name));
    if (byUrl.value(url) == name) return;
    const QString oldName = byUrl.value(url);
    if (!oldName.isEmpty()) byName.remove(oldName);
    const QString oldOwner = byName.value(name);
    if (!oldOwner.isEmpty()) byUrl.remove(oldOwner);
    byUrl.insert(url, name);
    byName.insert(name, url);
}

void SavedRecord::State::SetPending(const QString& url, const Pending& p) {
    if (!Storable(url) || !Storable(p.name)) return;
    DropPending(url);
    DropPending(pendingByName.value(p.name));
    pending.insert(url, p);
    pendingByName.insert(p.name, url);
}

bool SavedRecord::State::DropPending(const QString& url) {
    const auto it = pending.find(url);
    if (it == pending.end()) return false;
    pendingByName.remove(it->name);
    pending.erase(it);
    return true;
}

QString SavedRecord::FileName() {
    return QStringLiteral(".corvane-saved.tsv");
}

void SavedRecord::Clear() {
    m_appendFile.Close();
    m_folder.clear();
    m_state = State();
    m_changes.clear();
    m_changed = false;
}

void SavedRecord::Load(const QString& folder) {
    Clear();
    m_folder = folder;
    QByteArray content;
    {
        LockedRecordFile file(folder + FileName(), O_RDONLY, LOCK_SH);
        if (!file.Open() || !file.ReadAll(content)) return;
    }
    bool compact = true;
    int kept = 0;
    ParseInto(content, m_state, &compact, &kept);
    // The next Save writes it compact again.
    m_changed = !compact || kept != Count();

    // Pictures that were on their way when the run that wrote their pending line ended: the
    // file under the name is that picture when it was written after the line, as nothing but
    // this picture's transfer gave the name a file since (a later line would have dropped the
    // pending one).
    const auto pending = m_state.pending;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const QFileInfo file(folder + it->name);
        const QString owner = m_state.byName.value(it->name);
        const bool there = file.isFile() && !file.isSymLink() && (owner.isEmpty() || owner == it.key()) &&
                           file.lastModified().toMSecsSinceEpoch() >= it->stampMs - kClockSlackMs;
        if (there)
            Set(it.key(), it->name);
        else
            DropPending(it.key());
    }
}

QString SavedRecord::NameOf(const QString& url) const {
    return m_state.byUrl.value(url);
}

QString SavedRecord::OwnerOf(const QString& name) const {
    return m_state.byName.value(name);
}

void SavedRecord::Set(const QString& url, const QString& name) {
    if (!Storable(url) || !Storable(name)) return;
    if (m_state.byUrl.value(url) == name && !m_state.pending.contains(url)) return;
    m_state.Set(url, name);
    m_changes.push_back({url, name});
    m_changed = true;
}

void SavedRecord::DropPending(const QString& url) {
    if (!m_state.DropPending(url)) return;
    m_changes.push_back({url, QString()});
    m_changed = true;
}

SavedRecord::AppendFile::~AppendFile() {
    Close();
}

void SavedRecord::AppendFile::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    end = -1;
}

bool SavedRecord::AppendLine(const QByteArray& line, QString* error) {
    auto fail = [error](int code) {
        if (error) *error = SystemError(code);
        return false;
    };
    // The record stays open between lines (an album appends one line per picture), and each
    // line takes the lock on the file as it is under its name.
    const QByteArray path = QFile::encodeName(m_folder + FileName());
    AppendFile& file = m_appendFile;
    struct stat opened {};
    for (int attempt = 0;; ++attempt) {
        if (attempt == 100) return fail(EAGAIN);
        if (file.fd < 0) {
            // Without O_CREAT while the record is there: creating takes the folder's lock, which
            // the workers creating their pictures in it wait for.
            file.fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
            if (file.fd < 0 && errno == ENOENT)
                file.fd = ::open(path.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
            if (file.fd < 0) return fail(errno);
            file.end = -1;
        }
        const int result = LockAsNamed(file.fd, path, LOCK_EX, &opened);
        if (result == 0) break;
        file.Close(); // closing lets the lock go
        if (result > 0) return fail(result);
    }
    struct Unlock {
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN); }
    } unlock{file.fd};

    off_t size = opened.st_size;
    // A line cut off by a kill goes: completed by the next line, it would read as a wrong one.
    // Under the lock nobody else is half-way through a line; a file that ends where this
    // record's own last line ended needs no look.
    char last = '\n';
    if (size > 0 && size != file.end && ::pread(file.fd, &last, 1, size - 1) == 1 && last != '\n') {
        const off_t whole = WholeLinesEnd(file.fd, size);
        if (::ftruncate(file.fd, whole) != 0) return fail(errno);
        size = whole;
    }
    QByteArray bytes;
    if (size == 0) bytes = kHeader + '\n';
    bytes += line;
    // One write for the whole line: a kill leaves the line whole or cut, never mixed.
    const ssize_t written = ::write(file.fd, bytes.constData(), size_t(bytes.size()));
    if (written != ssize_t(bytes.size())) {
        file.end = -1;
        return fail(written < 0 ? errno : ENOSPC);
    }
    file.end = size + off_t(written);
    return true;
}

bool SavedRecord::Append(const QString& url, const QString& name, QString* error) {
    if (!Storable(url) || !Storable(name) || m_folder.isEmpty()) return true;
    m_state.Set(url, name);
    m_changed = true;
    if (AppendLine((name + QLatin1Char('\t') + url).toUtf8() + '\n', error)) return true;
    // Kept for the next Save, which may find the file writable again.
    m_changes.push_back({url, name});
    return false;
}

bool SavedRecord::AppendPending(const QString& url, const QString& name, qint64 sinceMs, QString* error) {
    if (!Storable(url) || !Storable(name) || m_folder.isEmpty()) return true;
    const Pending p{name, sinceMs};
    m_state.SetPending(url, p);
    m_changed = true;
    return AppendLine(PendingLine(url, p), error);
}

bool SavedRecord::Save(QString* error) {
    if (!m_changed || m_folder.isEmpty()) return true;
    // The file appended to is replaced or removed below: the next line opens the record anew.
    m_appendFile.Close();
    const QString path = m_folder + FileName();
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    LockedRecordFile locked(path, O_RDWR | O_CREAT, LOCK_EX);
    if (!locked.Open()) return fail(SystemError(locked.Errno()));
    // The file as other albums and runs left it, with this record's own changes put onto it.
    QByteArray content;
    if (!locked.ReadAll(content)) return fail(SystemError(errno));
    State merged;
    ParseInto(content, merged, nullptr, nullptr);
    for (const Change& c : m_changes) {
        if (c.name.isEmpty())
            merged.DropPending(c.url);
        else
            merged.Set(c.url, c.name);
    }

    if (merged.byUrl.isEmpty() && merged.pending.isEmpty()) {
        // Nothing is kept (the pictures that were on their way did not arrive): a folder with
        // no picture in it gets no record either.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return fail(SystemError(errno));
        m_state = std::move(merged);
        m_changes.clear();
        m_changed = false;
        return true;
    }

    // The temporary file exists only while the lock is held: the leftover clean-up relies on it.
    static const QString kAlphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += kAlphabet.at(int(QRandomGenerator::global()->bounded(quint32(kAlphabet.size()))));
        temporary = path + QLatin1Char('.') + suffix;
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(SystemError(errno));
    }
    if (fd < 0) return fail(SystemError(EEXIST));
    struct stat st {};
    if (::fstat(locked.Fd(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);

    QStringList names = merged.byName.keys();
    std::sort(names.begin(), names.end());
    // Line by line through the file's buffer: the record of a large album is not built twice
    // in memory once a second while its pictures arrive.
    QFile file;
    bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                   file.write(kHeader + '\n') == kHeader.size() + 1;
    for (qsizetype i = 0; written && i < names.size(); ++i) {
        const QByteArray line =
            (names[i] + QLatin1Char('\t') + merged.byName.value(names[i])).toUtf8() + '\n';
        written = file.write(line) == line.size();
    }
    // Pictures still on their way (this run's other albums, or another run's) keep their line.
    for (auto it = merged.pending.cbegin(); written && it != merged.pending.cend(); ++it) {
        const QByteArray line = PendingLine(it.key(), *it);
        written = file.write(line) == line.size();
    }
    written = written && file.flush() && ::fsync(fd) == 0;
    QString reason = file.errorString();
    if (!written && file.error() == QFileDevice::NoError) reason = SystemError(errno);
    file.close();
    if (written &&
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        written = false;
        reason = SystemError(errno);
    }
    if (!written) {
        QFile::remove(temporary);
        return fail(reason);
    }
    m_state = std::move(merged);
    m_changes.clear();
    m_changed = false;
    return true;
}

int SavedRecord::RemoveLeftoverTemporaries(const QString& folder) {
    static const QRegularExpression pattern(TemporaryPattern());
    const QDir dir(folder);
    auto leftovers = [&dir] {
        QStringList out;
        for (const QString& name :
             dir.entryList({FileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
            const QFileInfo info(dir.filePath(name));
            if (pattern.match(name).hasMatch() && info.isFile() && !info.isSymLink()) out << info.filePath();
        }
        return out;
    };
    if (leftovers().isEmpty()) return 0;
    // Under the lock, no rewrite is under way: every temporary file is a dead run's.
    const QString path = dir.filePath(FileName());
    const bool existed = QFileInfo::exists(path);
    LockedRecordFile locked(path, O_RDWR | O_CREAT, LOCK_EX);
    if (!locked.Open()) return 0;
    int removed = 0;
    for (const QString& file : leftovers())
        if (QFile::remove(file)) ++removed;
    // Created only to be locked: a run that opened it meanwhile finds it gone and opens anew.
    struct stat st {};
    if (!existed && ::fstat(locked.Fd(), &st) == 0 && st.st_size == 0) QFile::remove(path);
    return removed;
}
