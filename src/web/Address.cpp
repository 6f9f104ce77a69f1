#include "web/Address.h"

#include "web/ClientSettings.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

bool IsUsableAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

namespace {

// Where the path (or query, or fragment) of an address starts: the first '/', '?' or '#' after
// "://", as QUrl ends the authority there too; -1 when the address is its origin alone.
qsizetype PathStart(QStringView whole) {
    for (qsizetype i = whole.indexOf(u"://") + 3; i < whole.size(); ++i) {
        const QChar c = whole.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) return i;
    }
    return -1;
}

QStringView OriginOf(QStringView whole, qsizetype pathStart) {
    return pathStart < 0 ? whole : whole.first(pathStart);
}

// "scheme://user@host:port" as it goes on the wire.
QByteArray EncodedOrigin(const QUrl& parsed) {
    return parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
}

// The origin's wire form followed by the path and query, blanks, control characters and
// non-ASCII text percent-encoded.
QByteArray WithEncodedRest(QByteArray out, QStringView whole, qsizetype pathStart) {
    QStringView rest = pathStart < 0 ? QStringView() : whole.sliced(pathStart);
    const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0) rest.truncate(fragment);
    const QByteArray bytes = rest.toUtf8();
    auto mustEncode = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u >= 0x7F;
    };
    // Most addresses have nothing to encode: they go on in one piece.
    if (std::none_of(bytes.begin(), bytes.end(), mustEncode)) return out + bytes;
    out.reserve(out.size() + bytes.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        if (mustEncode(c)) {
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

RequestAddress ReadRequestAddress(const QString& text) {
    // Every picture of an album shares its origin, and QUrl takes a few thousand instructions
    // to read an address and as many to write its origin: each thread keeps what the last
    // usable origin gave. In tolerant mode what follows the origin changes neither whether
    // the address is valid nor its host or scheme.
    struct Kept {
        QString origin;
        RequestAddress read;
    };
    thread_local Kept kept;
    const qsizetype pathStart = PathStart(text);
    const QStringView origin = OriginOf(text, pathStart);
    if (!kept.read.usable || origin != kept.origin) {
        const QUrl parsed(text, QUrl::TolerantMode);
        RequestAddress read;
        read.host = parsed.host();
        read.scheme = parsed.scheme();
        read.usable = IsUsableAddress(parsed);
        if (!read.usable) return read;
        read.wire = EncodedOrigin(parsed);
        kept = {origin.toString(), read};
    }
    RequestAddress read = kept.read;
    read.wire = WithEncodedRest(read.wire, text, pathStart);
    return read;
}

void ReportBadAddress(const QString& address) {
    // The message was designed for a 400-character buffer (with its terminating NUL); a longer
    // address is shortened with an ellipsis rather than cut without a sign.
    constexpr qsizetype kBufferChars = 400;
    const QString prefix = QStringLiteral("网址解析出错：");
    const qsizetype room = kBufferChars - 1 - prefix.size();
    QString shown = address;
    if (shown.size() > room) shown = shown.left(room - 1) + QChar(0x2026);
    ShowClientMessage(prefix + shown);
}

curl_slist* HeaderList(const QString& headers) {
    curl_slist* list = nullptr;
    for (QString line : headers.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) continue;
        list = curl_slist_append(list, line.toUtf8().constData());
    }
    return list;
}

namespace {

bool LocalIpv4(uint32_t a) { // host byte order
    const auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    // The special-purpose ranges that are not public (RFC 6890 and its updates) and lead to
    // this machine or a network near it. The documentation ranges are left out: nothing
    // answers there, here or anywhere.
    return in(0x00000000, 8)     // "this network", 0.0.0.0 reaches this machine
           || in(0x0A000000, 8)  // private
           || in(0x64400000, 10) // shared address space (carrier-grade NAT)
           || in(0x7F000000, 8)  // loopback
           || in(0xA9FE0000, 16) // link-local
           || in(0xAC100000, 12) // private
           || in(0xC0000000, 24) // IETF protocol assignments
           || in(0xC0A80000, 16) // private
           || in(0xC6120000, 15) // benchmarking
           || in(0xF0000000, 4); // reserved, and the limited broadcast 255.255.255.255
}

bool LocalIpv6(const unsigned char* b) {
    static const unsigned char zero[16] = {};
    if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true; // :: and ::1
    if ((b[0] & 0xFE) == 0xFC) return true;                                         // unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;                         // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;                         // site-local
    static const unsigned char discard[8] = {0x01, 0x00, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, discard, 8) == 0) return true;                               // discard-only 100::/64
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] < 0x02) return true;                   // IETF protocol assignments 2001::/23
    // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is that IPv4 address.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, mapped, 12) == 0)
        return LocalIpv4(uint32_t(b[12]) << 24 | uint32_t(b[13]) << 16 | uint32_t(b[14]) << 8 | b[15]);
    return false;
}

} // namespace

bool IsLocalSocketAddress(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET)
        return LocalIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6)
        return LocalIpv6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr);
    return false;
}

bool IsLocalIp(const QString& ip) {
    QByteArray text = ip.trimmed().toLatin1();
    if (text.startsWith('[') && text.endsWith(']')) text = text.mid(1, text.size() - 2);
    const qsizetype zone = text.indexOf('%');
    if (zone >= 0) text.truncate(zone);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1) return LocalIpv6(v6.s6_addr);
    in_addr v4{};
    // inet_aton takes the shorthand forms too (127.1, 0x7f000001, 2130706433), as URL parsers do.
    if (inet_aton(text.constData(), &v4) != 0) return LocalIpv4(ntohl(v4.s_addr));
    return false;
}

namespace {

// Whether `h` is `name` or ends in "." + `name`, ASCII letters in any case. (No other character
// lowers to one of the letters of these names, so this is what lowering the host first gives.)
bool IsOrUnder(QStringView h, QLatin1StringView name) {
    auto same = [](QStringView a, QLatin1StringView b) {
        for (qsizetype i = 0; i < a.size(); ++i) {
            char16_t c = a[i].unicode();
            if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
            if (c != b[i].unicode()) return false;
        }
        return true;
    };
    if (h.size() == name.size()) return same(h, name);
    return h.size() > name.size() && h[h.size() - name.size() - 1] == QLatin1Char('.') &&
           same(h.last(name.size()), name);
}

} // namespace

// Asked for every request and every redirect: it reads the host in place and builds a text only
// for a host that is a number.
bool IsLocalHostLiteral(const QString& host) {
    QStringView h = QStringView(host).trimmed();
    while (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    // Names that only this machine or its network can answer (RFC 6761, RFC 6762, RFC 8375).
    for (const char* special : {"localhost", "local", "home.arpa"}) {
        if (IsOrUnder(h, QLatin1StringView(special))) return true;
    }
    if (h.isEmpty()) return false;
    // Only what is a number as a whole: a name that merely starts with digits is a name.
    for (const QChar c : h) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
        const bool hexish = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || u == u'x' || u == u'.' ||
                            u == u':' || u == u'[' || u == u']' || u == u'%';
        if (!hexish) return false;
    }
    return IsLocalIp(h.toString().toLower());
}

QString ShownAddress(const QString& url) {
    const QUrl u(url);
    if (!u.isValid()) return QString();
    return u.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}
