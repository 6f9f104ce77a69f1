#pragma once
// The login window trusts what the program's requests trust: a certificate the browser engine
// refuses is accepted when its chain leads, for the host asked, to an authority the user gave
// beside the system's (--cacert, the download settings, SSL_CERT_FILE / CURL_CA_BUNDLE).

#include <QList>
#include <QSslCertificate>
#include <QString>

bool ChainTrustedByUserAuthorities(const QList<QSslCertificate>& chain, const QString& host);
