#pragma once
// Firefox: the profile folders of profiles.ini and the moz_cookies table of cookies.sqlite.

#include "web/BrowserCookieDatabase.h"

namespace browsercookies {

// Where Firefox keeps profiles.ini, in the order it looks: ~/.mozilla/firefox (used while it
// exists), then $XDG_CONFIG_HOME/mozilla/firefox (~/.config/mozilla/firefox), where newer
// versions start a new home folder.
QStringList FirefoxRoots();

// The cookies.sqlite of a profile: `profile` empty for the default of profiles.ini, a folder
// when `isPath`, else a name of profiles.ini or a folder's name under a Firefox folder. Sets
// out.database, or out.error and out.failure; returns the profile folder.
QString FindFirefoxDatabase(const QString& profile, bool isPath, BrowserCookieRead& out);

void ReadFirefox(sqlite3* db, const ReadContext& context, BrowserCookieRead& out);

} // namespace browsercookies
