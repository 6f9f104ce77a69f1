#pragma once
// What every adapter does the same way: one GET of a text answer, the leading
// number of a count, the owner name the listing left in userFolder, and the guard
// that ends paging when a server keeps answering with pages already seen.

#include "sites/SiteContext.h"
#include "web/URLSource2.h"

#include <QList>

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>


namespace Sites {

// Every adapter request waits this long and accepts gzip.
inline constexpr uint32_t kTimeoutMs = 30000;
inline const QString kAcceptGzip = QStringLiteral("Accept-Encoding: gzip, deflate");

// One GET of the request record with fresh answers; `text` is left empty when the
// request fails. Returns false when the request failed.
bool FetchText(CURLSource& source, ST_URLREQUEST& req, const QString& url, unsigned textFlags, QString& text);

// The leading signed decimal number of a text (blanks before it skipped), as the
// sites write counts; 0 when there is none; saturates at the int32 range.
int32_t LeadingNumber(const QString& text);

// The unsigned decimal number a count text starts with (blanks before it skipped), as
// the sites write counts that carry no sign; 0 when there is none; saturates at the
// int32 range.
int32_t UnsignedCount(const QString& text);

// The memo's userFolder without its trailing folder separators.
QString OwnerFromUserFolder(const QString& userFolder);

// JSON answers write "/" as "\/"; addresses and names want it plain.
QString Unslash(QString text);

// Adds one page's albums in their order; false when a stop request came in between
// (then the listing ends there, after the album that was being added).
bool AddAlbums(SiteContext& ctx, const QList<ST_PERLISTRECORD>& records);

// The value of the cookie `name` in a "name=value; name=value" cookie text, wherever it
// stands (also first); empty when there is none.
QString CookieValue(const QString& cookieText, const QString& name);

// Many servers answer any page number past the end with their last page; a lister
// that pages "until the marker is missing" would run without end and fill the job
// with copies. Feed every page's records (or picture addresses) to Repeats(): it
// answers true when the page held at least one and every one of them came on an
// earlier page, and then the paging ends. A page without any record is no repeat.
class PagingGuard {
public:
    bool Repeats(const QStringList& keysOfPage);

private:
    QSet<QString> seen_;
};

} // namespace Sites
