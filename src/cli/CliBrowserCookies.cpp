/*
 * Runs the cookie import for one browser source and reports on the console, stopping at a failure;
 * a remark that comes with a success is printed last.
 */
#include "cli/CliBrowserCookies.h"

#include "app/BrowserCookieImport.h"
#include "cli/Console.h"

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
