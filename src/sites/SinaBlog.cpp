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

namespace {

using namespace Sites;

// An article list page names each article by its title and link, not consuming: the
// title and the link stand in either order.
struct Article {
    QString title;
    QString link;
};

QList<Article> ArticlesOf(const QStringList& pieces) {
    QList<Article> articles;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        Article a;
        a.title = GetBetween(piece, QStringLiteral("title=\""), QStringLiteral("\""));
        if (a.title.isEmpty()) continue;
        a.link = GetBetween(piece, QStringLiteral("href=\""), QStringLiteral("\""));
        articles << a;
    }
    return articles;
}

} // namespace

void ListSinaBlogAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    const QString nextPageLink = QStringLiteral("\">下一页");

    // Blogs of the older theme mark their articles with a dotted line instead of the
    // title class; page 1 tells which kind of blog this is.
    QString articleMarker = QStringLiteral("class=\"atc_title\">");
    Sites::PagingGuard guard;
    bool morePages = true;
    for (int pageNumber = 1;; ++pageNumber) {
        QString page;
        const QString address =
            input + QLatin1Char('_') + QString::number(pageNumber) + QStringLiteral(".html");
        if (!client.Get(address, TEXT_INFLATE | TEXT_UTF8, page) || page.isEmpty()) return;
        if (!page.contains(nextPageLink)) morePages = false;

        QStringList pieces;
        if (pageNumber == 1) {
            ctx.Memo().userFolder =
                StripTags(GetBetween(page, QStringLiteral("blogtitle\">"), QStringLiteral("</"), GB_CONSUME));
            if (SplitToArray(pieces, page, articleMarker) == 0) {
                articleMarker = QStringLiteral("class=\"SG_j_linedot");
                SplitToArray(pieces, page, articleMarker);
            }
        } else {
            SplitToArray(pieces, page, articleMarker);
        }

        const QList<Article> articles = ArticlesOf(pieces);
        QStringList links;
        for (const Article& a : articles)
            links << a.link;
        // A list page past the last one comes back as the last page again.
        if (guard.Repeats(links)) return;

        ST_PERLISTRECORD record;
        for (const Article& a : articles) {
            record.nFlags = 0;
            record.nCount = -1;
            record.strName = a.title;
            record.strKey = a.link;
            if (!Sites::AddAndGoOn(ctx, record)) return;
        }
        if (!morePages) return;
    }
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
