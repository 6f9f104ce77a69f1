#include "web/Inflater.h"

#include "web/WebLog.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

StreamInflater::StreamInflater() : m_stream(new z_stream{}) {
    // 15 + 32: a gzip or a zlib header, whichever the stream has.
    m_ready = inflateInit2(m_stream, 47) == Z_OK;
}

StreamInflater::~StreamInflater() {
    if (m_ready) inflateEnd(m_stream);
    delete m_stream;
}

bool StreamInflater::Feed(const char* data, size_t size, const Sink& sink) {
    if (!m_ready) return false;
    if (m_ended) return true;
    m_stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_stream->avail_in = uInt(size);
    char buffer[16384];
    for (;;) {
        m_stream->next_out = reinterpret_cast<Bytef*>(buffer);
        m_stream->avail_out = sizeof buffer;
        const int rc = inflate(m_stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof buffer - m_stream->avail_out);
        // Bytes decoded ahead of a corrupt spot still reach the sink before Feed returns false.
        if (produced > 0 && !sink(buffer, produced)) return false;
        if (rc == Z_STREAM_END) {
            m_ended = true; // whatever follows the stream is not part of the picture
            return true;
        }
        if (rc == Z_BUF_ERROR) return true; // everything offered is used: wait for more
        if (rc != Z_OK) return false;
        // A full buffer may mean zlib holds more output, so the loop goes round again even with
        // the input used up: 40000 inflated bytes leave as 16384, 16384 and 7232.
        if (m_stream->avail_in == 0 && m_stream->avail_out != 0) return true;
    }
}

bool InflateBody(QByteArray& out, const char* data, qsizetype size, qint64 limit, bool* overLimit) {
    if (overLimit) *overLimit = false;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, 47) != Z_OK) return false;
    qsizetype offered = 0;
    char buffer[8192];
    int rc;
    do {
        if (stream.avail_in == 0 && offered < size) {
            // avail_in is only an unsigned int, so a larger body is offered in several pieces.
            const qsizetype piece = std::min<qsizetype>(size - offered, UINT_MAX);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + offered));
            stream.avail_in = uInt(piece);
            offered += piece;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        // What `out` held before the call counts too. From empty with a limit of 10000, the first
        // 8192 bytes fit and 1808 of the next piece are kept.
        if (out.size() + produced > limit) {
            // A small answer that would inflate beyond what any page has is a bomb, not a page.
            out.append(buffer, qsizetype(std::max<qint64>(0, limit - out.size())));
            qCWarning(lcHttp) << "compressed answer inflates beyond" << limit << "bytes: cut there";
            if (overLimit) *overLimit = true;
            rc = Z_BUF_ERROR;
            break;
        }
        out.append(buffer, produced);
    } while (rc == Z_OK);
    inflateEnd(&stream);
    // A truncated body ends the loop with Z_BUF_ERROR and gives false, yet `out` keeps what was
    // inflated.
    return rc == Z_STREAM_END;
}
