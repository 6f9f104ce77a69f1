#pragma once
// What a read of a browser's cookies gives back, shared by the reader of each browser, the
// database copy and the secret store: which browser and profile, and the cookies or why none.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

enum class Browser { Firefox, Chromium, Chrome };

struct BrowserSource {
    Browser browser = Browser::Firefox;
    // Empty: the browser's default profile (Firefox: the default of profiles.ini; Chromium and
    // Chrome: "Default"). Else a profile name or a profile folder (a path: holds a '/', or
    // starts with '~').
    QString profile;
};

// Why nothing was read, for a caller that words the failure in its own language (the English
// text is in BrowserCookieRead::error).
enum class BrowserCookieFailure {
    None,
    NoProfile,        // no profiles.ini where the browser keeps it, or no default profile in it
    NoDatabase,       // the profile holds no cookie database
    NotRegularFile,   // the database or its journal, log or shared memory is no regular file
    CannotCopy,       // the database could not be read to be copied
    TemporaryFull,    // the temporary folder has no room for the copy
    BeingWritten,     // the browser kept writing the database while it was copied
    CannotOpen,       // not a database SQLite can open
    NoCookieTable,    // a database, but without the browser's cookie table
    Damaged,          // the database is damaged part-way
    NothingDecrypted, // the services' cookies are there, but not one value could be decrypted
};

// The most rows a database is read for: a profile of a million cookies is far beyond any
// browser's own limits (Chromium keeps 3300, Firefox some thousands), and reading more would
// cost the run seconds and hundreds of megabytes for nothing.
inline constexpr int kMaxBrowserCookieRows = 1000000;

struct BrowserCookieRead {
    // The cookies of the domains asked for, one Netscape line each ("#HttpOnly_" lines too).
    // Session cookies carry expiry 0; expired cookies are left out.
    QList<QByteArray> lines;
    // Cookies of those domains whose value could not be decrypted, and why (empty: all were read).
    // The note also says when the database held more rows than were read.
    int notDecrypted = 0;
    QString note;
    QString database; // the cookie database that was read
    QString error;    // why nothing could be read; empty on success
    BrowserCookieFailure failure = BrowserCookieFailure::None;
};

// Whether a cookie's host (".163.com", "photo.163.com") is `domain` or lies under it.
bool CookieHostInDomains(const QString& host, const QStringList& domains);
