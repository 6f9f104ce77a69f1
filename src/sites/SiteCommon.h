#pragma once
// What every adapter does the same way: one GET of a text answer, the leading
// number of a count, the owner name the listing left in userFolder, and the guard
// that ends paging when a server keeps answering with pages already seen.

#include "sites/SiteContext.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QList>

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace Sites {

// Every adapter request waits this long and accepts gzip.
inline constexpr uint32_t kTimeoutMs = 30000;
inline const QString kAcceptGzip = QStringLiteral("Accept-Encoding: gzip, deflate");

// One GET of the request record with fresh answers; `text` is left empty when the
// request fails. Returns false when the request failed.
bool FetchText(CURLSource& source, ST_URLREQUEST& req, const QString& url, unsigned textFlags, QString& text);

// Users paste "https://" addresses today, so every test of the input rules for "http://"
// accepts "https://" as well.
bool HasScheme(const QString& text);
// Skips past "http://", or past "https://" when only that occurs.
void SkipScheme(QString& text);
// A marker that starts with "http://" also matches the same address with "https://".
bool ContainsAddress(const QString& text, const QString& marker);
// The marker occurs, and not at the very start of the text.
bool FoundFrom1(const QString& text, const QString& marker);
// Made only of the digits 0 to 9 (also when empty).
bool AllDigits(const QString& text);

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

// Adds one album, or hands one picture over; false when a stop request came in (then the
// lister returns, after the album or picture in hand).
bool AddAndGoOn(SiteContext& ctx, const ST_PERLISTRECORD& album);
bool AddAndGoOn(SiteContext& ctx, const Photo& photo);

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

// One album out of each piece after the first (what stands before the first marker is no
// piece), in their order; `read` answering false leaves its piece out.
QList<ST_PERLISTRECORD> ReadAlbums(const QStringList& pieces,
                                   const std::function<bool(QString& piece, ST_PERLISTRECORD& album)>& read);
// Adds one page's albums unless the server only repeated earlier pages (PagingGuard); false
// when the listing ends there, on a repeat or a stop.
bool AddPageOfAlbums(SiteContext& ctx, PagingGuard& guard, const QList<ST_PERLISTRECORD>& albums);

// One adapter call's own client: its request record (the adapters' timeout and gzip) and
// its source, both released when the call returns.
struct Client {
    ST_URLREQUEST req{QString(), QString(), kTimeoutMs};
    CURLSource source;
    Client() { req.strHeaders = kAcceptGzip; }
    bool Get(const QString& url, unsigned textFlags, QString& text) {
        return FetchText(source, req, url, textFlags, text);
    }
    // Only the part of the answer from `skipTo` on, up to `stopAt`: the rest of the page
    // shows other pictures than the album's.
    bool GetPart(const QString& url, unsigned textFlags, const QByteArray& skipTo, const QByteArray& stopAt,
                 QString& text) {
        req.strSkipTo = skipTo;
        req.strStopAt = stopAt;
        return Get(url, textFlags, text);
    }
};

// One value cut out of a piece of a page: the text between `from` and `to`.
struct Cut {
    QString from;
    QString to;
    QString* into;
};
// Cuts the values in the order given, each search starting behind the one before
// (GetBetween with GB_CONSUME), as the sites write them.
void CutPiece(QString& piece, std::initializer_list<Cut> cuts);

// A list read page by page, where each album or picture stands in a piece of its own. The
// adapter says where page n is, which marker starts a piece, how an item is read out of its
// piece, what it is known by and how a page tells it is the last; ListPages owns the loop. It
// ends on a page that failed or came empty, on a page the server only repeats (PagingGuard),
// on a stop (`add` answers false; then ListPages answers false), or after the last page. Each
// page is read whole before any of its items is handed over.
template <class Item> struct Pages {
    Pages() = default;
    // Where page n is, how it is read, the marker that starts a piece and the link that every
    // page but the last shows.
    Pages(std::function<QString(int page)> address, unsigned textFlags, QString pieceMarker,
          QString nextPageMarker)
        : address(std::move(address)), textFlags(textFlags), pieceMarker(std::move(pieceMarker)),
          nextPageMarker(std::move(nextPageMarker)) {}

    std::function<QString(int page)> address; // page numbers start at 1
    unsigned textFlags = 0;
    QString pieceMarker;
    // Where a site writes its pieces in more than one way: the marker of this page.
    std::function<QString(const QString& page)> pieceMarkerOf;
    // A page that lacks it is the last one; asked before anything of the page is read. Empty:
    // the list has no such link, and only an empty or repeated page ends it.
    QString nextPageMarker;
    // Values of the whole page (the owner's name), read before its pieces; may be empty.
    std::function<void(int pageNumber, QString& page)> readPage;
    // Reads one item out of its piece, in the order the site writes its values; false leaves
    // the piece out.
    std::function<bool(QString& piece, Item& item)> read;
    // What an item is known by on later pages.
    std::function<QString(const Item& item)> key;
    // Hands one item over; false when a stop request came in.
    std::function<bool(Item& item)> add;
    // A page without any piece ends the list (photo lists); album lists lead on while a page
    // links to a next one.
    bool endWithoutPieces = false;
};

template <class Item> bool ListPages(CURLSource& source, ST_URLREQUEST& req, const Pages<Item>& pages) {
    PagingGuard guard;
    for (int pageNumber = 1;; ++pageNumber) {
        QString page;
        if (!FetchText(source, req, pages.address(pageNumber), pages.textFlags, page) || page.isEmpty())
            return true;
        const bool lastPage = !pages.nextPageMarker.isEmpty() && !page.contains(pages.nextPageMarker);
        if (pages.readPage) pages.readPage(pageNumber, page);

        QStringList pieces;
        const QString marker = pages.pieceMarkerOf ? pages.pieceMarkerOf(page) : pages.pieceMarker;
        if (SplitToArray(pieces, page, marker) == 0 && pages.endWithoutPieces) return true;
        QList<Item> items;
        QStringList keys;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            QString piece = pieces.at(i);
            Item item;
            if (!pages.read(piece, item)) continue;
            keys << pages.key(item);
            items << item;
        }
        // Servers that answer every page past the end with their last page would keep a
        // listing that pages until the link is gone going without end.
        if (guard.Repeats(keys)) return true;
        for (Item& item : items)
            if (!pages.add(item)) return false;
        if (lastPage) return true;
    }
}

// Album lists of boxes: each album is known by its key; AddAlbum adds it.
using AlbumPages = Pages<ST_PERLISTRECORD>;
bool ListAlbumPages(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, AlbumPages pages);
// Photo lists of pieces: each picture is known by its address; AddPhoto hands it over. A page
// without any piece ends the list.
using PhotoPages = Pages<Photo>;
void ListPhotoPages(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, PhotoPages pages);

} // namespace Sites
