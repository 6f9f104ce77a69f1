#pragma once
// --cookies-from-browser: the services' cookies of a browser profile into the cookie store, with
// what the user needs to know on standard error (never a cookie's value).

#include "web/BrowserCookies.h"

class Console;

// False (after saying why) when no cookie could be read from the profile.
bool ImportCookiesFromBrowser(const BrowserSource& source, Console& console);
