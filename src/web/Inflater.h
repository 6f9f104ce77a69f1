#pragma once
// gzip/zlib inflation: a whole body at once (text answers), or piece by piece as it arrives
// (pictures), both bounded so that a small answer cannot become a huge one in memory.

#include <QByteArray>
#include <cstddef>
#include <functional>

struct z_stream_s;

// What a server can make the client hold or write. Text answers (no save path) are kept in
// memory up to kTextAnswerCap; a picture streams to its file and is refused beyond its
// nMaxKB, or beyond kPictureCeiling when nMaxKB is 0. Inflated sizes count, not the wire's.
inline constexpr qint64 kTextAnswerCap = qint64(32) << 20;
inline constexpr qint64 kPictureCeiling = qint64(256) << 20;

// zlib inflation of a gzip or zlib stream; true only when the stream ended properly.
// Inflation stops (false, and *overLimit true when given) once `out` would grow beyond `limit` bytes.
bool InflateBody(QByteArray& out, const char* data, qsizetype size, qint64 limit = kTextAnswerCap,
                 bool* overLimit = nullptr);

// Inflates a gzip picture piece by piece as it arrives, so that only the inflated size is
// ever judged and nothing of it is held in memory.
class StreamInflater {
public:
    // Gets every inflated piece; returns false to stop.
    using Sink = std::function<bool(const char* piece, qsizetype size)>;

    StreamInflater();
    ~StreamInflater();
    StreamInflater(const StreamInflater&) = delete;
    StreamInflater& operator=(const StreamInflater&) = delete;

    // Feeds compressed bytes. False when the data is corrupt or the sink refused a piece.
    // Whatever follows the end of the stream is ignored.
    bool Feed(const char* data, size_t size, const Sink& sink);
    // The stream has ended properly.
    bool Ended() const { return m_ended; }

private:
    z_stream_s* m_stream;
    bool m_ready = false;
    bool m_ended = false;
};
