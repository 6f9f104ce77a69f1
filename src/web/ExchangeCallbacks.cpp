#include "web/ExchangeCallbacks.h"

#include "web/RateLimit.h"
#include "web/TransferStop.h"

#include "web/Address.h"
#include "web/CookieStore.h"
#include "web/WebLog.h"

#include <QUrl>

#include <sys/socket.h>

#include <algorithm>
#include <climits>

quint64 Kilobytes(uint32_t kb) {
    return quint64(kb) * 1024;
}

bool TooLarge(quint64 size, const ST_URLREQUEST& options) {
    return options.nMaxKB != 0 && size > Kilobytes(options.nMaxKB);
}

QString AboveMaximum() {
    return QStringLiteral("above the maximum size");
}

QString BelowMinimum() {
    return QStringLiteral("below the minimum size");
}

namespace {

QString AbovePictureCeiling() {
    return QStringLiteral("above the 256 MiB a picture may have");
}

QString AbovePageCap() {
    return QStringLiteral("above the 32 MiB a page may have");
}

// The most a picture may have: its maximum size when one is set, else the ceiling.
quint64 PictureLimit(const ST_URLREQUEST& options) {
    return options.nMaxKB != 0 ? std::min<quint64>(Kilobytes(options.nMaxKB), quint64(kPictureCeiling))
                              : quint64(kPictureCeiling);
}

// Ends the transfer on purpose (a callback's 0) and keeps why, for the failure note.
size_t Refuse(ExchangeState* ex, FailureKind kind, const QString& reason) {
    ex->limitBroken = true;
    ex->refusedAs = kind;
    ex->refusal = reason;
    return 0;
}

// Reads the decimal number of a Content-Length value: blanks skipped, stops at the first non-digit.
qint64 ParseLength(QByteArrayView value) {
    qsizetype i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    if (i >= value.size() || value[i] < '0' || value[i] > '9') return -1;
    quint64 n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + quint64(value[i] - '0');
        if (n > quint64(LLONG_MAX / 10)) break;
    }
    return qint64(n);
}

bool SaysGzip(const QByteArray& contentEncoding) {
    for (const QByteArray& coding : contentEncoding.split(',')) {
        const QByteArray c = coding.trimmed().toLower();
        if (c == "gzip" || c == "x-gzip") return true;
    }
    return false;
}

// The error a proxy put in its Proxy-Status (RFC 9209): "name; error=connection_refused".
// Empty when no member names an error (a proxy may describe an answer it only passed on).
QByteArray ProxyStatusError(const QByteArray& value) {
    for (const QByteArray& member : value.split(',')) {
        for (const QByteArray& param : member.split(';')) {
            const QByteArray p = param.trimmed();
            if (p.toLower().startsWith("error=")) {
                QByteArray error = p.mid(6).trimmed();
                if (error.startsWith('"') && error.endsWith('"') && error.size() >= 2)
                    error = error.mid(1, error.size() - 2);
                return error.isEmpty() ? QByteArray("error") : error;
            }
        }
    }
    return QByteArray();
}

// A page or a document, not a picture (an SVG picture is XML too, and says image/svg+xml).
bool MarkupType(const QByteArray& type) {
    return type == "text/html" || type == "application/xhtml+xml" || type == "text/xml" ||
           type == "application/xml";
}

// Room for the header lines of a usual answer.
constexpr qsizetype kHeaderBlockRoom = 1024;

void BeginAnswer(ExchangeState* ex, QByteArrayView statusLine) {
    // A new answer begins (after a redirect or an interim 1xx): only the last one counts.
    ex->anyHeader = true;
    // Kept allocated: the headers of one answer fit, and a redirect's answer makes room for the next.
    ex->headerBlock.resize(0);
    if (ex->headerBlock.capacity() < kHeaderBlockRoom) ex->headerBlock.reserve(kHeaderBlockRoom);
    ex->gzip = false;
    ex->hasLocation = false;
    ex->proxyStatusError = false;
    ex->proxyError.clear();
    ex->contentType.clear();
    ex->contentLength = -1;
    ex->retryAfterNumber = false;
    // The second word of "HTTP/1.1 200 OK", read in place: this runs for every answer.
    ex->status = 0;
    const qsizetype start = statusLine.indexOf(' ');
    if (start >= 0) {
        qsizetype end = statusLine.indexOf(' ', start + 1);
        if (end < 0) end = statusLine.size();
        ex->status = statusLine.sliced(start + 1, end - start - 1).toLong();
    }
}

