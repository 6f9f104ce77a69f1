#pragma once
// The request record: everything one Fetch asks for. Callers build it, hand it to
// CURLSource::Fetch and read the WebResponse that comes back.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

enum FetchFlags : unsigned {
    FETCH_FRESH = 0,
    FETCH_INFLATE_TO_CHECK = 1, // a gzip body is inflated before validation (nMinLength, strBadText)
    // What the download workers pass (the name is older than the client: there is no cache).
    FETCH_CACHED = FETCH_INFLATE_TO_CHECK | 2,
};

struct ST_URLREQUEST {
    ST_URLREQUEST(const QString& url = QString(), const QString& savePath = QString(),
                  uint32_t timeoutMs = 20000);
    ~ST_URLREQUEST();
    ST_URLREQUEST(const ST_URLREQUEST&) = delete;
    ST_URLREQUEST& operator=(const ST_URLREQUEST&) = delete;

    // Empties the address, headers, markers, save path, namer and rename hook; timeout 20000, no size limits.
    // strBadText, nMinLength, nTries and nRetryDelay keep their values.
    void Reset();

    // A picture: saved to its file as it arrives, never held in memory (no markers to cut it).
    bool Picture() const { return !strSavePath.isEmpty() && strSkipTo.isEmpty() && strStopAt.isEmpty(); }

    QString strUrl;
    QString strHeaders;    // extra header lines, CR LF between lines
    QByteArray strSkipTo;  // drop the body up to and including this marker
    QByteArray strStopAt;  // cut the body here and stop reading
    QByteArray strBadText; // an answer containing this counts as a failed attempt
    QString strSavePath;   // when set, a successful body is written to this file (see Fetch)
    // The page that named this address (empty: the user did). When that page is not on this
    // machine or its network, an address there is refused, before any connection; redirects are
    // judged the same way by the address that sent them.
    QString strNamedBy;
    uint32_t nTimeout = 20000; // ms: connection and every stall of the transfer
    uint32_t nMinKB = 0;
    uint32_t nMaxKB = 0;     // 0 = no upper limit
    uint32_t nMinLength = 0; // validation: body must be longer than this
    uint8_t nTries = 1;
    uint8_t nRetryDelay = 1; // seconds after each failed attempt
    // A saved answer: called once it is complete and accepted, right before its temporary file
    // is renamed onto strSavePath. Whatever the caller writes here is in place before the picture
    // is (see SavedRecord).
    std::function<void()> beforeRename;
};
