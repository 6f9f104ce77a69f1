#include "cli/CliBrowserCookies.h"

#include "app/BrowserCookieImport.h"
#include "cli/Console.h"
#include "web/CookieStore.h"

bool ImportCookiesFromBrowser(const BrowserSource& source, Console& console) {
    const QString browser = BrowserOptionName(source.browser);
    const BrowserImportResult result = ImportBrowserCookies(source);
    if (!result.ok) {
        console.Error(QStringLiteral("cannot import cookies from %1: %2.").arg(browser, result.error));
        return false;
    }
    // Both texts go into one arg call, so a %3 inside the first is not taken for a marker.
    console.Note(QStringLiteral("Cookies: %1 of the services' domains imported from %2 (%3).")
                     .arg(result.imported)
                     .arg(browser, result.database));
    if (!result.note.isEmpty()) console.Note(QStringLiteral("Note: %1.").arg(result.note));
    return true;
}

bool KeepImportedCookies(Console& console, const QString& cookiesFile, int lockWaitMs) {
    CookieSaveFailure failure = CookieSaveFailure::None;
    if (CookieStore::Instance().Save(lockWaitMs, &failure)) return true;
    if (failure == CookieSaveFailure::LockHeld) {
        console.Error(
            QStringLiteral("the imported cookies could not be kept in %1: another run held its lock for "
                           "more than %2 s. Import them again once that run is done.")
                .arg(cookiesFile, QString::number(lockWaitMs / 1000.0)));
        return false;
    }
    console.Note(QStringLiteral("Note: the logins could not be saved to %1.").arg(cookiesFile));
    return true;
}
