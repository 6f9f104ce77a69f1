#pragma once
// Why an exchange did not give what was asked for. Download workers sort their pictures by it;
// the listing names the first one when a site gave nothing.

#include <QString>
#include <cstdint>

enum class FailureKind : uint8_t {
    None,
    BadAddress,
    HostNotFound,
    Refused,
    Timeout,
    HttpStatus, // an answer with status 400 or above
    Broken,     // the connection ended before the body was complete
    BelowMinimum,
    AboveMaximum,
    AboveCeiling, // a picture larger than the 256 MiB any picture may have (no maximum of the user's)
    WriteError,   // the file could not be created, written or renamed
    Other,
    Proxy,        // the proxy failed or answered itself (refused, not found, login, tunnel, its error page)
    Untrusted,    // the server's certificate is not trusted
    NotPicture,   // a picture answered with an HTML or XML page
    LocalAddress, // a page from elsewhere led to this machine or its network
    Stopped,      // the thread's stop ended it (not a failure of the request: never the thread's first)
};

struct RequestFailure {
    FailureKind kind = FailureKind::None;
    QString host;   // never the path or query, which may carry a token
    QString reason; // short text for people: "HTTP 404", "timed out after 10 s", ...
    long status = 0;
    int systemError =
        0; // errno of a WriteError (0 when unknown): the caller tells a bad name from a full disk
    bool Failed() const { return kind != FailureKind::None; }
};