// Views into libcurl's line rather than copies of it: every answer has several header lines, and
// the name's length picks the one name it can be before any comparison.
void HeaderField(ExchangeState* ex, QByteArrayView line) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return;
    const QByteArrayView name = line.first(colon).trimmed();
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    auto is = [&name](QByteArrayView wanted) { return name.compare(wanted, Qt::CaseInsensitive) == 0; };
    switch (name.size()) {
    case 16: // Only the encoding header says how the body is coded; "gzip" elsewhere (a cookie
             // value, a file name) must not turn a plain body into something to inflate.
        if (is("content-encoding")) ex->gzip = ex->gzip || SaysGzip(value.toByteArray());
        break;
    case 14:
        if (is("content-length")) ex->contentLength = ParseLength(value);
        break;
    case 11:
        if (is("retry-after")) {
            QByteArrayView digits = value;
            if (digits.startsWith('-') || digits.startsWith('+')) digits = digits.sliced(1);
            ex->retryAfterNumber = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
        }
        break;
    case 8:
        if (is("location")) ex->hasLocation = true;
        break;
    case 12:
        if (is("content-type")) {
            const qsizetype semicolon = value.indexOf(';');
            ex->contentType = (semicolon >= 0 ? value.first(semicolon) : value).trimmed().toByteArray().toLower();
        } else if (is("proxy-status")) {
            const QByteArray error = ProxyStatusError(value.toByteArray());
            if (!error.isEmpty()) {
                ex->proxyStatusError = true;
                ex->proxyError = error;
            }
        }
        break;
    case 13:
        if (is("x-squid-error")) {
            // squid's own error pages carry it ("ERR_CONNECT_FAIL 111").
            ex->proxyStatusError = true;
            if (ex->proxyError.isEmpty()) ex->proxyError = value.toByteArray();
        }
        break;
    default:
        break;
    }
}

// The final answer's headers are complete: hand them over and judge what is announced.
size_t FinalHeaders(ExchangeState* ex, size_t length) {
    ex->finalHeaders = true;
    WebResponse& r = *ex->response;
    r.rawHeaders = ex->headerBlock; // shared, not copied
    r.gzip = ex->gzip;
    r.status = ex->status;
    r.contentType = ex->contentType;
    r.fromProxy = ex->status == 407 || (ex->status >= 400 && ex->proxyStatusError);
    const ST_URLREQUEST& options = *ex->options;
    if (ex->picture && ex->status >= 400) {
        // An error page is never a picture. A short one is read to its end so that its connection
        // serves the next request; a long one is not worth the bytes.
        if (ex->contentLength > kDrainedErrorBody)
            return Refuse(ex, FailureKind::HttpStatus, QStringLiteral("HTTP %1").arg(ex->status));
        ex->drainError = true;
        return length;
    }
    if (ex->contentLength >= 0) {
        const quint64 announced = quint64(ex->contentLength);
        // A compressed picture is judged by its inflated size, which only its bytes can show; the
        // upper limits hold for the compressed length too (inflating never shrinks a real picture).
        // Refused before a byte of the body travels.
        if (ex->picture && announced > quint64(kPictureCeiling)) {
            qCWarning(lcHttp) << "picture from" << ex->host << "announces" << announced
                              << "bytes, more than the 256 MiB a picture may have: refused";
            return TooLarge(announced, options) ? Refuse(ex, FailureKind::AboveMaximum, AboveMaximum())
                                                : Refuse(ex, FailureKind::AboveCeiling, AbovePictureCeiling());
        }
        if (!ex->picture && options.strSkipTo.isEmpty() && options.strStopAt.isEmpty() &&
            announced > quint64(kTextAnswerCap)) {
            qCWarning(lcHttp) << "answer from" << ex->host << "announces" << announced
                              << "bytes, more than the 32 MiB a page may have: refused";
            return Refuse(ex, FailureKind::AboveMaximum,
                          TooLarge(announced, options) ? AboveMaximum() : AbovePageCap());
        }
        if (TooLarge(announced, options)) return Refuse(ex, FailureKind::AboveMaximum, AboveMaximum());
        const bool belowMinimum = !(ex->picture && ex->gzip) && announced < Kilobytes(options.nMinKB);
        if (belowMinimum) return Refuse(ex, FailureKind::BelowMinimum, BelowMinimum());
    }
    if (ex->picture) {
        ex->markupSuspect = MarkupType(ex->contentType);
        ex->sink = std::make_unique<PictureSink>(options.strSavePath);
        if (!ex->sink->Open()) {
            ex->failed = true;
            return 0;
        }
        if (ex->gzip) ex->inflater = std::make_unique<StreamInflater>();
    }
    return length;
}

