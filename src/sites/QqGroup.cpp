// QQ group albums (qun.qq.com): group albums are seen only by members, so every request
// carries the user's own QQ number and the g_tk of the login's skey cookie. One request
// answers every album of the group; the pictures of an album come 15 at a time. The
// answers are JSONP (UTF-8) read as text, never parsed.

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

// Both interfaces are asked for UTF-8 output.
constexpr unsigned kAnswerText = TEXT_INFLATE | TEXT_UTF8;
constexpr int kPhotosPerPage = 15;

} // namespace

void ListQqGroupAlbums(SiteContext& ctx, const QString& input) {
    const QString& group = input;
    const QString cookies = GetUrlCookie(Hosts::kQqGroupSiteRoot) + QStringLiteral(";");
    // Without a login the skey is empty (g_tk 5381) and the interface's answer decides.
    const uint32_t gtk = QzoneGtk(CookieValue(cookies, QStringLiteral("skey")));
    // The user's own number, from the cookie that writes it as "o" and ten digits.
    QString cookieText = cookies;
    QString user = GetBetween(cookieText, QStringLiteral("guin=o"), QStringLiteral(";"), GB_CONSUME);
    if (user.startsWith(u'0')) user.remove(0, 1);
    ctx.Memo().Site<QqGroupMemo>().user = user;

    Sites::Client client;
    const QString address =
        Hosts::kQqGroupPhotoRoot + QStringLiteral("/cgi-bin/upp/qun_list_album_v2?qunId=") + group +
        QStringLiteral("&uin=") + user +
        QStringLiteral(
            "&start=0&num=1000&userInfo=1&format=jsonp&platform=qzone&inCharset=utf-8&outCharset=utf-8"
            "&source=jsapi&g_tk=") +
        QString::number(gtk);
    QString text;
    if (!client.Get(address, kAnswerText, text) || text.isEmpty()) return;

    if (text.indexOf(QStringLiteral("message\":\"对不起，您尚未登录")) >= 1) {
        ctx.Tell(QStringLiteral(
            "没有获取到相册，可以先在登录菜单里登录QQ号后重试\n\n下载QQ空间相册请直接输入QQ号进行下载"));
        return;
    }

    QStringList pieces;
    if (SplitToArray(pieces, text, QStringLiteral("\"coverurl\" : \"")) == 0) return;

    const QString quote = QStringLiteral("\"");
    const QString gtkText = QString::number(gtk);
    ST_PERLISTRECORD record;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        record.nFlags = 0;
        record.strCover = Unslash(LeftOf(piece, quote));
        // The id and the title may stand anywhere in the album's object.
        const QString albumId = GetBetween(piece, QStringLiteral("\"id\" : \""), quote);
        record.strKey =
            QStringLiteral("qunId=%1&albumId=%2&uin=%3&g_tk=%4").arg(group, albumId, user, gtkText);
        record.strName = GetBetween(piece, QStringLiteral("\"title\" : \""), quote);
        if (record.strName.isEmpty()) continue;
        record.nCount = LeadingNumber(
            GetBetween(piece, QStringLiteral("\"photocnt\" :"), QStringLiteral(","), GB_CONSUME));

        if (!Sites::AddAndGoOn(ctx, record)) return;
    }
}

void ListQqGroupPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    // The login of the album listing travels in the key: no cookie is read here.
    const QString key = album->strKey;

    Sites::Client client;
    const QString quote = QStringLiteral("\"");
    PagingGuard guard;

    for (int start = 0;; start += kPhotosPerPage) {
        QString token = MakeRandomToken();
        // The token's final line feed cannot stand in a request line.
        token.replace(QStringLiteral("\n"), QStringLiteral("%0A"));
        const QString address =
            Hosts::kQqGroupPhotoRoot +
            QStringLiteral("/cgi-bin/upp/qun_list_photo_v2?getCommentCnt=5&format=jsonp&platform=qzone"
                           "&inCharset=utf-8&outCharset=utf-8&source=jsapi&") +
            key + QStringLiteral("&t=") + token + QStringLiteral("&start=") + QString::number(start) +
            QStringLiteral("&num=") + QString::number(kPhotosPerPage);

        QString text;
        if (!client.Get(address, kAnswerText, text) || text.isEmpty()) return;
        QStringList pieces;
        // A page without pictures is past the end of the album.
        if (SplitToArray(pieces, text, QStringLiteral("\"burl\" : \"")) == 0) return;

        QStringList pictures;
        QStringList descriptions;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            QString piece = pieces.at(i);
            // The base address names the 200-pixel size folder; the 800-pixel picture sits beside it.
            QString picture = LeftOf(piece, quote) + QStringLiteral("/800");
            picture = Unslash(picture);
            picture.replace(QStringLiteral("/200/"), QStringLiteral("/"));
            pictures << picture;
            descriptions << GetBetween(piece, QStringLiteral("\"name\" : \""), quote, GB_CONSUME);
        }
        // A server that answers every start past the end with its last page would
        // otherwise fill the job with copies without end.
        if (guard.Repeats(pictures)) return;

        for (qsizetype i = 0; i < pictures.size(); ++i) {
            if (!Sites::AddAndGoOn(ctx, Photo{pictures.at(i), descriptions.at(i), QString()})) return;
        }
    }
}
