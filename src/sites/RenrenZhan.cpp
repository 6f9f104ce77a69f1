// Renren zhan sites (zhan.renren.com): small publishing sites whose posts carry
// pictures. Every post is listed as one album, either month by month from the site's
// archive or, for an address with a tag, the posts of that tag. The archive lists
// come as HTML inside JSON strings (hence the escaped quotes in their markers); a
// post's pictures are the picture boxes of its page's main part.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/Hosts.h"
#include "sites/SiteCommon.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QString>
#include <QStringList>

namespace {

using namespace Sites;

constexpr unsigned kText = TEXT_INFLATE | TEXT_UTF8;

// One post of an archive list, as the JSON string holds it.
const QString kPostStart = QStringLiteral("<div id=\\\"");

QString PostAddress(const QString& sitePath, const QString& postId) {
    return Hosts::kRenrenZhanRoot + QStringLiteral("/") + sitePath + QStringLiteral("?gid=") + postId +
           QStringLiteral("&ajax=true");
}

} // namespace

void ListRenrenZhanAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;

    QString page;
    if (!client.Get(input, kText, page) || page.isEmpty()) return;

    QString sitePath = input;
    SkipPast(QStringLiteral("com/"), true, sitePath);
    CutAt(QStringLiteral("?"), sitePath);
    sitePath = sitePath.trimmed();

    const QString siteId = GetBetween(page, QStringLiteral("site_id="), QStringLiteral("\""));
    QString tagId;
    if (input.indexOf(QStringLiteral("tagId=")) >= 1) {
        tagId = input;
        SkipPast(QStringLiteral("tagId="), true, tagId);
        CutAt(QStringLiteral("&"), tagId);
    }
    ctx.Memo().userFolder = GetBetween(page, QStringLiteral("name:'"), QStringLiteral("'"));

    QString tagPart;
    QStringList months;
    if (!tagId.isEmpty()) {
        // The chosen tag is the highlighted entry of the site's tag list.
        QString tagBox = GetBetween(page, QStringLiteral("class=\"s\""), QStringLiteral("</li>"));
        ctx.Memo().subFolder = GetBetween(tagBox, QStringLiteral(">"), QStringLiteral("<"), GB_CONSUME);
        tagPart = QStringLiteral("&tag_id=") + tagId;
        // A tag is listed in one run, not by month.
        months << QString();
    } else {
        QString archive;
        if (!client.Get(Hosts::kRenrenZhanRoot + QStringLiteral("/archive?site_id=") + siteId, kText,
                        archive) ||
            archive.isEmpty())
            return;
        SkipPast(QStringLiteral("class=\"time_control"), true, archive);
        CutAt(QStringLiteral("</section>"), archive);
        QStringList pieces;
        if (SplitToArray(pieces, archive, QStringLiteral("mark=\"")) == 0) return;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            QString month = pieces.at(i);
            CutAt(QStringLiteral("\""), month);
            months << month;
        }
    }

    ST_PERLISTRECORD record;
    // A server that answers every page number past the end with its last page would
    // keep the page loop going: a page of posts this listing already has ends the month.
    PagingGuard guard;
    for (const QString& month : std::as_const(months)) {
        for (int pageNumber = 0;; ++pageNumber) {
            const QString listAddress =
                month.isEmpty()
                    ? Hosts::kRenrenZhanRoot + QStringLiteral("/archive/archiveByTag?site_id=") + siteId +
                          tagPart + QStringLiteral("&page=") + QString::number(pageNumber)
                    : Hosts::kRenrenZhanRoot + QStringLiteral("/archive/archiveByTime?site_id=") + siteId +
                          tagPart + QStringLiteral("&month=") + month + QStringLiteral("&page=") +
                          QString::number(pageNumber);
            QString list;
            if (!client.Get(listAddress, kText, list) || list.isEmpty()) break;
            QStringList pieces;
            if (SplitToArray(pieces, list, kPostStart) == 0) break;

            QStringList postIds;
            for (qsizetype i = 1; i < pieces.size(); ++i)
                postIds << LeftOf(pieces.at(i), QStringLiteral("\\\"")).remove(QStringLiteral("feed"));
            if (guard.Repeats(postIds)) break;

            for (qsizetype i = 1; i < pieces.size(); ++i) {
                QString piece = pieces.at(i);
                record.nFlags = 0;
                record.nCount = -1;
                record.strKey = PostAddress(sitePath, postIds.at(i - 1));
                record.strName = UnescapeUnicode(GetBetween(piece, QStringLiteral("class=\\\"title\\\">"),
                                                            QStringLiteral("<\\/"), GB_CONSUME));
                record.strCover.clear();
                if (!Sites::AddAndGoOn(ctx, record)) return;
            }
        }
    }
}

void ListRenrenZhanPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* post = ctx.Album(albumIndex);
    if (!post) return;
    const QString key = post->strKey;
    const QString postName = post->strName;

    // Only the post itself: the page's side columns and footer carry picture boxes too.
    QString page;
    if (!Sites::Client().GetPart(key, kText, QByteArrayLiteral("id=\"main-wrap\""),
                                 QByteArrayLiteral("class=\"ccagreement\">"), page) ||
        page.isEmpty())
        return;
    // The site serves the pictures only to its own pages.
    const QString headers = QStringLiteral("Referer: ") + key;

    QStringList pieces;
    if (SplitToArray(pieces, page, QStringLiteral("class=\"photo\">")) == 0) return;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        // Pictures that load late keep their address in data-src.
        QString picture = GetBetween(piece, QStringLiteral("data-src=\""), QStringLiteral("\""), GB_CONSUME);
        if (picture.isEmpty())
            picture = GetBetween(piece, QStringLiteral("src=\""), QStringLiteral("\""), GB_CONSUME);
        if (!Sites::AddAndGoOn(ctx, Photo{picture, postName, headers})) return;
    }
}
