#include "web/BrowserCookieDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace browsercookies {

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString CookieCount(int n) {
    return n == 1 ? QStringLiteral("1 cookie") : QStringLiteral("%1 cookies").arg(n);
}

QString ExpandHome(const QString& path) {
    if (path == QLatin1String("~")) return QDir::homePath();
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

QString ConfigHome() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        return QDir::homePath() + QStringLiteral("/.config");
    return config;
}

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Closes now, for the error a late write reports at close.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool NoRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// What a file is at one moment: a browser that writes changes its size, time or inode.
struct Stamp {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const Stamp& o) const {
        return present == o.present && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

Stamp StampOf(const QString& path) {
    struct stat st {};
    Stamp s;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.present = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return s;
}

// The files beside the database, in the order they are copied: the journal and the log before
// the database (what the browser moves from them into the database is then in one copy or the
// other), the shared memory last (SQLite rebuilds it from the log when it does not fit).
constexpr const char* kBeforeDatabase[] = {"-journal", "-wal"};
constexpr const char* kAfterDatabase[] = {"-shm"};
// A browser that writes all the while gets this many tries, this far apart, before the user is
// asked to try again.
constexpr int kCopyTries = 5;
constexpr auto kCopyPause = std::chrono::milliseconds(40);
// A file's modification time moves in clock ticks of some milliseconds: one written this
// recently may be written again within the same tick, and its stamp would not show it.
constexpr qint64 kSettledNs = 30LL * 1000 * 1000;

bool Settled(const QList<Stamp>& stamps) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    for (const Stamp& s : stamps) {
        const qint64 age =
            (qint64(now.tv_sec) - s.modified.tv_sec) * 1000000000LL + (now.tv_nsec - s.modified.tv_nsec);
        // A time ahead of the clock (a file from another machine) tells nothing: it is let be.
        if (s.present && age >= 0 && age < kSettledNs) return false;
    }
    return true;
}

} // namespace

CopyOutcome CopyRegularFile(const QString& from, const QString& to, QString& error) {
    // Non-blocking: opening a FIFO for reading would wait for a writer that never comes.
    Fd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.Get() < 0) {
        if (errno == ENOENT) return CopyOutcome::Absent;
        error = QString::fromLocal8Bit(std::strerror(errno));
        return CopyOutcome::Failed;
    }
    struct stat st {};
    if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return CopyOutcome::NotRegular;
    ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);
    Fd out(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  0600));
    if (out.Get() < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return NoRoom(errno) ? CopyOutcome::Full : CopyOutcome::Failed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return CopyOutcome::Failed;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.Get(), buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                const int why = errno;
                error = QString::fromLocal8Bit(std::strerror(why));
                return NoRoom(why) ? CopyOutcome::Full : CopyOutcome::Failed;
            }
            done += put;
        }
    }
    if (!out.Close()) {
        const int why = errno;
        error = QString::fromLocal8Bit(std::strerror(why));
        return NoRoom(why) ? CopyOutcome::Full : CopyOutcome::Failed;
    }
    return CopyOutcome::Copied;
}

bool PrivateCopy::Make(const QString& database, const QString& browserName, BrowserCookieRead& out) {
    const auto fail = [&](BrowserCookieFailure failure, const QString& why) {
        out.failure = failure;
        out.error = QStringLiteral("the cookies of %1 cannot be copied: %2").arg(browserName, why);
        return false;
    };
    if (!m_dir.isValid())
        return fail(BrowserCookieFailure::CannotCopy,
                    QStringLiteral("no private temporary folder could be made"));
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_path = QDir(m_dir.path()).filePath(QFileInfo(database).fileName());
    const QStringList watched = {database, database + QLatin1String("-journal"),
                                 database + QLatin1String("-wal")};
    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kCopyPause);
        QList<Stamp> before;
        for (const QString& file : watched)
            before << StampOf(file);
        if (!Settled(before)) continue;
        if (!CopyOnce(database, out)) return fail(out.failure, out.error);
        QList<Stamp> after;
        for (const QString& file : watched)
            after << StampOf(file);
        if (before == after) return true;
    }
    return fail(BrowserCookieFailure::BeingWritten,
                QStringLiteral("%1 changed each time it was copied (the browser is writing it): try again")
                    .arg(Quoted(database)));
}

