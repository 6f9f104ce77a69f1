#include "samplesites/SampleFaults.h"

#include "samplesites/SampleWire.h"

#include <zlib.h>

#include <cstring>

namespace SampleFaults {

namespace {

QByteArray Gzip(const QByteArray& data) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A gzip stream of `count` zero bytes, deflated piece by piece as it goes out, so that the
// service never holds what the stream inflates to.
bool SendGzipZeros(SampleWire& wire, qint64 count) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    static const QByteArray zeros(1 << 20, '\0');
    QByteArray out(1 << 16, Qt::Uninitialized);
    bool ok = true;
    int rc = Z_OK;
    while (ok && rc != Z_STREAM_END && !wire.Stopping()) {
        if (stream.avail_in == 0 && count > 0) {
            const qint64 n = std::min<qint64>(count, zeros.size());
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            stream.avail_in = uInt(n);
            count -= n;
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        rc = deflate(&stream, count > 0 ? Z_NO_FLUSH : Z_FINISH);
        const qsizetype produced = out.size() - qsizetype(stream.avail_out);
        if (produced > 0) ok = wire.SendAll(out.constData(), produced);
    }
    deflateEnd(&stream);
    return ok && rc == Z_STREAM_END;
}

} // namespace

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool Throttles(const QList<SampleRequest>& requests, const SampleRequest& request,
               const SampleBehaviour& behaviour, int& status, SampleRoutes::HeaderList& headers) {
    if (behaviour.throttleTimes <= 0) return false;
    int seen = 0;
    for (const SampleRequest& r : requests)
        if (r.host == request.host && r.pathAndQuery == request.pathAndQuery) ++seen;
    if (seen > behaviour.throttleTimes) return false;
    status = behaviour.throttleStatus;
    if (!behaviour.retryAfter.isEmpty()) headers.append({QByteArray("Retry-After"), behaviour.retryAfter});
    return true;
}

void SendThrottled(SampleWire& wire, int status, const SampleRoutes::HeaderList& headers) {
    const QByteArray text = "Too many requests, slow down.\n";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size()) +
                      "\r\n";
    for (const auto& h : headers)
        head += h.first + ": " + h.second + "\r\n";
    wire.SendAll(head + "Connection: close\r\n\r\n" + text);
    wire.CloseGracefully();
}

bool Send(SampleWire& wire, SampleRoutes::Reply reply, const SampleBehaviour& behaviour,
          const Exchange& exchange) {
    int& status = reply.status;
    QByteArray& body = reply.body;
    SampleRoutes::HeaderList& extraHeaders = reply.headers;
    if (behaviour.status != 0) status = behaviour.status;
    if (behaviour.gzip || behaviour.brokenGzip) {
        body = Gzip(body);
        if (behaviour.brokenGzip && body.size() >= 8) {
            // The data inflates, but the trailer's checksum is wrong: the stream never ends well.
            for (qsizetype i = body.size() - 8; i < body.size() - 4; ++i)
                body[i] = char(~body[i]);
        }
        extraHeaders.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    }

    // What setting up a connection to a distant server costs, once per connection.
    const int connectionDelay = exchange.extraDelayMs;
    if (connectionDelay + behaviour.delayMs > 0 && !wire.Pause(connectionDelay + behaviour.delayMs))
        return false;

    // Only an answer whose end the client can tell leaves the connection usable.
    const bool keepOpen = !exchange.closeRequested && !behaviour.stall && behaviour.closeAfterBytes < 0 &&
                          !behaviour.endless && !behaviour.noContentLength && behaviour.gzipZeros <= 0 &&
                          behaviour.announcedLength < 0 && !exchange.head;

    if (behaviour.gzipZeros > 0 && !behaviour.gzip && !behaviour.brokenGzip)
        extraHeaders.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));

    if (exchange.answerStarts) exchange.answerStarts();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    if (behaviour.announcedLength >= 0)
        head += "Content-Length: " + QByteArray::number(behaviour.announcedLength) + "\r\n";
    else if (!behaviour.endless && !behaviour.noContentLength && behaviour.gzipZeros <= 0)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& h : extraHeaders)
        head += h.first + ": " + h.second + "\r\n";
    head += keepOpen ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!wire.SendAll(head)) return false;
    if (exchange.head) return false;
    if (behaviour.stall && behaviour.closeAfterBytes < 0) {
        wire.WaitForClientToLeave();
        return false;
    }

    if (behaviour.gzipZeros > 0) {
        SendGzipZeros(wire, behaviour.gzipZeros);
        wire.CloseGracefully();
        return false;
    }

    qint64 allowance = behaviour.closeAfterBytes >= 0 ? behaviour.closeAfterBytes : -1;
    const qsizetype piece = behaviour.chunkBytes > 0 ? behaviour.chunkBytes : (1 << 16);
    auto sendPieces = [&](const QByteArray& data) -> bool {
        for (qsizetype at = 0; at < data.size(); at += piece) {
            qsizetype n = std::min(piece, data.size() - at);
            if (allowance >= 0) n = std::min<qsizetype>(n, allowance);
            if (n > 0 && !wire.SendAll(data.constData() + at, n)) return false;
            if (allowance >= 0) {
                allowance -= n;
                if (allowance == 0) return false; // cut off mid-body, as the behaviour asks
            }
            if (behaviour.chunkDelayMs > 0 && at + n < data.size() && !wire.Pause(behaviour.chunkDelayMs))
                return false;
        }
        return true;
    };
    if (!sendPieces(body)) {
        if (behaviour.stall && allowance == 0) wire.WaitForClientToLeave();
        return false;
    }
    if (behaviour.announcedLength > body.size()) {
        // The promised length, in filler, for as long as the client keeps reading.
        const QByteArray filler(1 << 16, 'f');
        for (qint64 left = behaviour.announcedLength - body.size(); left > 0;) {
            const qsizetype n = qsizetype(std::min<qint64>(left, filler.size()));
            if (!wire.SendAll(filler.constData(), n)) return false;
            left -= n;
        }
    }
    if (behaviour.endless) {
        const QByteArray filler = QByteArray("endless sample body 0123456789 abcdefghijklmnopqrstuvwxyz\n")
                                      .repeated(behaviour.chunkBytes > 0 ? 1 : 256);
        for (;;) {
            if (behaviour.chunkDelayMs > 0 && !wire.Pause(behaviour.chunkDelayMs)) return false;
            if (!sendPieces(filler)) return false;
        }
    }

    if (keepOpen) return true;
    // Closing gracefully: our side first, then give the client time to finish reading, so that
    // closing never resets an answer it has not read yet.
    wire.CloseGracefully();
    return false;
}

} // namespace SampleFaults
