#pragma once
// What every exchange of the process shares: where requests go (the proxy), which certificate
// authorities are trusted, whether failed attempts pause, where the client's messages go, and
// the user agent.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

typedef void CURL;

// The designed user agent, sent with every request.
extern const char* const kCorvaneUserAgent;

// Process-wide proxy for every request ("http://127.0.0.1:8080"); empty = the environment.
void SetProxy(const QString& proxy);
QString Proxy();

// Trust: a certificate authority (PEM file) trusted beside the store, which is the one named by
// CURL_CA_BUNDLE, else SSL_CERT_DIR (with libcurl's own file beside it), else SSL_CERT_FILE,
// else the system's, as the curl program reads them. Empty path: none.
// False (with a reason) when the file cannot be read or holds no certificate.
bool SetExtraCaFile(const QString& path, QString* error = nullptr);
// Whether a file would do for SetExtraCaFile (readable, at least one certificate), without
// applying it; *unreadable tells a file that cannot be read from one without a certificate.
bool CheckCaFile(const QString& path, QString* error = nullptr, bool* unreadable = nullptr);
// What keeps a run from starting with its trust: the store's file named by the environment
// (CURL_CA_BUNDLE, SSL_CERT_FILE) or the configured extra file (`from` says where it is set)
// holding no certificate: "SSL_CERT_FILE (environment): FILE holds no PEM certificate". A file
// that cannot be read is not refused here: the environment's is libcurl's to report per request,
// a configured one that went missing is left out. Empty when nothing stands in the way.
QString TrustProblemAtStart(const QString& configuredFile, const QString& from);
QString ExtraCaFile();
// The certificate files requests trust beyond the system store (the environment's, the extra
// one), for the login window, which must trust the same.
QStringList TrustedCaFiles();
// Reads the environment again and forgets the extra file (tests).
void ResetTrustForTests();

// Whether a failed attempt waits its request's nRetryDelay before the next one (on by
// default). Only a harness that feeds the program made-up answers at full speed turns the
// waits off; the attempts themselves stay as many as the request asks.
void SetRetryPauses(bool on);
bool RetryPausesOn();

// Where the client's messages ("网址解析出错：%s") go; the application registers one.
using MessageSink = std::function<void(const QString& text, const QString& caption)>;
void SetMessageSink(MessageSink sink);
// Shows a message through the registered sink (or the debug log when none is registered).
void ShowClientMessage(const QString& text, const QString& caption = QStringLiteral("Corvane"));

// The exchange's views of these settings.

// The proxy a request to an address of this scheme goes through: the program's setting, else
// the environment as libcurl reads it (http_proxy, HTTPS_PROXY/https_proxy, ALL_PROXY/all_proxy).
// Empty when requests go straight to the server.
QString ProxyFor(const QString& scheme);

// A proxy as a failure may name it: "host:port", never its user name or password.
QString ShownProxy(const QString& proxy);

// Applies the trusted certificate authorities to a transfer: the store the environment names
// (as the curl program reads it) or libcurl's own, plus the extra file set with SetExtraCaFile.
void ApplyTrust(CURL* easy);
