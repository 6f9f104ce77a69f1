#pragma once
// Addresses as the client sends them, and where they point.

#include <QByteArray>
#include <QString>
#include <QUrl>

struct curl_slist;
struct sockaddr;

// A valid http or https address with a host.
bool IsUsableAddress(const QUrl& url);

// An address as a request reads it: usable (http or https with a host), its host and scheme as
// QUrl reads them in tolerant mode, and its wire form: the host in its ASCII form, path and
// query as the caller wrote them except for blanks, control characters and non-ASCII text, which
// are percent-encoded. Browsers send queries this way; encoding more would change what servers
// see. Nothing but host and scheme when not usable.
struct RequestAddress {
    bool usable = false;
    QString host;
    QString scheme;
    QByteArray wire;
};
RequestAddress ReadRequestAddress(const QString& text);

// "网址解析出错：%s" through the message sink, the address cut to the designed 400-character buffer.
void ReportBadAddress(const QString& address);

// The caller's header text (CR LF between lines) as libcurl's list; null when empty.
curl_slist* HeaderList(const QString& headers);

// An address on this machine or the local network, by its literal form: loopback, private,
// link-local, unspecified and the other special-purpose ranges that are not public, IPv4 and
// IPv6 (also written as one number or in hex, as URL parsers accept it), and the names only
// this machine or its network answer ("localhost", ".local", ".home.arpa" and their subdomains).
bool IsLocalHostLiteral(const QString& host);
// The same for a numeric address as libcurl reports the one it connected to.
bool IsLocalIp(const QString& ip);
// The same for the address a socket is about to connect to.
bool IsLocalSocketAddress(const sockaddr* address);

// The address without its query, fragment and user name: what a failure may show.
QString ShownAddress(const QString& url);
