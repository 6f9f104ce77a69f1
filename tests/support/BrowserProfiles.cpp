#include "support/BrowserProfiles.h"

#include "web/ChromiumCrypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace browsertest {

// The connection closes when the last HeldDatabase goes. For a database in WAL mode, closing the
// last connection moves the log into the main file, so a test that wants rows in the log must keep
// the handle.
struct OpenDatabase {
    sqlite3* db = nullptr;
    ~OpenDatabase() {
        if (db) sqlite3_close(db);
    }
};

namespace {

// Runs every statement in the text, separated by semicolons, and stops at the first that fails.
bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

HeldDatabase Open(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    // An old file would still have its tables, and CREATE TABLE would fail. The folder is made
    // first because SQLite does not create it.
    QFile::remove(file);
    auto held = std::make_shared<OpenDatabase>();
    // SQLite usually hands out a connection even when opening fails; storing it in held lets the
    // destructor close it on this path too.
    if (sqlite3_open(QFile::encodeName(file).constData(), &held->db) != SQLITE_OK) return nullptr;
    return held;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's array may go before the step.
// Empty bytes are bound as an empty value, not as NULL, which the NOT NULL columns of the Chromium
// table rely on.
void BindBytes(sqlite3_stmt* s, int index, const QByteArray& bytes, bool blob) {
    if (blob)
        sqlite3_bind_blob(s, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_text(s, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

qint64 InAYear() {
    return QDateTime::currentSecsSinceEpoch() + 365LL * 24 * 3600;
}

HeldDatabase MakeFirefoxProfile(const QString& profile, const QList<TestCookie>& cookies, bool msExpiry,
                                bool holdInWal) {
    HeldDatabase held = Open(QDir(profile).filePath(QStringLiteral("cookies.sqlite")));
    if (!held) return nullptr;
    sqlite3* db = held->db;
    // With automatic checkpoints off, SQLite does not move the inserted rows into the main file
    // while the connection stays open.
    if (holdInWal && (!Exec(db, "PRAGMA journal_mode=WAL") || !Exec(db, "PRAGMA wal_autocheckpoint=0")))
        return nullptr;
    // The columns of Firefox's moz_cookies (schema 12 and later).
    if (!Exec(db, "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', "
                  "name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, "
                  "creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, "
                  "sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0, "
                  "CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes))") ||
        !Exec(db, "PRAGMA user_version = 12"))
        return nullptr;
    if (holdInWal && !Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)")) return nullptr; // only the rows stay in the log
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, creationTime, "
                           "isSecure, isHttpOnly) VALUES (?, ?, ?, ?, ?, 0, 0, ?, ?)",
                           -1, &s, nullptr) != SQLITE_OK)
        return nullptr;
    bool ok = true;
    for (const TestCookie& c : cookies) {
        BindBytes(s, 1, c.name, false);
        BindBytes(s, 2, c.value, false);
        BindBytes(s, 3, c.host, false);
        BindBytes(s, 4, c.path, false);
        // TestCookie holds seconds; with msExpiry 1700000000 is stored as 1700000000000.
        sqlite3_bind_int64(s, 5, msExpiry ? c.expires * 1000 : c.expires);
        sqlite3_bind_int(s, 6, c.secure);
        sqlite3_bind_int(s, 7, c.httpOnly);
        // After a failed insert no further row is stepped, and the result stays false.
        ok = ok && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    // Must come before any return that drops the connection: sqlite3_close refuses while a
    // statement is still open.
    sqlite3_finalize(s);
    if (!ok) return nullptr;
    return held;
}

bool MakeChromiumCookies(const QString& file, const QList<TestCookie>& cookies, int version,
                         const QByteArray& prefix, const QByteArray& password) {
    HeldDatabase held = Open(file);
    if (!held) return false;
    sqlite3* db = held->db;
    const QByteArray meta =
        "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);"
        "INSERT INTO meta VALUES('version', '" + QByteArray::number(version) + "');"
        "INSERT INTO meta VALUES('last_compatible_version', '" + QByteArray::number(version) + "');";
    // The columns of Chromium's cookies table as its recent versions have them.
    if (!Exec(db, meta.constData()) ||
        !Exec(db, "CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, "
                  "top_frame_site_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, "
                  "encrypted_value BLOB NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL, "
                  "is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL, last_access_utc INTEGER NOT NULL, "
                  "has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL, priority INTEGER NOT NULL, "
                  "samesite INTEGER NOT NULL, source_scheme INTEGER NOT NULL, source_port INTEGER NOT NULL, "
                  "last_update_utc INTEGER NOT NULL)"))
        return false;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO cookies VALUES (0, ?, '', ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 1, 0, 1, 80, 0)", -1,
                           &s, nullptr) != SQLITE_OK)
        return false;
    const QByteArray key = BrowserCookiesDetail::ChromiumKey(password);
    bool ok = true;
    for (const TestCookie& c : cookies) {
        QByteArray encrypted;
        QByteArray plainColumn = c.value;
        const QByteArray cookiePrefix = c.ownPrefix ? QByteArray(c.ownPrefix) : prefix;
        if (!cookiePrefix.isEmpty()) {
            QByteArray plain = c.value;
            if (version >= 24)
                plain.prepend(QCryptographicHash::hash(c.host, QCryptographicHash::Sha256));
            encrypted = cookiePrefix + BrowserCookiesDetail::ChromiumEncrypt(key, plain);
            plainColumn.clear();
        }
        BindBytes(s, 1, c.host, false);
        BindBytes(s, 2, c.name, false);
        BindBytes(s, 3, plainColumn, false);
        BindBytes(s, 4, encrypted, true);
        BindBytes(s, 5, c.path, false);
        // Microseconds since 1601-01-01.
        sqlite3_bind_int64(s, 6, c.expires == 0 ? 0 : (c.expires + 11644473600LL) * 1000000LL);
        sqlite3_bind_int(s, 7, c.secure);
        sqlite3_bind_int(s, 8, c.httpOnly);
        sqlite3_bind_int(s, 9, c.expires != 0);
        sqlite3_bind_int(s, 10, c.expires != 0);
        ok = ok && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return ok;
}

HeldDatabase BeginUncommitted(const QString& file, const QByteArray& sql) {
    auto held = std::make_shared<OpenDatabase>();
    if (sqlite3_open(QFile::encodeName(file).constData(), &held->db) != SQLITE_OK) return nullptr;
    // A small page cache: the transaction's pages go to the file long before it commits.
    if (!Exec(held->db, "PRAGMA journal_mode=DELETE") || !Exec(held->db, "PRAGMA cache_size=10") ||
        !Exec(held->db, "BEGIN") || !Exec(held->db, sql.constData()) ||
        !Exec(held->db, "CREATE TABLE filler(x BLOB);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                        "INSERT INTO filler SELECT randomblob(1000) FROM n"))
        return nullptr;
    if (!QFileInfo(file + QStringLiteral("-journal")).isFile()) return nullptr;
    return held;
}

bool GarbleLastTablePage(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = f.readAll();
    if (bytes.size() < 100) return false;
    int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
    if (pageSize == 1) pageSize = 65536;
    // Page 1 holds the schema; a table's leaf page starts with the type 13.
    qint64 last = -1;
    for (qint64 at = pageSize; at + pageSize <= bytes.size(); at += pageSize)
        if (bytes[at] == 13) last = at;
    if (last < 0) return false;
    for (int i = 0; i < 64; ++i)
        bytes[last + i] = char(0xA5);
    return f.seek(0) && f.write(bytes) == bytes.size();
}

QByteArray IntegrityCheck(const QString& file) {
    sqlite3* db = nullptr;
    QByteArray answer;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        else
            answer = sqlite3_errmsg(db);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return answer;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace browsertest
