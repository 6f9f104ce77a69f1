#pragma once
// The HTTP client: one request value in, one response value out, on libcurl.
// Every caller builds its own ST_URLREQUEST and CURLSource and drops them when done; the
// pieces (the request, the response, failures, the stop, the settings) have headers of their
// own, gathered here for the client's users.

#include "web/ClientSettings.h"
#include "web/ConnectionPool.h"
#include "web/CurlGlobal.h"
#include "web/Inflater.h"
#include "web/RequestFailure.h"
#include "web/TransferStop.h"
#include "web/UrlRequest.h"
#include "web/WebResponse.h"

#include <QString>

class CURLSource {
public:
    CURLSource();
    ~CURLSource();

    // One or more attempts of one exchange with validation; the response of the last one.
    // A text answer is handed over whatever its HTTP status (`ok`), so that adapters read error
    // pages too, and its failure still names the status. With strSavePath the file is written
    // only for a status below 400, a gzip body is inflated first, and it appears under its name
    // only when complete (not `ok` when it cannot be written). An address that is not http(s)
    // with a host is reported through the message sink. A host that answers 429 or 503 is left
    // alone for the wait it asks (else 1 s, 2 s, 4 s ...; a minute at most) and asked again, up
    // to kThrottleRetries times, without using up the request's tries.
    WebResponse Fetch(const ST_URLREQUEST& req, unsigned flags = FETCH_FRESH);

    // The first failure of any exchange made on the calling thread since the last clear, so
    // that code which only sees the end of a job (the listing) can say why it came back empty.
    static RequestFailure FirstFailureOnThread();
    static void ClearFailuresOnThread();
    // How the last exchange made on the calling thread ended (kind None when it gave what was
    // asked for), so that a caller seeing an unexpected page can tell an error page from it.
    static RequestFailure LastResultOnThread();
    // The address (after redirects) of the last text answer the calling thread received: the
    // page that names what a lister asks for and hands over next (strNamedBy).
    static QString LastPageOnThread();
};

// While one lives, the calling thread counts `page` as the page it read last until it reads one
// of its own: a photo lister's first address came from the album list, not from the user.
class NamedByScope {
public:
    explicit NamedByScope(const QString& page);
    ~NamedByScope();
    NamedByScope(const NamedByScope&) = delete;
    NamedByScope& operator=(const NamedByScope&) = delete;

private:
    QString m_outer;
};

// "name=value; name=value" of the cookie store for an address.
QString GetUrlCookie(const QString& url);
