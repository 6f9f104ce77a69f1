// Other Poco pages: any paged list of titled links (a user's works, a topic, a
// selection). Every linked entry becomes one album, and its pictures are the
// original-size photos its own page names.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/SiteCommon.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace {

// Poco writes GBK.
constexpr unsigned kPageText = TEXT_INFLATE;

const QString kEntryMarker = QStringLiteral("class=\"title\">");
// Newer entry pages name each original in a script; older ones only have image tags.
const QString kOriginMarker = QStringLiteral("originPhoto:'");
const QString kImageMarker = QStringLiteral("src='");

} // namespace

void ListPocoPageAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    // The listing thread has turned any page number of the address into "zvx=", so the
    // one appended here is the one the site reads.
    Sites::AlbumPages pages(
        [&input](int page) { return input + QStringLiteral("&p=") + QString::number(page); }, kPageText,
        kEntryMarker, Poco::kNextPageMarker);
    pages.readPage = [&ctx](int pageNumber, QString& page) {
        if (pageNumber == 1) ctx.Memo().userFolder = Poco::Owner(page);
    };
    pages.read = [](QString& piece, ST_PERLISTRECORD& album) {
        Sites::CutPiece(piece, {{QStringLiteral("href=\""), QStringLiteral("\""), &album.strKey},
                                {QStringLiteral(">"), QStringLiteral("</"), &album.strName}});
        return !album.strName.isEmpty();
    };
    Sites::ListAlbumPages(ctx, client.source, client.req, pages);
}

void ListPocoPagePhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const QString albumName = album->strName;

    Sites::Client client;
    QString page;
    if (!client.Get(key, kPageText, page) || page.isEmpty()) return;

    const QString marker = CountOf(page, kOriginMarker) < 1 ? kImageMarker : kOriginMarker;
    QStringList pieces;
    SplitToArray(pieces, page, marker);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (!Sites::AddAndGoOn(ctx, Photo{LeftOf(pieces.at(i), QStringLiteral("'")), albumName, QString()}))
            return;
    }
}
