#include "web/ChromiumCookies.h"

#include "web/ChromiumCrypto.h"
#include "web/SecretService.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace browsercookies {

namespace {

QString ChromiumRoot(Browser browser) {
    return QDir(ConfigHome())
        .filePath(browser == Browser::Chrome ? QStringLiteral("google-chrome") : QStringLiteral("chromium"));
}

// The cookie database of a profile folder: Network/Cookies in newer versions, Cookies in older
// ones (the newer file when both are there). A browser's data folder stands for its Default.
QString ChromiumCookieFile(const QString& folder) {
    QString best;
    for (const QString& candidate : {QDir(folder).filePath(QStringLiteral("Network/Cookies")),
                                     QDir(folder).filePath(QStringLiteral("Cookies"))}) {
        const QFileInfo info(candidate);
        if (!info.isFile()) continue;
        if (best.isEmpty() || info.lastModified() > QFileInfo(best).lastModified()) best = candidate;
    }
    if (best.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("Default"))).isDir())
        return ChromiumCookieFile(QDir(folder).filePath(QStringLiteral("Default")));
    return best;
}

// Why values locked with the secret store's password could not be read.
QString SecretNote(SecretOutcome secret, Browser browser, int missing) {
    const QString what = QStringLiteral("%1 could not be read: their values are locked with the %2 "
                                        "password of the desktop's secret store")
                             .arg(CookieCount(missing), Quoted(SafeStorageName(browser)));
    switch (secret) {
    case SecretOutcome::Locked:
        return QStringLiteral("the desktop's secret store is locked: %1; unlock it and try again").arg(what);
    case SecretOutcome::Missing:
        return QStringLiteral("the desktop's secret store holds no %1 password: %2")
            .arg(Quoted(SafeStorageName(browser)), what);
    default:
        return QStringLiteral(
                   "the desktop's secret store (Secret Service over D-Bus) could not be reached: %1")
            .arg(what);
    }
}

} // namespace

QString FindChromiumDatabase(Browser browser, const QString& browserName, const QString& profile, bool isPath,
                             BrowserCookieRead& out) {
    const QString root = ChromiumRoot(browser);
    QString folder;
    if (profile.isEmpty())
        folder = QDir(root).filePath(QStringLiteral("Default"));
    else
        folder = isPath ? profile : QDir(root).filePath(profile);
    out.database = ChromiumCookieFile(folder);
    if (out.database.isEmpty()) {
        out.failure = BrowserCookieFailure::NoDatabase;
        out.error = QStringLiteral("the %1 profile %2 holds no Cookies database: name a profile folder, e.g. "
                                   "%3:%4/Default")
                        .arg(browserName, Quoted(folder), browserName, root);
    }
    return folder;
}

void ReadChromium(sqlite3* db, Browser browser, const ReadContext& context, BrowserCookieRead& out) {
    using namespace BrowserCookiesDetail;
    QStringList columns;
    if (!Columns(db, "cookies", context, columns, out)) return;
    if (!columns.contains(QLatin1String("host_key")) || !columns.contains(QLatin1String("encrypted_value"))) {
        out.failure = BrowserCookieFailure::NoCookieTable;
        out.error = QStringLiteral("%1 holds no Chromium cookie table").arg(Quoted(out.database));
        return;
    }
    int version = 0;
    if (!ForEachRow(db, "SELECT value FROM meta WHERE key = 'version'", context, out,
                    [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); }) &&
        out.failure == BrowserCookieFailure::Damaged)
        return;
    out.error.clear(); // a database without its meta table is read as the oldest schema
    out.failure = BrowserCookieFailure::None;
    // From version 24 on, a value starts with the SHA-256 of its cookie's host.
    const int hostHashBytes = version >= 24 ? 32 : 0;

    const QByteArray sql =
        "SELECT host_key, path, name, value, encrypted_value, expires_utc, " +
        ColumnOr0(columns, {"is_secure", "secure"}) + ", " + ColumnOr0(columns, {"is_httponly", "httponly"}) +
        ", " + ColumnOr0(columns, {"is_persistent", "persistent", "has_expires"}) + " FROM cookies";
    const QByteArray v10Key = ChromiumKey(QByteArrayLiteral("peanuts"));
    std::optional<QByteArray> v11Key;
    SecretOutcome secret = SecretOutcome::Found;
    int v11Missing = 0, broken = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Chromium counts microseconds since 1601-01-01.
    constexpr qint64 kEpochFrom1601 = 11644473600LL;
    const bool read = ForEachRow(db, sql, context, out, [&](sqlite3_stmt* s) {
        Cookie c;
        c.host = Bytes(s, 0);
        if (!CookieHostInDomains(QString::fromUtf8(c.host), context.domains)) return;
        c.path = Bytes(s, 1);
        c.name = Bytes(s, 2);
        const bool persistent = sqlite3_column_int(s, 8) != 0;
        if (persistent) {
            c.expires = sqlite3_column_int64(s, 5) / 1000000 - kEpochFrom1601;
            if (c.expires <= now) return;
        }
        c.secure = sqlite3_column_int(s, 6) != 0;
        c.httpOnly = sqlite3_column_int(s, 7) != 0;
        const QByteArray encrypted = Bytes(s, 4);
        if (encrypted.isEmpty()) {
            c.value = Bytes(s, 3);
            Keep(c, out);
            return;
        }
        QByteArray key;
        if (encrypted.startsWith("v10")) {
            key = v10Key;
        } else if (encrypted.startsWith("v11")) {
            if (!v11Key) {
                QByteArray password;
                secret = SafeStoragePassword(browser, password);
                v11Key = secret == SecretOutcome::Found ? ChromiumKey(password) : QByteArray();
            }
            if (v11Key->isEmpty()) {
                ++v11Missing;
                return;
            }
            key = *v11Key;
        }
        QByteArray plain;
        if (key.isEmpty() || !ChromiumDecrypt(key, encrypted.mid(3), plain) || plain.size() < hostHashBytes) {
            ++broken;
            return;
        }
        c.value = plain.mid(hostHashBytes);
        Keep(c, out);
    });
    if (!read) return;
    out.notDecrypted = v11Missing + broken;
    if (v11Missing > 0) AddNote(out, SecretNote(secret, browser, v11Missing));
    if (broken > 0) AddNote(out, QStringLiteral("%1 could not be decrypted").arg(CookieCount(broken)));
}

} // namespace browsercookies
