#pragma once
// Browser profiles made by the tests: a Firefox cookies.sqlite and a Chromium Cookies database
// in the browsers' own schemas, with Chromium's values encrypted as the browser does.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace browsertest {

struct TestCookie {
    QByteArray host; // ".163.com" (the domain and its hosts) or "photo.163.com" (that host)
    QByteArray name;
    QByteArray value;
    qint64 expires = 0; // seconds since the epoch; 0: a session cookie (Chromium only)
    bool secure = false;
    bool httpOnly = false;
    QByteArray path = "/";
    // Chromium: this cookie's own prefix ("v10", "v11", "" plain) instead of the database's.
    const char* ownPrefix = nullptr;
};

// A cookie that expires in a year.
qint64 InAYear();

// An open connection to a database the test made; the database stays as it is while it lives
// (in WAL mode, rows written through it stay in the -wal file).
struct OpenDatabase;
using HeldDatabase = std::shared_ptr<OpenDatabase>;

// profile/cookies.sqlite with table moz_cookies. msExpiry: expiry in milliseconds, as newer
// versions keep it. holdInWal: the database is in WAL mode and the returned connection keeps
// the cookies in the -wal file until it is dropped (a running browser).
HeldDatabase MakeFirefoxProfile(const QString& profile, const QList<TestCookie>& cookies, bool msExpiry = false,
                                bool holdInWal = false);

// <file> as Chromium's Cookies database of the given schema version (meta table). From version 24
// on, the SHA-256 of the host goes before each value. prefix "v10": encrypted with the fixed
// password; "v11": with `password`; "": plain in the value column.
bool MakeChromiumCookies(const QString& file, const QList<TestCookie>& cookies, int version,
                         const QByteArray& prefix = "v10", const QByteArray& password = "peanuts");

// Opens `file` and leaves the transaction of `sql` open and spilled into the file, as a browser
// writing at that moment leaves it: the database file holds what was never committed, and the
// rollback journal beside it ("-journal") what was. Null when SQLite would not spill.
HeldDatabase BeginUncommitted(const QString& file, const QByteArray& sql);

// Garbles the last data page of a table in the database file, so that the rows before it read
// well and stepping fails there. False when the file has no such page.
bool GarbleLastTablePage(const QString& file);

// What PRAGMA integrity_check says of a database file ("ok" when it is whole).
QByteArray IntegrityCheck(const QString& file);

// Reads back what a database file holds, for checks that the browser's file was left alone.
QByteArray FileBytes(const QString& path);

} // namespace browsertest
