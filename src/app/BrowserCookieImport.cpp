#include "app/BrowserCookieImport.h"

#include "sites/CookieDomains.h"
#include "web/CookieStore.h"

BrowserImportResult ImportBrowserCookies(const BrowserSource& source, int maxRows) {
    BrowserImportResult result;
    const BrowserCookieRead read = ReadBrowserCookies(source, Hosts::ServiceCookieDomains(), maxRows);
    result.database = read.database;
    result.notDecrypted = read.notDecrypted;
    result.note = read.note;
    result.error = read.error;
    result.failure = read.failure;
    if (!read.error.isEmpty()) return result;
    if (read.lines.isEmpty() && read.notDecrypted > 0) {
        result.failure = BrowserCookieFailure::NothingDecrypted;
        result.error = QStringLiteral("not one of the services' cookies could be read: %1").arg(read.note);
        return result;
    }
    result.imported = CookieStore::Instance().ImportNetscapeLines(read.lines, read.database);
    result.ok = true;
    return result;
}
