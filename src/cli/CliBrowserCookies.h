#pragma once
// --cookies-from-browser: the services' cookies of a browser profile into the cookie store, with
// what the user needs to know on standard error (never a cookie's value), and keeping what a run
// imported in cookies.txt.

#include "web/BrowserCookies.h"
#include "web/ConfigFileLock.h"

#include <QString>

class Console;

// False (after saying why) when no cookie could be read from the profile.
bool ImportCookiesFromBrowser(const BrowserSource& source, Console& console);

// Saves the store to `cookiesFile` (the file of the folder the store was loaded from) after an
// import. False (after saying why) when another run held the file's lock for all of lockWaitMs:
// the user asked for the cookies to be kept, and they were not. Other failures are a note, as
// for any run.
bool KeepImportedCookies(Console& console, const QString& cookiesFile, int lockWaitMs = kConfigLockWaitMs);
