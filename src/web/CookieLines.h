#pragma once
// The lines of a Netscape cookies.txt and the matching rules of cookies: what the cookie
// store reads, writes and hands to libcurl's cookie engine.

#include "web/StoredCookie.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace CookieLines {

// A text that would break a line of the file.
bool HasLineBreakOrTab(const QString& text);
// One cookie as a line of cookies.txt ("#HttpOnly_" prefix for HTTP-only cookies).
QByteArray NetscapeLine(const StoredCookie& c);
// One line of cookies.txt; false for comments, blank lines and lines that are no cookie.
bool ParseNetscapeLine(QByteArray line, StoredCookie& c);
bool DomainMatches(const QString& host, const QString& cookieDomain);
bool PathMatches(const QString& requestPath, const QString& cookiePath);
bool Expired(const StoredCookie& c, qint64 now);
// The cookie engine compares domains without one leading dot and without regard to ASCII case:
// cookies that can replace or shadow each other always share this key.
QByteArray DomainKey(const QByteArray& line);
// Every key whose cookies a request to the host may carry or set: the host and each parent domain.
QList<QByteArray> HostKeys(const QString& host);
// The name the cookie engine gave a line it wrote itself.
QByteArray EngineName(const QByteArray& engineLine);

} // namespace CookieLines
