#pragma once
// Reads the cookies of given domains from the profile of a browser the user logs in with
// (Firefox, Chromium, Chrome), as Netscape cookies.txt lines for CookieStore. The browser's
// database is copied into a private folder first and the copy is opened read-only: a running
// browser holds its own file locked.
//
// Cookie values are the user's logins: nothing here prints or logs one.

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

// "firefox", "chromium", "chrome", each optionally followed by ":PROFILE". False with a message
// naming what to write otherwise.
bool ParseBrowserSource(const QString& spec, BrowserSource& source, QString& error);
QString BrowserOptionName(Browser browser); // "firefox", "chromium", "chrome"

struct BrowserCookieRead {
    // The cookies of the domains asked for, one Netscape line each ("#HttpOnly_" lines too).
    // Session cookies carry expiry 0; expired cookies are left out.
    QList<QByteArray> lines;
    // Cookies of those domains whose value could not be decrypted, and why (empty: all were read).
    int notDecrypted = 0;
    QString note;
    QString database; // the cookie database that was read
    QString error;    // why nothing could be read; empty on success
};

// Reads the cookies whose host is one of `domains` or under one of them.
BrowserCookieRead ReadBrowserCookies(const BrowserSource& source, const QStringList& domains);

// Whether a cookie's host (".163.com", "photo.163.com") is `domain` or lies under it.
bool CookieHostInDomains(const QString& host, const QStringList& domains);

namespace BrowserCookiesDetail {
// The key of Chromium's "v10" values (and of "v11" values once the password is known):
// PBKDF2-HMAC-SHA1(password, "saltysalt", 1 iteration, 16 bytes).
QByteArray ChromiumKey(const QByteArray& password);
// AES-128-CBC with the IV of 16 spaces and PKCS#7 padding; false when the value does not
// decrypt (a wrong key shows as bad padding).
bool ChromiumDecrypt(const QByteArray& key, const QByteArray& cipher, QByteArray& plain);
// The other direction, for tests that write a browser's database.
QByteArray ChromiumEncrypt(const QByteArray& key, const QByteArray& plain);
} // namespace BrowserCookiesDetail
