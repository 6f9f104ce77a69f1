#pragma once
// gzip/zlib inflation: a whole body at once (text answers), or piece by piece as it arrives
// (pictures), both bounded so that a small answer cannot become a huge one in memory.

#include <QByteArray>
#include <cstddef>
#include <functional>

struct z_stream_s;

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
