// Babytree albums (www.babytree.com): a user's album list and each album's picture
// list are paged "thumb" boxes. The list only shows previews, so every picture's own
// page is read in its large view for the picture's address.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/Hosts.h"
#include "sites/SiteCommon.h"
#include "sites/SiteDescriptor.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace {

// Passed for the album lists, the photo lists and the pictures' own pages alike, so all three are
// decoded as UTF-8.
constexpr unsigned kPageText = TEXT_INFLATE | TEXT_UTF8;

// Everything the listers need stands before the first box styled this way; reading
// stops there. The picture lister's marker carries the semicolon.
const QByteArray kAlbumListStopAt = QByteArrayLiteral("vertical-align:middle");
const QByteArray kPhotoListStopAt = QByteArrayLiteral("vertical-align:middle;");

// Splitting a page at this marker leaves the text ahead of the first box in piece 0, so the boxes
// are pieces 1 and up.
const QString kThumbMarker = QStringLiteral("class=\"thumb\">");
// The pager's ">" link (written "&gt;"; the text has its entities decoded already).
const QString kNextPageMarker = QStringLiteral(">></a></li>");
const QString kQuote = QStringLiteral("\"");

// One box of a photo list, gathered for the whole page before any picture's own page is requested.
struct Picture {
    QString page;
    // Starts as the preview from the list and is overwritten once the picture's own page yields an
    // address.
    QString address;
    QString title;
};

// Any address of a user gives the user id.
void BabytreeInput(InputRun& run, QString input) {
    SkipPast(QStringLiteral(".com/"), true, input);
    SkipPast(QStringLiteral("uid="), true, input);
    CutAt(QStringLiteral("&"), input);
    // In ".../u/<id>" the id is the segment after "u/": drop "u/" before cutting at the
    // next "/", or only the "u" would be left. A segment that merely ends in "u" (".../menu/")
    // is no user path.
    if (input.startsWith(QStringLiteral("u/"))) {
        input.remove(0, 2);
    } else if (const qsizetype at = input.indexOf(QStringLiteral("/u/")); at >= 0) {
        input.remove(0, at + 3);
    }
    CutAt(QStringLiteral("/"), input);
    run.List(run.Variant(), input);
}

} // namespace

void ListBabytreeAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    client.req.strStopAt = kAlbumListStopAt;
    Sites::AlbumPages pages(
        [&input](int page) {
            return Hosts::kBabytreeRoot + QStringLiteral("/user/showuser.php?uid=") + input +
                   QStringLiteral("&tab=photo&view=album_list&order=&pg=") + QString::number(page);
        },
        kPageText, kThumbMarker, kNextPageMarker);
    pages.readPage = [&ctx, &input](int pageNumber, QString&) {
        if (pageNumber == 1) ctx.Memo().userFolder = input;
    };
    pages.read = [](QString& box, ST_PERLISTRECORD& album) {
        QString count;
        Sites::CutPiece(box, {{QStringLiteral("href=\""), kQuote, &album.strKey},
                              {QStringLiteral("src=\""), kQuote, &album.strCover},
                              {QStringLiteral("<strong>"), QStringLiteral("</strong>"), &album.strName},
                              {QStringLiteral("("), QStringLiteral(")"), &count}});
        album.nCount = Sites::LeadingNumber(count);
        return true;
    };
    Sites::ListAlbumPages(ctx, client.source, client.req, pages);
}

void ListBabytreePhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;

    Sites::Client client;
    client.req.strStopAt = kPhotoListStopAt;
    // Each picture is known by its page, whose large view names the large picture.
    Sites::Pages<Picture> pages(
        [&key](int page) {
            return Hosts::kBabytreeRoot + key + QStringLiteral("&pg=") + QString::number(page);
        },
        kPageText, kThumbMarker, kNextPageMarker);
    pages.read = [](QString& piece, Picture& picture) {
        Sites::CutPiece(piece, {{QStringLiteral("href=\""), kQuote, &picture.page},
                                {QStringLiteral("src=\""), kQuote, &picture.address},
                                {QStringLiteral("alt=\""), kQuote, &picture.title}});
        picture.page.prepend(Hosts::kBabytreeRoot);
        return true;
    };
    pages.key = [](const Picture& picture) { return picture.page; };
    pages.add = [&ctx, &client](Picture& picture) {
        // Without the large view the preview is what there is.
        QString pictureAddress = picture.page;
        pictureAddress.replace(QStringLiteral("#detail"), QStringLiteral("&show=big"));
        QString detail;
        if (client.Get(pictureAddress, kPageText, detail) && !detail.isEmpty()) {
            const QString large = GetBetween(detail, QStringLiteral("src=\""), kQuote, GB_CONSUME);
            if (!large.isEmpty()) picture.address = large;
        }
        return Sites::AddAndGoOn(ctx, Photo{picture.address, picture.title, QString()});
    };
    pages.endWithoutPieces = true;
    Sites::ListPages(client.source, client.req, pages);
}

const SiteDescriptor& BabytreeSite() {
    static const SiteDescriptor site{
        .name = "babytree",
        .displayName = QStringLiteral("宝宝树"),
        .domains = {Hosts::kBabytreeDomain},
        .demoOwner = QStringLiteral("http://www.babytree.com/u/u88880001"),
        .variants =
            {
                {kAnyVariant, "babytree", ListBabytreeAlbums, ListBabytreePhotos},
            },
        .inputRule = BabytreeInput,
    };
    return site;
}
