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

using Sites::AddAlbums;
using Sites::FetchText;
using Sites::kAcceptGzip;
using Sites::kTimeoutMs;
using Sites::PagingGuard;

// Poco writes GBK.
constexpr unsigned kPageText = TEXT_INFLATE;

const QString kNextPageMarker = QStringLiteral("title=\"下一页\">");
const QString kEntryMarker = QStringLiteral("class=\"title\">");
// Newer entry pages name each original in a script; older ones only have image tags.
const QString kOriginMarker = QStringLiteral("originPhoto:'");
const QString kImageMarker = QStringLiteral("src='");

} // namespace

void ListPocoPageAlbums(SiteContext& ctx, const QString& input) {
    ST_URLREQUEST req(QString(), QString(), kTimeoutMs);
    req.strHeaders = kAcceptGzip;
    CURLSource source;
    PagingGuard guard;

    // The listing thread has turned any page number of the address into "zvx=", so the
    // one appended here is the one the site reads.
    for (int pageNumber = 1;; ++pageNumber) {
        QString page;
        if (!FetchText(source, req, input + QStringLiteral("&p=") + QString::number(pageNumber), kPageText,
                       page) ||
            page.isEmpty())
            return;
        const bool lastPage = !page.contains(kNextPageMarker);

        if (pageNumber == 1) {
            QString owner = GetBetween(page, QStringLiteral("userName:'"), QStringLiteral("'"), GB_CONSUME);
            CleanName(owner, 0xffff, true);
            ctx.Memo().userFolder = owner;
        }

        QStringList pieces;
        SplitToArray(pieces, page, kEntryMarker);
        // Read the whole page first: a page the server only repeats adds no copies.
        QList<ST_PERLISTRECORD> records;
        QStringList keys;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            QString piece = pieces.at(i);
            ST_PERLISTRECORD record;
            record.nCount = -1;
            record.nFlags = 0;
            record.strKey = GetBetween(piece, QStringLiteral("href=\""), QStringLiteral("\""), GB_CONSUME);
            record.strName = GetBetween(piece, QStringLiteral(">"), QStringLiteral("</"), GB_CONSUME);
            if (record.strName.isEmpty()) continue;
            keys << record.strKey;
            records << record;
        }
        if (guard.Repeats(keys)) return;

        if (!AddAlbums(ctx, records)) return;
        if (lastPage) return;
    }
}

void ListPocoPagePhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const QString albumName = album->strName;

    ST_URLREQUEST req(QString(), QString(), kTimeoutMs);
    req.strHeaders = kAcceptGzip;
    CURLSource source;

    QString page;
    if (!FetchText(source, req, key, kPageText, page) || page.isEmpty()) return;

    const QString marker = CountOf(page, kOriginMarker) < 1 ? kImageMarker : kOriginMarker;
    QStringList pieces;
    SplitToArray(pieces, page, marker);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        ctx.AddPhoto({LeftOf(pieces.at(i), QStringLiteral("'")), albumName, QString()});
        if (ctx.StopRequested()) return;
    }
}
