#pragma once
// Chromium's cookie values on Linux: "v10" values are locked with the key of the fixed password
// "peanuts", "v11" values with the key of the password the desktop's secret store keeps.

#include <QByteArray>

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
