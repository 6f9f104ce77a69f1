#pragma once
// Reads the cookies of given domains from the profile of a browser the user logs in with
// (Firefox, Chromium, Chrome), as Netscape cookies.txt lines for CookieStore. The browser's
// database (with the journal or write-ahead log beside it) is copied into a private folder first
// and only the copy is opened: a running browser holds its own file locked, and nothing of the
// browser's is ever written.
//
// The parts: FirefoxCookies and ChromiumCookies find a profile and read its table,
// BrowserCookieDatabase copies and steps through a database, SecretService asks the desktop for
// Chromium's password, ChromiumCrypto decrypts Chromium's values.
//
// Cookie values are the user's logins: nothing here prints or logs one.

#include "web/BrowserCookieRead.h"

#include <QString>
#include <QStringList>

// "firefox", "chromium", "chrome", each optionally followed by ":PROFILE". False with a message
// naming what to write otherwise.
bool ParseBrowserSource(const QString& spec, BrowserSource& source, QString& error);
QString BrowserOptionName(Browser browser); // "firefox", "chromium", "chrome"

// Reads the cookies whose host is one of `domains` or under one of them, from at most `maxRows`
// rows of the database.
BrowserCookieRead ReadBrowserCookies(const BrowserSource& source, const QStringList& domains,
                                     int maxRows = kMaxBrowserCookieRows);