bool PrivateCopy::CopyOnce(const QString& database, BrowserCookieRead& out) {
    // A file a try before left behind would be taken for one the browser has now.
    for (const QString& old : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(QDir(m_dir.path()).filePath(old));
    QStringList suffixes;
    for (const char* s : kBeforeDatabase)
        suffixes << QLatin1String(s);
    suffixes << QString();
    for (const char* s : kAfterDatabase)
        suffixes << QLatin1String(s);
    for (const QString& suffix : suffixes) {
        const QString from = database + suffix;
        QString why;
        switch (CopyRegularFile(from, m_path + suffix, why)) {
        case CopyOutcome::Copied:
            break;
        case CopyOutcome::Absent:
            if (!suffix.isEmpty()) break;
            out.failure = BrowserCookieFailure::CannotCopy;
            out.error = QStringLiteral("%1 cannot be read").arg(Quoted(from));
            return false;
        case CopyOutcome::NotRegular:
            out.failure = BrowserCookieFailure::NotRegularFile;
            out.error = QStringLiteral("%1 is not a regular file").arg(Quoted(from));
            return false;
        case CopyOutcome::Full:
            out.failure = BrowserCookieFailure::TemporaryFull;
            out.error =
                QStringLiteral("the temporary folder %1 is full (%2)").arg(Quoted(QDir::tempPath()), why);
            return false;
        case CopyOutcome::Failed:
            out.failure = BrowserCookieFailure::CannotCopy;
            out.error = QStringLiteral("%1 cannot be read (%2)").arg(Quoted(from), why);
            return false;
        }
    }
    return true;
}

namespace {

bool NotADatabase(const QString& why, BrowserCookieRead& out) {
    out.failure = BrowserCookieFailure::CannotOpen;
    out.error = QStringLiteral("%1 cannot be read: it is not a database SQLite can open (%2)")
                    .arg(Quoted(out.database), why);
    return false;
}

} // namespace

Db OpenCopy(const QString& path, BrowserCookieRead& out) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        NotADatabase(QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)), out);
        return nullptr;
    }
    sqlite3_busy_timeout(db.get(), 2000);
    return db;
}

Stmt Prepare(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) return nullptr;
    return Stmt(raw);
}

QByteArray Bytes(sqlite3_stmt* s, int column) {
    const void* data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

QByteArray ColumnOr0(const QStringList& columns, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (columns.contains(QLatin1String(name))) return QByteArray(name);
    return QByteArrayLiteral("0");
}

namespace {

// SQLite opens any file and finds out at the first read what it is.
bool Damaged(sqlite3* db, const ReadContext& context, BrowserCookieRead& out) {
    if ((sqlite3_errcode(db) & 0xff) == SQLITE_NOTADB)
        return NotADatabase(QString::fromUtf8(sqlite3_errmsg(db)), out);
    out.failure = BrowserCookieFailure::Damaged;
    out.error = QStringLiteral("the cookie database of %1 is damaged: %2")
                    .arg(Quoted(context.profile), QString::fromUtf8(sqlite3_errmsg(db)));
    return false;
}

bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR;
}

} // namespace

bool Columns(sqlite3* db, const char* table, const ReadContext& context, QStringList& columns,
             BrowserCookieRead& out) {
    columns.clear();
    Stmt s = Prepare(db, QByteArray("PRAGMA table_info(") + table + ")");
    if (!s) return IsDamage(sqlite3_errcode(db)) ? Damaged(db, context, out) : true;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
    return rc == SQLITE_DONE ? true : Damaged(db, context, out);
}

bool ForEachRow(sqlite3* db, const QByteArray& sql, const ReadContext& context, BrowserCookieRead& out,
                const std::function<void(sqlite3_stmt*)>& row) {
    // One row more than is read tells that there are more.
    Stmt s = Prepare(db, sql + " LIMIT " + QByteArray::number(qint64(context.maxRows) + 1));
    if (!s) {
        if (IsDamage(sqlite3_errcode(db))) return Damaged(db, context, out);
        out.failure = BrowserCookieFailure::NoCookieTable;
        out.error = QStringLiteral("the cookies of %1 cannot be read (%2)")
                        .arg(Quoted(out.database), QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
    }
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        if (rows == context.maxRows) {
            AddNote(out, QStringLiteral("%1 holds more than %2 cookies; only the first %2 were read")
                             .arg(Quoted(out.database))
                             .arg(context.maxRows));
            return true;
        }
        ++rows;
        row(s.get());
    }
    if (rc != SQLITE_DONE) {
        out.lines.clear();
        return Damaged(db, context, out);
    }
    return true;
}

void AddNote(BrowserCookieRead& out, const QString& note) {
    if (!out.note.isEmpty()) out.note += QStringLiteral("; ");
    out.note += note;
}

namespace {

bool Usable(const QByteArray& field) {
    for (const char c : field)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

} // namespace

void Keep(const Cookie& c, BrowserCookieRead& out) {
    if (c.host.isEmpty() || c.name.isEmpty() || c.host.startsWith("..") || c.host.startsWith('#') ||
        !Usable(c.host) || !Usable(c.path) || !Usable(c.name) || !Usable(c.value))
        return;
    QByteArray line;
    if (c.httpOnly) line += "#HttpOnly_";
    line += c.host;
    line += c.host.startsWith('.') ? "\tTRUE\t" : "\tFALSE\t";
    line += c.path.isEmpty() ? QByteArray("/") : c.path;
    line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += QByteArray::number(c.expires);
    line += '\t';
    line += c.name;
    line += '\t';
    line += c.value;
    out.lines.append(line);
}

} // namespace browsercookies

// The row filter of every reader.
bool CookieHostInDomains(const QString& host, const QStringList& domains) {
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1Char('.'))) h.remove(0, 1);
    if (h.isEmpty()) return false;
    for (const QString& domain : domains) {
        const QString d = domain.toLower();
        if (h == d || h.endsWith(QLatin1Char('.') + d)) return true;
    }
    return false;
}
