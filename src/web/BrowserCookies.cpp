#include "web/BrowserCookies.h"

#include "web/BrowserCookieDatabase.h"
#include "web/ChromiumCookies.h"
#include "web/FirefoxCookies.h"

#include <algorithm>

using namespace browsercookies;

namespace {

bool LooksLikePath(const QString& profile) {
    return profile.contains(QLatin1Char('/')) || profile.startsWith(QLatin1Char('~'));
}

} // namespace

QString BrowserOptionName(Browser browser) {
    switch (browser) {
    case Browser::Firefox:
        return QStringLiteral("firefox");
    case Browser::Chromium:
        return QStringLiteral("chromium");
    case Browser::Chrome:
        return QStringLiteral("chrome");
    }
    return {};
}

bool ParseBrowserSource(const QString& spec, BrowserSource& source, QString& error) {
    const QString text = spec.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString name = (colon < 0 ? text : text.left(colon)).trimmed().toLower();
    source = BrowserSource();
    source.profile = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    for (Browser b : {Browser::Firefox, Browser::Chromium, Browser::Chrome}) {
        if (name == BrowserOptionName(b)) {
            source.browser = b;
            return true;
        }
    }
    error = QStringLiteral("unknown browser %1: give firefox, chromium or chrome, optionally followed by "
                           ":PROFILE (a profile name or folder).")
                .arg(Quoted(name));
    return false;
}

BrowserCookieRead ReadBrowserCookies(const BrowserSource& source, const QStringList& domains, int maxRows) {
    BrowserCookieRead out;
    const QString profile = ExpandHome(source.profile);
    const bool isPath = LooksLikePath(source.profile);
    ReadContext context;
    context.domains = domains;
    context.maxRows = std::max(maxRows, 0);
    context.profile =
        source.browser == Browser::Firefox
            ? FindFirefoxDatabase(profile, isPath, out)
            : FindChromiumDatabase(source.browser, BrowserOptionName(source.browser), profile, isPath, out);
    if (!out.error.isEmpty()) return out;

    PrivateCopy copy;
    if (!copy.Make(out.database, BrowserOptionName(source.browser), out)) return out;
    const Db db = OpenCopy(copy.Path(), out);
    if (!db) return out;
    if (source.browser == Browser::Firefox)
        ReadFirefox(db.get(), context, out);
    else
        ReadChromium(db.get(), source.browser, context, out);
    if (!out.error.isEmpty()) {
        out.lines.clear();
        out.note.clear();
        out.notDecrypted = 0;
    }
    return out;
}
