#pragma once
// One cookie as the store keeps it and a cookies.txt line holds it.

#include <QString>

struct StoredCookie {
    QString domain; // ".example.com" matches subdomains; "example.com" only that host
    QString path = QStringLiteral("/");
    QString name;
    QString value;
    bool secure = false;
    bool httpOnly = false;
    qint64 expires = 0; // seconds since the epoch; 0 = session cookie
};
