#pragma once
// What every exchange of the process shares: where requests go (the proxy), which certificate
// authorities are trusted, whether failed attempts pause. The setters are declared in
// URLSource2.h; these are the exchange's views of them.

#include <QByteArray>
#include <QString>

struct curl_slist;
typedef void CURL;

// The proxy a request to an address of this scheme goes through: the program's setting, else
// the environment as libcurl reads it (http_proxy, HTTPS_PROXY/https_proxy, ALL_PROXY/all_proxy).
// Empty when requests go straight to the server.
QString ProxyFor(const QString& scheme);

// A proxy as a failure may name it: "host:port", never its user name or password.
QString ShownProxy(const QString& proxy);

// Applies the trusted certificate authorities to a transfer: the store named by CURL_CA_BUNDLE,
// SSL_CERT_FILE or SSL_CERT_DIR (as the curl program reads them) or libcurl's own, plus the
// extra file set with SetExtraCaFile.
void ApplyTrust(CURL* easy);

bool RetryPausesOn();
