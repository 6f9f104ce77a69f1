#pragma once
// The password Chromium and Chrome keep in the desktop's secret store (the Secret Service over
// D-Bus: GNOME Keyring, KWallet), asked on a private connection with a short timeout.

#include "web/BrowserCookieRead.h"

#include <QByteArray>

namespace browsercookies {

enum class SecretOutcome { Found, Unreachable, Missing, Locked };

// The "Chromium Safe Storage" (or "Chrome Safe Storage") password into `password`; it is never
// shown. Anything but Found leaves `password` as it was.
SecretOutcome SafeStoragePassword(Browser browser, QByteArray& password);

QString SafeStorageName(Browser browser);

} // namespace browsercookies