// False once a picture said to be HTML or XML shows markup where its first bytes should be.
bool LooksLikeAPicture(ExchangeState* ex, const char* piece, qsizetype size) {
    if (!ex->markupSuspect || ex->markupChecked) return true;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(piece[i]);
        // Blanks and a UTF-8 byte-order mark may stand before the first tag.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xEF || c == 0xBB || c == 0xBF) continue;
        ex->markupChecked = true;
        return c != '<';
    }
    return true;
}

// One piece of a picture: into its file, inflated first when it came gzip-encoded.
size_t PictureBody(ExchangeState* ex, const char* data, size_t length) {
    const quint64 limit = PictureLimit(*ex->options);
    ex->received += length;
    bool overLimit = false;
    bool writeFailed = false;
    bool markup = false;
    auto keep = [&](const char* piece, qsizetype size) {
        ex->kept += quint64(size);
        if (ex->kept > limit) {
            overLimit = true;
            return false;
        }
        if (!LooksLikeAPicture(ex, piece, size)) {
            markup = true;
            return false;
        }
        writeFailed = !ex->sink->Write(piece, size);
        return !writeFailed;
    };
    bool ok;
    if (ex->inflater) {
        // Compressed bytes beyond the limit cannot become a picture within it either.
        overLimit = ex->received > limit;
        ok = !overLimit && ex->inflater->Feed(data, length, keep);
    } else {
        ok = keep(data, qsizetype(length));
    }
    if (ok) return length;
    if (markup)
        return Refuse(ex, FailureKind::NotPicture,
                      QStringLiteral("not a picture (%1)").arg(QString::fromLatin1(ex->contentType)));
    if (overLimit) {
        const bool ceiling = limit == quint64(kPictureCeiling) && !TooLarge(limit + 1, *ex->options);
        if (ceiling)
            qCWarning(lcHttp) << "picture from" << ex->host << "grows beyond the 256 MiB a picture may have: refused";
        return ceiling ? Refuse(ex, FailureKind::AboveCeiling, AbovePictureCeiling())
                       : Refuse(ex, FailureKind::AboveMaximum, AboveMaximum());
    }
    ex->failed = true;
    ex->corrupt = !writeFailed;
    return 0;
}

} // namespace

