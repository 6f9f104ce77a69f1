#pragma once
// The program's one cookie store: a libcurl share handle with the cookie engine,
// persisted as a Netscape cookies.txt (mode 0600) in the start folder.

#include "web/ConfigFileLock.h"
#include "web/StoredCookie.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Why Save wrote nothing.
enum class CookieSaveFailure { None, NoFolder, LockHeld, CannotRead, CannotWrite };

class CookieStore {
public:
    static CookieStore& Instance();

    // The libcurl share handle every easy handle attaches to (CURLSH*).
    void* ShareHandle();
    // Called by a transfer's hook before each of its requests (redirects included): hands the
    // engine the cookies of the host about to be asked.
    void BeforeRequestTo(const QString& host);

    // Loads cookies.txt from the folder (replacing what is held) and remembers it for Save.
    bool Load(const QString& folder);
    // Writes cookies.txt (mode 0600) into the folder given to Load, waiting at most lockWaitMs
    // for another run that holds the file's lock (LockHeld when it held it all that time).
    bool Save(int lockWaitMs = kConfigLockWaitMs, CookieSaveFailure* failure = nullptr);
    // Adds every cookie of a Netscape cookies.txt file.
    bool ImportNetscapeFile(const QString& path);
    // Adds cookies given as cookies.txt lines (a browser's cookies read from its profile); lines
    // that are no cookie are left out. Returns how many were taken.
    int ImportNetscapeLines(const QList<QByteArray>& lines, const QString& origin);

    // Entry points of the login window.
    void AddCookie(const StoredCookie& cookie);
    void RemoveCookie(const QString& domain, const QString& path, const QString& name);
    QList<StoredCookie> AllCookies();
    void Clear();

    // "name=value; name=value" for an address: domain-match, path prefix, not expired, secure only for https.
    QString CookieHeaderFor(const QString& url);

private:
    CookieStore();
    ~CookieStore();
    struct Impl;
    Impl* d;
};
