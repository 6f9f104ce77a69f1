#pragma once
// What the readers of every browser share: the private copy of a cookie database, SQLite
// statements stepped to their true end, and one cookie as a Netscape cookies.txt line.

#include "web/BrowserCookieRead.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace browsercookies {

QString Quoted(const QString& text);
QString CookieCount(int n); // "1 cookie", "2 cookies"
// ~ and ~/... as the shell reads them.
QString ExpandHome(const QString& path);
// $XDG_CONFIG_HOME, else ~/.config (a relative value counts as unset, as the XDG rules say).
QString ConfigHome();

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

enum class CopyOutcome { Copied, Absent, NotRegular, Full, Failed };

// Copies `from`, which must be a regular file (a FIFO or a device is refused without waiting on
// it), into the new file `to` (mode 0600). On Full and Failed, `error` says why.
CopyOutcome CopyRegularFile(const QString& from, const QString& to, QString& error);

// The browser's database and what SQLite keeps beside it (a rollback journal of a transaction
// the browser has not finished, a write-ahead log that may hold the newest cookies, its shared
// memory) copied into a folder only the user can enter. Opened there, SQLite rolls back what the
// browser never committed and reads what the log holds, as the browser itself would.
class PrivateCopy {
public:
    // False with out.error and out.failure set.
    bool Make(const QString& database, const QString& browserName, BrowserCookieRead& out);
    const QString& Path() const { return m_path; }

private:
    bool CopyOnce(const QString& database, BrowserCookieRead& out);

    QTemporaryDir m_dir;
    QString m_path;
};

// Opens the copy (read-write: a hot journal is rolled back into the copy, never the browser's
// file). Null with out.error and out.failure set.
Db OpenCopy(const QString& path, BrowserCookieRead& out);

// What a reader is given besides the database.
struct ReadContext {
    QString profile; // the profile folder, for messages
    QStringList domains;
    int maxRows = kMaxBrowserCookieRows;
};

Stmt Prepare(sqlite3* db, const QByteArray& sql);
QByteArray Bytes(sqlite3_stmt* s, int column);
// The first of `names` the table has, else "0" (the column's value is then false).
QByteArray ColumnOr0(const QStringList& columns, std::initializer_list<const char*> names);

// The columns of `table`; false (out.error set) when the database is damaged.
bool Columns(sqlite3* db, const char* table, const ReadContext& context, QStringList& columns,
             BrowserCookieRead& out);

// Runs `sql` (a SELECT without a LIMIT) over at most context.maxRows rows, handing each to
// `row`; a note says when the table holds more. False (out.error set) when the statement cannot
// be prepared or stepping ends for any other reason than the last row: a database damaged
// part-way is not read in part.
bool ForEachRow(sqlite3* db, const QByteArray& sql, const ReadContext& context, BrowserCookieRead& out,
                const std::function<void(sqlite3_stmt*)>& row);

// Adds to a note joined by "; ".
void AddNote(BrowserCookieRead& out, const QString& note);

struct Cookie {
    QByteArray host;
    QByteArray path;
    QByteArray name;
    QByteArray value;
    qint64 expires = 0; // seconds since the epoch; 0: for this session
    bool secure = false;
    bool httpOnly = false;
};

// Adds the cookie's Netscape line, unless a field cannot stand in a cookies.txt line.
void Keep(const Cookie& c, BrowserCookieRead& out);

} // namespace browsercookies
