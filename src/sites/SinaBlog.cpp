// Sina blog articles (blog.sina.com.cn): every article of a blog's article list is
// one album, and its pictures are the pictures embedded in the article's body. The
// list pages are UTF-8; the article pages are read in the ANSI code page (GBK), cut
// down to the article body by the client's skip-to and stop-at markers.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/SiteCommon.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QString>
#include <QStringList>

void ListSinaBlogAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    // Blogs of the older theme mark their articles with a dotted line instead of the
    // title class; page 1 tells which kind of blog this is.
    QString articleMarker = QStringLiteral("class=\"atc_title\">");
    Sites::AlbumPages pages(
        [&input](int page) {
            return input + QLatin1Char('_') + QString::number(page) + QStringLiteral(".html");
        },
        TEXT_INFLATE | TEXT_UTF8, QString(), QStringLiteral("\">下一页"));
    pages.readPage = [&ctx, &articleMarker](int pageNumber, QString& page) {
        if (pageNumber != 1) return;
        ctx.Memo().userFolder =
            StripTags(GetBetween(page, QStringLiteral("blogtitle\">"), QStringLiteral("</"), GB_CONSUME));
        if (CountOf(page, articleMarker) == 0) articleMarker = QStringLiteral("class=\"SG_j_linedot");
    };
    pages.pieceMarkerOf = [&articleMarker](const QString&) { return articleMarker; };
    // Each article is one album, named by its title and link, not consuming: the title and
    // the link stand in either order.
    pages.read = [](QString& piece, ST_PERLISTRECORD& article) {
        article.strName = GetBetween(piece, QStringLiteral("title=\""), QStringLiteral("\""));
        if (article.strName.isEmpty()) return false;
        article.strKey = GetBetween(piece, QStringLiteral("href=\""), QStringLiteral("\""));
        return true;
    };
    Sites::ListAlbumPages(ctx, client.source, client.req, pages);
}

void ListSinaBlogPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const QString title = album->strName;

    // Only the article's body: the page around it shows the blog's other pictures.
    QString body;
    if (!Sites::Client().GetPart(key, TEXT_INFLATE, QByteArrayLiteral("class=\"articalContent"),
                                 QByteArrayLiteral("class=\"shareUp\">"), body) ||
        body.isEmpty())
        return;

    // Each picture links to its original ("&url=") and shows a resized copy
    // (real_src). When the two do not pair up, the shown copies are the ones to take.
    const QString linkMarker = QStringLiteral("&url=");
    const QString shownMarker = QStringLiteral("real_src =\"");
    const QString& marker =
        CountOf(body, linkMarker) != CountOf(body, shownMarker) ? shownMarker : linkMarker;

    QStringList pieces;
    if (SplitToArray(pieces, body, marker) == 0) return;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString address = pieces.at(i);
        CutAt(QStringLiteral("\""), address);
        address.replace(QStringLiteral("/middle/"), QStringLiteral("/orignal/"));
        address.replace(QStringLiteral("/bmiddle/"), QStringLiteral("/orignal/"));
        if (!Sites::AddAndGoOn(ctx, Photo{address, title, QString()})) return;
    }
}
