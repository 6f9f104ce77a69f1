#pragma once
// Chromium and Chrome: the profile folders under the config folder and the cookies table of
// their Cookies database, whose values are encrypted.

#include "web/BrowserCookieDatabase.h"

namespace browsercookies {

// The Cookies database of a profile: `profile` empty for "Default", a folder when `isPath`,
// else a profile's folder name under the browser's config folder. Sets out.database, or
// out.error (naming the browser as the option does, `browserName`) and out.failure; returns
// the profile folder.
QString FindChromiumDatabase(Browser browser, const QString& browserName, const QString& profile, bool isPath,
                             BrowserCookieRead& out);

void ReadChromium(sqlite3* db, Browser browser, const ReadContext& context, BrowserCookieRead& out);

} // namespace browsercookies
