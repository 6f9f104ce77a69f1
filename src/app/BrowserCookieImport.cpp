/*
 * Reads the cookies of the service domains and hands their lines to the cookie store; a read error
 * returns early with the read's details copied, ok still false and nothing imported.
 */
#include "app/BrowserCookieImport.h"

#include "sites/CookieDomains.h"
#include "web/CookieStore.h"

BrowserImportResult ImportBrowserCookies(const BrowserSource& source) {
    BrowserImportResult result;
    const BrowserCookieRead read = ReadBrowserCookies(source, Hosts::ServiceCookieDomains());
    result.database = read.database;
    result.notDecrypted = read.notDecrypted;
    result.note = read.note;
    result.error = read.error;
    if (!read.error.isEmpty()) return result;
    result.imported = CookieStore::Instance().ImportNetscapeLines(read.lines, read.database);
    result.ok = true;
    return result;
}
