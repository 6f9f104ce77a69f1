#pragma once
// What libcurl's callbacks of one exchange share, and the callbacks: headers, body (text held
// in memory with its markers, or a picture streamed to its file), limits, progress, and the
// check before each request of a transfer (redirects too).

#include "web/UrlRequest.h"
#include "web/WebResponse.h"
#include "web/Inflater.h"
#include "web/Markers.h"
#include "web/PictureSink.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>

using ExchangeClock = std::chrono::steady_clock;

// A whole error answer (its body at most this long) is read and dropped so that its connection
// serves the next request; a longer one is cut.
inline constexpr qint64 kDrainedErrorBody = 64 * 1024;

struct ExchangeState {
    const ST_URLREQUEST* options = nullptr;
    WebResponse* response = nullptr;
    CURL* easy = nullptr;
    QString host; // of the address asked first; for log lines: never the query, which may carry a token
    bool picture = false;
    bool viaProxy = false;

    // The answer whose headers are arriving; redirects and interim answers come before the final one.
    QByteArray headerBlock;
    long status = 0;
    bool gzip = false;
    bool hasLocation = false;
    bool proxyStatusError = false; // Proxy-Status with an error, or a proxy's own error header
    QByteArray proxyError;         // its error name ("connection_refused", "ERR_CONNECT_FAIL 111")
    QByteArray contentType;
    qint64 contentLength = -1;
    bool retryAfterNumber = false; // Retry-After is a number of seconds (libcurl gives 0 for "0" and for garbage)
    bool ignoreBody = false;   // body of a redirect that libcurl follows, or of an interim answer
    bool anyHeader = false;    // some answer has begun
    bool finalHeaders = false; // the final answer's headers are complete

    // A picture goes to its file as it arrives; a text answer is held in the response's body.
    std::unique_ptr<PictureSink> sink;
    std::unique_ptr<StreamInflater> inflater;
    quint64 received = 0; // bytes of the final answer's body as sent
    quint64 kept = 0;     // bytes of the picture as saved (inflated when gzip)
    bool drainError = false;   // a picture's error answer: read and dropped, the connection kept
    bool markupSuspect = false; // said to be HTML/XML: fails once its body starts with markup
    bool markupChecked = false;

    bool limitBroken = false;                  // the transfer was ended on purpose
    FailureKind refusedAs = FailureKind::None; // why, when limitBroken
    QString refusal;                           // and in words
    bool failed = false;                       // the picture could not be written or inflated
    bool corrupt = false;                      // failed because its compressed bytes do not inflate
    bool stoppedAtMarker = false;
    bool requested = false;    // a request of this transfer has gone out (what follows is a redirect)
    bool lastLocal = false;    // and whether it went to this machine or its network
    QString socketRefusal;     // a connection refused before it was made (when the transfer then fails)
    curl_off_t uploaded = 0;
    std::optional<ExchangeClock::time_point> stopSeen; // when the thread's stop was first seen
    bool stopped = false; // the stop's grace ran out while the rate cap held the body
    ExchangeClock::time_point lastActivity = ExchangeClock::now();
};

// How long a transfer under way may still take after the thread's stop was asked for: a picture
// about to arrive is still finished, as the pool promises for the items it has started.
inline constexpr auto kStopGrace = std::chrono::milliseconds(700);
// Whether that grace has run out (noting when the stop was first seen).
bool StopGraceOver(ExchangeState* ex);

size_t OnHeader(char* data, size_t size, size_t count, void* user);
size_t OnBody(char* data, size_t size, size_t count, void* user);
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);
int BeforeEachRequest(void* user, char* primaryIp, char* localIp, int primaryPort, int localPort);
curl_socket_t OpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address);

// A request that a page from elsewhere (`namedBy`, not on this machine or its network) sends to
// a host that is, by its literal form: refused before any transfer.
bool LeadsHereFromElsewhere(const QString& namedBy, const QString& host);
// "refused: HOST is on this machine or its local network"
QString LocalAddressRefusal(const QString& host);

QString AboveMaximum();
QString BelowMinimum();
quint64 Kilobytes(uint32_t kb);
bool TooLarge(quint64 size, const ST_URLREQUEST& options);
