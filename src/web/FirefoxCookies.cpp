#include "web/FirefoxCookies.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace browsercookies {

namespace {

QString ProfilesIni(const QString& root) {
    return QDir(root).filePath(QStringLiteral("profiles.ini"));
}

QString Resolve(const QString& root, const QString& path, bool relative) {
    return relative ? QDir(root).filePath(path) : path;
}

// "A" or "B" (or "A" alone), for the message that names where profiles.ini was looked for.
QString Searched(const QStringList& roots) {
    QStringList quoted;
    for (const QString& root : roots)
        quoted << Quoted(root);
    return quoted.join(QStringLiteral(" or "));
}

// The profile folder profiles.ini names: an install's default wins, else the profile marked
// Default=1, else the only profile there is.
QString DefaultProfile(QString& error) {
    const QStringList roots = FirefoxRoots();
    const auto found = std::find_if(roots.begin(), roots.end(), [](const QString& root) {
        return QFileInfo(ProfilesIni(root)).isFile();
    });
    if (found == roots.end()) {
        error = QStringLiteral("Firefox has no profiles.ini in %1: name the profile folder, e.g. "
                               "firefox:~/.mozilla/firefox/abcd1234.default-release")
                    .arg(Searched(roots));
        return {};
    }
    const QString root = *found;
    const QString ini = ProfilesIni(root);
    QSettings settings(ini, QSettings::IniFormat);
    for (const QString& group : settings.childGroups()) {
        if (!group.startsWith(QLatin1String("Install"))) continue;
        const QString path = settings.value(group + QStringLiteral("/Default")).toString();
        if (!path.isEmpty()) return Resolve(root, path, !QDir::isAbsolutePath(path));
    }
    QString only;
    int profiles = 0;
    for (const QString& group : settings.childGroups()) {
        if (!group.startsWith(QLatin1String("Profile"))) continue;
        const QString path = settings.value(group + QStringLiteral("/Path")).toString();
        if (path.isEmpty()) continue;
        const bool relative = settings.value(group + QStringLiteral("/IsRelative"), 1).toInt() != 0;
        if (settings.value(group + QStringLiteral("/Default")).toInt() == 1)
            return Resolve(root, path, relative);
        ++profiles;
        only = Resolve(root, path, relative);
    }
    if (profiles == 1) return only;
    error = QStringLiteral("%1 names no default profile: name one, e.g. firefox:PROFILE").arg(Quoted(ini));
    return {};
}

// A profile by its name in a profiles.ini, or its folder's name under a Firefox folder.
QString NamedProfile(const QString& name) {
    const QStringList roots = FirefoxRoots();
    for (const QString& root : roots) {
        const QString ini = ProfilesIni(root);
        if (!QFileInfo(ini).isFile()) continue;
        QSettings settings(ini, QSettings::IniFormat);
        for (const QString& group : settings.childGroups()) {
            if (!group.startsWith(QLatin1String("Profile"))) continue;
            if (settings.value(group + QStringLiteral("/Name")).toString() != name) continue;
            const QString path = settings.value(group + QStringLiteral("/Path")).toString();
            return Resolve(root, path, settings.value(group + QStringLiteral("/IsRelative"), 1).toInt() != 0);
        }
    }
    for (const QString& root : roots)
        if (QFileInfo(QDir(root).filePath(name)).isDir()) return QDir(root).filePath(name);
    return QDir(roots.first()).filePath(name);
}

} // namespace

QStringList FirefoxRoots() {
    QStringList roots{QDir::homePath() + QStringLiteral("/.mozilla/firefox"),
                      ConfigHome() + QStringLiteral("/mozilla/firefox")};
    roots.removeDuplicates();
    return roots;
}

QString FindFirefoxDatabase(const QString& profile, bool isPath, BrowserCookieRead& out) {
    QString folder;
    if (profile.isEmpty())
        folder = DefaultProfile(out.error);
    else
        folder = isPath ? profile : NamedProfile(profile);
    if (!out.error.isEmpty()) {
        out.failure = BrowserCookieFailure::NoProfile;
        return {};
    }
    out.database = QDir(folder).filePath(QStringLiteral("cookies.sqlite"));
    if (!QFileInfo(out.database).isFile()) {
        out.failure = BrowserCookieFailure::NoDatabase;
        out.error = QStringLiteral("the Firefox profile %1 holds no cookies.sqlite: name a profile folder, "
                                   "e.g. firefox:~/.mozilla/firefox/abcd1234.default-release")
                        .arg(Quoted(folder));
    }
    return folder;
}

void ReadFirefox(sqlite3* db, const ReadContext& context, BrowserCookieRead& out) {
    QStringList columns;
    if (!Columns(db, "moz_cookies", context, columns, out)) return;
    if (!columns.contains(QLatin1String("host")) || !columns.contains(QLatin1String("value"))) {
        out.failure = BrowserCookieFailure::NoCookieTable;
        out.error = QStringLiteral("%1 holds no Firefox cookie table").arg(Quoted(out.database));
        return;
    }
    const QByteArray origin = columns.contains(QLatin1String("originAttributes"))
                                  ? QByteArray("originAttributes")
                                  : QByteArray("''");
    const QByteArray sql = "SELECT host, path, name, value, expiry, " + ColumnOr0(columns, {"isSecure"}) +
                           ", " + ColumnOr0(columns, {"isHttpOnly"}) + ", " + origin + " FROM moz_cookies";
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ForEachRow(db, sql, context, out, [&](sqlite3_stmt* s) {
        Cookie c;
        c.host = Bytes(s, 0);
        if (!CookieHostInDomains(QString::fromUtf8(c.host), context.domains)) return;
        // Cookies of container tabs belong to those tabs, not to the user's plain browsing.
        if (Bytes(s, 7).contains("userContextId=")) return;
        c.path = Bytes(s, 1);
        c.name = Bytes(s, 2);
        c.value = Bytes(s, 3);
        qint64 expiry = sqlite3_column_int64(s, 4);
        // Newer profiles keep the expiry in milliseconds: no date in seconds comes near 10^11.
        if (expiry > 100000000000LL) expiry /= 1000;
        if (expiry > 0 && expiry <= now) return;
        c.expires = std::max<qint64>(expiry, 0);
        c.secure = sqlite3_column_int(s, 5) != 0;
        c.httpOnly = sqlite3_column_int(s, 6) != 0;
        Keep(c, out);
    });
}

} // namespace browsercookies