bool StopGraceOver(ExchangeState* ex) {
    if (!StopRequestedOnThread()) return false;
    const auto now = ExchangeClock::now();
    if (!ex->stopSeen) ex->stopSeen = now;
    return now - *ex->stopSeen >= kStopGrace;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<ExchangeState*>(user);
    const size_t length = size * count;
    ex->lastActivity = ExchangeClock::now();
    QByteArrayView line(data, qsizetype(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);

    if (line.startsWith("HTTP/")) BeginAnswer(ex, line);
    // A line ends in CR LF nearly always, and is then kept as it came, in one piece.
    const QByteArrayView raw(data, qsizetype(length));
    if (raw.size() == line.size() + 2 && raw.endsWith("\r\n")) {
        ex->headerBlock.append(raw);
    } else {
        ex->headerBlock.append(line);
        ex->headerBlock += "\r\n";
    }
    if (!line.isEmpty()) {
        HeaderField(ex, line);
        return length;
    }

    // End of one answer's headers.
    const bool interim = ex->status >= 100 && ex->status < 200;
    const bool followedRedirect = ex->status >= 300 && ex->status < 400 && ex->hasLocation;
    ex->ignoreBody = interim || followedRedirect;
    if (ex->ignoreBody) return length;
    return FinalHeaders(ex, length);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<ExchangeState*>(user);
    const size_t length = size * count;
    // The run's cap on received bytes, if any: it holds while a run stops too; the stop ends the
    // transfer once its grace is over instead.
    if (!RateLimit::Take(int64_t(length), [ex] { return StopGraceOver(ex); })) {
        ex->stopped = true;
        return 0;
    }
    ex->lastActivity = ExchangeClock::now();
    if (ex->ignoreBody) return length;
    if (ex->drainError) {
        ex->received += length;
        if (ex->received > quint64(kDrainedErrorBody))
            return Refuse(ex, FailureKind::HttpStatus, QStringLiteral("HTTP %1").arg(ex->status));
        return length;
    }
    if (ex->picture) return PictureBody(ex, data, length);

    QByteArray& body = ex->response->body;
    const ST_URLREQUEST& options = *ex->options;
    const qsizetype before = body.size();
    if (quint64(before) + length > quint64(kTextAnswerCap)) {
        qCWarning(lcHttp) << "answer from" << ex->host << "grows beyond the 32 MiB a page may have: refused";
        return Refuse(ex, FailureKind::AboveMaximum,
                      TooLarge(quint64(before) + length, options) ? AboveMaximum() : AbovePageCap());
    }
    body.append(data, qsizetype(length));
    // Compressed bytes are never searched here; WebResponse::Text applies the markers after inflation.
    if (!ex->gzip) {
        const qsizetype longestMarker = std::max(options.strSkipTo.size(), options.strStopAt.size());
        const qsizetype from = std::max<qsizetype>(0, before - longestMarker + 1);
        if (ApplyMarkers(body, options.strSkipTo, options.strStopAt, from)) {
            // The caller has what it wants: end the transfer without reading the rest.
            ex->stoppedAtMarker = true;
            return 0;
        }
    }
    if (TooLarge(quint64(body.size()), options)) return Refuse(ex, FailureKind::AboveMaximum, AboveMaximum());
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* ex = static_cast<ExchangeState*>(user);
    // An upload in progress is activity too; downloads are seen by the data callbacks.
    if (ulnow != ex->uploaded) {
        ex->uploaded = ulnow;
        ex->lastActivity = ExchangeClock::now();
    }
    return 0;
}

namespace {

// Whether the page that named an address is on this machine or its network. A worker asks it for
// every picture of an album, all named by the same page: the last answer is kept.
bool NamerIsLocal(const QString& namedBy) {
    thread_local QString lastNamer;
    thread_local bool lastLocal = false;
    if (namedBy != lastNamer) {
        lastLocal = IsLocalHostLiteral(QUrl(namedBy).host());
        lastNamer = namedBy;
    }
    return lastLocal;
}

} // namespace

bool LeadsHereFromElsewhere(const QString& namedBy, const QString& host) {
    return !namedBy.isEmpty() && IsLocalHostLiteral(host) && !NamerIsLocal(namedBy);
}

QString LocalAddressRefusal(const QString& host) {
    return QStringLiteral("refused: %1 is on this machine or its local network").arg(host);
}

namespace {

// The address the transfer is at now: its first, or where a redirect led.
QString CurrentAddress(CURL* easy) {
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? QString::fromUtf8(url) : QString();
}

// Whether the next request of the transfer is judged, and whether what named it is on this
// machine or its network: the page the caller names for the first request (none: the user's
// own address, never judged), the previous request for a redirect.
struct Judgement {
    bool judged = false;
    bool namerLocal = false;
};

Judgement NextJudgement(const ExchangeState* ex) {
    if (!ex->requested) {
        const QString& namedBy = ex->options->strNamedBy;
        if (namedBy.isEmpty()) return {};
        return {true, NamerIsLocal(namedBy)};
    }
    return {true, ex->lastLocal};
}

} // namespace

curl_socket_t OpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* ex = static_cast<ExchangeState*>(user);
    // Without a proxy the address a name resolved to is known here, before anything reaches it:
    // a page from elsewhere may not lead to this machine or its network, not even to a connection
    // (which would let it probe local ports). Through a proxy the socket goes to the proxy.
    if (purpose == CURLSOCKTYPE_IPCXN && !ex->viaProxy) {
        const Judgement j = NextJudgement(ex);
        if (j.judged && !j.namerLocal && IsLocalSocketAddress(&address->addr)) {
            const QString host = QUrl(CurrentAddress(ex->easy)).host();
            qCWarning(lcHttp) << "refused before connecting: a page from elsewhere leads to" << host
                              << "on this machine or network";
            ex->socketRefusal = LocalAddressRefusal(host);
            return CURL_SOCKET_BAD;
        }
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int BeforeEachRequest(void* user, char* primaryIp, char*, int, int) {
    auto* ex = static_cast<ExchangeState*>(user);
    // The first request goes to the address the exchange was made with, whose host is known;
    // only a redirect's address needs reading.
    const QString host = ex->requested ? QUrl(CurrentAddress(ex->easy)).host() : ex->host;
    // The cookies of the host about to be asked (redirects included).
    CookieStore::Instance().BeforeRequestTo(host);

    // A page from elsewhere may not send the program to this machine or its network: neither
    // an address it names nor a redirect. The literal host was judged before the transfer and
    // the address connected to where the socket was opened; this look covers a redirect through
    // a proxy (the request is not sent) and a kept connection that was opened for another
    // request. Through a proxy only a literal address can be judged (the proxy resolves names).
    const Judgement j = NextJudgement(ex);
    const bool targetLocal =
        IsLocalHostLiteral(host) || (!ex->viaProxy && primaryIp && IsLocalIp(QString::fromLatin1(primaryIp)));
    ex->requested = true;
    ex->lastLocal = targetLocal;
    if (j.judged && !j.namerLocal && targetLocal) {
        qCWarning(lcHttp) << "refused: a page from elsewhere leads to" << host << "on this machine or network";
        Refuse(ex, FailureKind::LocalAddress, LocalAddressRefusal(host));
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}
