#pragma once
// The cookies of the services' domains from the user's own browser into the program's cookie
// store, for the command line's --cookies-from-browser and the window's 登录 menu. The caller
// decides whether the store is saved to cookies.txt (CookieStore::Save tells a lock another run
// held too long apart from other failures).

#include "web/BrowserCookies.h"

#include <QString>

struct BrowserImportResult {
    bool ok = false;
    int imported = 0;     // cookies handed to the store
    int notDecrypted = 0; // cookies of the services whose value could not be read
    QString database;     // the browser's cookie database that was read
    QString note;         // why some could not be read (empty when all were)
    QString error;        // why none could be read (ok false)
    BrowserCookieFailure failure = BrowserCookieFailure::None; // the kind of `error`
};

// Fails with NothingDecrypted when the profile holds cookies of the services but not one of
// their values could be decrypted (the desktop's secret store locked or absent): a run that went
// on would go as a stranger while the user believes to be logged in.
BrowserImportResult ImportBrowserCookies(const BrowserSource& source, int maxRows = kMaxBrowserCookieRows);
