#include "web/CookieLines.h"

#include <QUrl>

namespace CookieLines {

bool HasLineBreakOrTab(const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return true;
    }
    return false;
}

// One Netscape cookies.txt line, as libcurl reads and writes them.
QByteArray NetscapeLine(const StoredCookie& c) {
    QByteArray line;
    if (c.httpOnly) line += "#HttpOnly_";
    line += c.domain.toUtf8();
    line += c.domain.startsWith(QLatin1Char('.')) ? "\tTRUE\t" : "\tFALSE\t";
    line += (c.path.isEmpty() ? QStringLiteral("/") : c.path).toUtf8();
    line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += QByteArray::number(c.expires);
    line += '\t';
    line += c.name.toUtf8();
    line += '\t';
    line += c.value.toUtf8();
    return line;
}

bool ParseNetscapeLine(QByteArray line, StoredCookie& c) {
    while (line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    c = StoredCookie();
    if (line.startsWith("#HttpOnly_")) {
        c.httpOnly = true;
        line.remove(0, 10);
    }
    if (line.isEmpty() || line.startsWith('#')) return false;
    const QList<QByteArray> f = line.split('\t');
    if (f.size() < 6) return false;
    QString domain = QString::fromUtf8(f[0]);
    const bool subdomains = f[1].toUpper() == "TRUE";
    if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
    // The cookie engine drops one leading dot and writes the domain back its own way: one that
    // still starts with '#' would come back as a comment line, one with a second dot as another
    // domain at the next start. No host name starts so.
    if (domain.isEmpty() || domain.startsWith(QLatin1Char('#')) || domain.startsWith(QLatin1Char('.')))
        return false;
    c.domain = subdomains ? QLatin1Char('.') + domain : domain;
    c.path = QString::fromUtf8(f[2]);
    c.secure = f[3].toUpper() == "TRUE";
    c.expires = f[4].toLongLong();
    c.name = QString::fromUtf8(f[5]);
    c.value = f.size() > 6 ? QString::fromUtf8(f[6]) : QString();
    return !c.name.isEmpty();
}

bool DomainMatches(const QString& host, const QString& cookieDomain) {
    if (cookieDomain.startsWith(QLatin1Char('.'))) {
        const QString base = cookieDomain.mid(1);
        return host.compare(base, Qt::CaseInsensitive) == 0 ||
               host.endsWith(cookieDomain, Qt::CaseInsensitive);
    }
    return host.compare(cookieDomain, Qt::CaseInsensitive) == 0;
}

bool PathMatches(const QString& requestPath, const QString& cookiePath) {
    if (cookiePath.isEmpty() || cookiePath == QLatin1String("/")) return true;
    if (!requestPath.startsWith(cookiePath)) return false;
    return requestPath.size() == cookiePath.size() || cookiePath.endsWith(QLatin1Char('/')) ||
           requestPath.at(cookiePath.size()) == QLatin1Char('/');
}

bool Expired(const StoredCookie& c, qint64 now) {
    return c.expires != 0 && c.expires <= now;
}

// The cookie engine compares domains without one leading dot and without regard to ASCII case:
// cookies that can replace or shadow each other always share this key.
QByteArray DomainKey(const QByteArray& line) {
    QByteArray domain = line.startsWith("#HttpOnly_") ? line.mid(10) : line;
    const qsizetype tab = domain.indexOf('\t');
    if (tab >= 0) domain.truncate(tab);
    if (domain.startsWith('.')) domain.remove(0, 1);
    return domain.toLower();
}

// Every key whose cookies a request to the host may carry or set: the host and each parent domain.
QList<QByteArray> HostKeys(const QString& host) {
    QList<QByteArray> keys;
    for (QByteArray name : {host.toUtf8(), QUrl::toAce(host)}) {
        name = name.toLower();
        while (name.endsWith('.'))
            name.chop(1);
        if (name.startsWith('[') && name.endsWith(']')) name = name.mid(1, name.size() - 2);
        for (qsizetype from = 0; from >= 0 && from < name.size();) {
            const QByteArray key = name.mid(from);
            if (!keys.contains(key)) keys.append(key);
            const qsizetype dot = name.indexOf('.', from);
            from = dot < 0 ? -1 : dot + 1;
        }
    }
    return keys;
}

// The name the cookie engine gave a line it wrote itself.
QByteArray EngineName(const QByteArray& engineLine) {
    const QList<QByteArray> f = engineLine.split('\t');
    return f.size() > 5 ? f[5] : QByteArray();
}

} // namespace CookieLines
