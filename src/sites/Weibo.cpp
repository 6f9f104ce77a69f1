// Weibo albums (photo.weibo.com): the user's page names the user id and nickname,
// the photo host lists the albums and, page by page, the pictures of an album as
// JSON text. Albums that only a logged-in user may see come with the user's own
// Weibo login: the album list carries the main host's login cookies itself, since
// the photo host does not get the cookies the main host set for itself alone.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/Hosts.h"
#include "sites/SiteCommon.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

using namespace Sites;

constexpr unsigned kText = TEXT_INFLATE | TEXT_UTF8;

} // namespace

void ListWeiboAlbums(SiteContext& ctx, const QString& input) {
    ST_URLREQUEST req(QString(), QString(), kTimeoutMs);
    // The cookie value is a login secret: it goes into this header and nowhere else.
    req.strHeaders =
        kAcceptGzip + QStringLiteral("\r\ncookie: ") + GetUrlCookie(Hosts::kWeiboMainRoot + QLatin1Char('/'));
    CURLSource source;

    QString page;
    if (!FetchText(source, req, input, kText, page) || page.isEmpty()) return;

    // The page's script configuration names the owner; pages without it carry the
    // owner as a JSON object.
    QString userId;
    QString nickname;
    const QString oidMarker = QStringLiteral("['oid'] = '");
    if (page.indexOf(oidMarker) >= 1) {
        userId = GetBetween(page, oidMarker, QStringLiteral("'"), GB_CONSUME);
        nickname = GetBetween(page, QStringLiteral("['onick'] = '"), QStringLiteral("'"), GB_CONSUME);
    } else {
        userId = GetBetween(page, QStringLiteral("\"id\":"), QStringLiteral(","), GB_CONSUME);
        nickname = GetBetween(page, QStringLiteral("\"name\":\""), QStringLiteral("\""), GB_CONSUME);
    }
    ctx.Memo().Site<WeiboMemo>().userId = userId;
    CleanName(nickname, 0xffff, true);
    ctx.Memo().userFolder = nickname;
    if (userId.isEmpty()) return;

    QString list;
    const QString listAddress = Hosts::kWeiboPhotoRoot + QStringLiteral("/albums/get_all?uid=") + userId +
                                QStringLiteral("&count=65535");
    if (!FetchText(source, req, listAddress, kText, list) || list.isEmpty()) return;

    QStringList pieces;
    if (SplitToArray(pieces, list, QStringLiteral("\"album_id\":\"")) == 0) return;

    ST_PERLISTRECORD record;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        record.nFlags = 0;
        const QString albumId = LeftOf(piece, QStringLiteral("\","));
        if (albumId.isEmpty()) continue;
        // The interface writes the values in this order; each search starts behind the last.
        const QString type = GetBetween(piece, QStringLiteral("type\":"), QStringLiteral(","), GB_CONSUME);
        record.strKey = Hosts::kWeiboPhotoRoot + QStringLiteral("/photos/get_all?uid=") + userId +
                        QStringLiteral("&album_id=") + albumId + QStringLiteral("&count=80&type=") + type +
                        QStringLiteral("&page=");
        record.strName = UnescapeUnicode(
            GetBetween(piece, QStringLiteral("\"caption\":\""), QStringLiteral("\""), GB_CONSUME));
        record.strCover =
            Unslash(GetBetween(piece, QStringLiteral("cover_pic\":\""), QStringLiteral("\""), GB_CONSUME));
        record.nCount =
            LeadingNumber(GetBetween(piece, QStringLiteral("\"photos\":"), QStringLiteral(","), GB_CONSUME));
        if (!Sites::AddAndGoOn(ctx, record)) return;
    }
}

void ListWeiboPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const QString albumName = album->strName;
    const QString userId = ctx.Memo().Site<WeiboMemo>().userId;

    Sites::Client client;
    // The interface has no page count and no next-page link: the album ends with a page
    // without pictures, or with a page that only repeats pictures already listed.
    Sites::PhotoPages pages([&key](int page) { return key + QString::number(page); }, kText,
                            QStringLiteral("photo_id\":"), QString());
    pages.read = [&albumName, &userId](QString& piece, Photo& photo) {
        photo.description = StripTags(
            UnescapeUnicode(GetBetween(piece, QStringLiteral("\"caption\":\""), QStringLiteral("\",\""))));
        if (photo.description.isEmpty()) photo.description = albumName;
        QString address =
            GetBetween(piece, QStringLiteral("original_pic\":\""), QStringLiteral("\""), GB_CONSUME);
        if (address.isEmpty()) {
            // No original: the address is made from the picture's host and name; type 0
            // pictures are kept under the owner's id at the 180 pixel size.
            const QString type = GetBetween(piece, QStringLiteral("pic_type\":"), QStringLiteral(","));
            const QString name = GetBetween(piece, QStringLiteral("pic_name\":\""), QStringLiteral("\""));
            const QString host = GetBetween(piece, QStringLiteral("pic_host\":\""), QStringLiteral("\""));
            address = type == u"0" ? host + userId + QStringLiteral("/180/") + name
                                   : host + QStringLiteral("/large/") + name;
        }
        photo.url = Unslash(address);
        return true;
    };
    Sites::ListPhotoPages(ctx, client.source, client.req, pages);
}
