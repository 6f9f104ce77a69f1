// Qzone albums (user.qzone.qq.com): the route service names the hosts that serve a user's
// albums; the album-list interface of one of them answers every album in one text, the
// photo-list interface every picture of an album. Every call carries the g_tk of the
// login's skey cookie; without a login only public albums answer. The answers are JSONP
// read as text: every value is cut out in the order the interface writes it.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/Hosts.h"
#include "sites/SiteCommon.h"
#include "sites/SiteDescriptor.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QString>
#include <QStringList>

namespace {

using namespace Sites;

// The photo interfaces are asked for GBK output; everything is read with the ANSI page.
constexpr unsigned kAnswerText = TEXT_INFLATE;

const QString kOverloadMarker = QStringLiteral("您的操作过于频繁");

struct QzoneLogin {
    uint32_t gtk = 0;
    QString cookies; // the cookie text of the user root, every value followed by ";"
};

// Read afresh by every call, so that a login made in the login window in between counts.
// A missing skey still gives a g_tk (5381) and the requests are still made.
QzoneLogin ReadLogin() {
    QzoneLogin login;
    login.cookies = GetUrlCookie(Hosts::kQzoneUserRoot) + QStringLiteral(";");
    login.gtk = QzoneGtk(CookieValue(login.cookies, QStringLiteral("skey")));
    return login;
}

// The token ends in a line feed, which cannot stand in a request line: it travels
// percent-encoded, as a browser sends it.
QString TokenForQuery() {
    QString token = MakeRandomToken();
    token.replace(QStringLiteral("\n"), QStringLiteral("%0A"));
    return token;
}

// The interface's own words when it refuses because of too many requests: the "msg" or
// "message" value that carries them; empty when the refusal is of another kind.
QString OverloadText(const QString& answer) {
    if (!answer.contains(kOverloadMarker)) return QString();
    const QString quote = QStringLiteral("\"");
    for (const QString& start : {QStringLiteral("\"msg\" : \""), QStringLiteral("\"msg\":\""),
                                 QStringLiteral("\"message\" : \""), QStringLiteral("\"message\":\"")}) {
        QString text = answer;
        const QString value = GetBetween(text, start, quote);
        if (value.contains(kOverloadMarker)) return value;
    }
    return kOverloadMarker;
}

// A number is tried as a Qzone first and as a QQ group when the Qzone has no album; every
// address is a group page.
void QqInput(InputRun& run, QString input) {
    OwnerMemo& memo = run.Context().Memo();
    if (!Sites::HasScheme(input)) {
        run.ListAs(0, input);
        memo.userFolder = input;
    }
    if (run.Context().AlbumCount() == 0 || Sites::FoundFrom1(input, Hosts::kQqGroupMarker)) {
        QString group = GetBetween(input, QStringLiteral("!/"), QStringLiteral("/"), GB_CONSUME);
        if (group.isEmpty()) group = input;
        memo.userFolder = group;
        run.ListAs(1, group);
    }
}

} // namespace

void ListQzoneAlbums(SiteContext& ctx, const QString& input) {
    const QString& qq = input;
    Sites::Client client;

    QString route;
    if (!FetchText(client.source, client.req,
                   Hosts::kQzoneRouteRoot + QStringLiteral("/GetRoute?UIN=") + qq +
                       QStringLiteral("&version=2&type=json"),
                   kAnswerText, route)) {
        ctx.Tell(QStringLiteral("QQ空间相册错误1"));
        return;
    }

    const QString quote = QStringLiteral("\"");
    // The route answer holds one entry per data centre; read the default one.
    const QString defaultRoute = GetBetween(route, QStringLiteral("default\":\""), quote, GB_CONSUME);
    SkipPast(defaultRoute + QStringLiteral("\":"), true, route);
    ctx.Memo().Site<QzoneMemo>().viewHost = GetBetween(route, QStringLiteral("\"nu\":\""), quote, GB_CONSUME);
    QString listHost = GetBetween(route, QStringLiteral("\"p\":\""), quote, GB_CONSUME);
    listHost.replace(QStringLiteral("sznewp"), QStringLiteral("alist"));
    listHost.replace(QStringLiteral("xanewp"), QStringLiteral("xalist"));

    const QzoneLogin login = ReadLogin();
    const QString listAddress = Hosts::kQzoneScheme + listHost +
                                QStringLiteral("/fcgi-bin/fcg_list_album_v2?hostUin=") + qq +
                                QStringLiteral("&format=jsonp&plat=qzone&source=qzone&t=") + TokenForQuery() +
                                QStringLiteral("&g_tk=") + QString::number(login.gtk);

    QString photoHost = GetBetween(route, QStringLiteral("\"s\":\""), quote, GB_CONSUME);
    photoHost.replace(QStringLiteral("static"), QStringLiteral("plist"));
    ctx.Memo().Site<QzoneMemo>().photoHost = photoHost;

    // A route without hosts gives no address to ask; the number may still be a group.
    if (listHost.isEmpty()) return;
    QString list;
    if (!client.Get(listAddress, kAnswerText, list)) return;
    if (list.isEmpty()) {
        ctx.Tell(QStringLiteral("对不起，网络繁忙，请稍后再试！"));
        return;
    }

    if (list.indexOf(QStringLiteral("\"msg\" : \"")) >= 1) {
        // Refused: too many requests, or a Qzone that is not public.
        const QString overload = OverloadText(list);
        if (!overload.isEmpty()) {
            ctx.Tell(overload);
            return;
        }
        const bool answer = ctx.AskYesNo(
            QStringLiteral("加密或非公开空间，是否进行身份验证?\n(验证成功后请重新获取相册列表)"),
            QStringLiteral("提示"));
        if (answer) {
            const QString homePage = Hosts::kQzoneUserRoot + qq;
            ctx.OpenLogin(homePage);
        }
        return;
    }

    QStringList pieces;
    if (SplitToArray(pieces, list, QStringLiteral("\"id\" : \"")) == 0) return;

    ST_PERLISTRECORD record;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        record.nFlags = 0;
        record.strKey = QStringLiteral("hostUin=%1&albumid=%2").arg(qq, LeftOf(piece, quote));
        // The interface writes the values in this order; each search starts behind the last.
        record.strName = GetBetween(piece, QStringLiteral("\"name\" : \""), quote, GB_CONSUME);
        if (record.strName.isEmpty()) continue;
        record.strCover = Unslash(GetBetween(piece, QStringLiteral("\"pre\" : \""), quote, GB_CONSUME));
        const QString privacy =
            GetBetween(piece, QStringLiteral("\"priv\" :"), QStringLiteral(","), GB_CONSUME);
        if (privacy.contains(u'3'))
            record.nFlags = AccessFlags(AlbumAccess::Private);
        else if (privacy.contains(u'4'))
            record.nFlags = AccessFlags(AlbumAccess::Friends);
        else if (privacy.contains(u'5'))
            record.nFlags = AccessFlags(AlbumAccess::Password);
        record.nCount =
            LeadingNumber(GetBetween(piece, QStringLiteral("\"total\" :"), QStringLiteral(","), GB_CONSUME));

        if (!Sites::AddAndGoOn(ctx, record)) return;
    }
}

void ListQzonePhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const int32_t flags = album->nFlags;

    const QzoneLogin login = ReadLogin();
    QString user = CookieValue(login.cookies, QStringLiteral("uin"));
    user.remove(u'o');
    const QString token = TokenForQuery();

    // Albums that are not public are read through the view-album host.
    const QString query =
        QStringLiteral("?inCharset=gbk&outCharset=gbk&format=jsonp&plat=qzone&source=qzone&") + key +
        QStringLiteral("&t=") + token + QStringLiteral("&g_tk=") + QString::number(login.gtk) +
        QStringLiteral("&uin=") + user;
    QString address;
    QString host;
    if (flags != 0) {
        host = ctx.Memo().Site<QzoneMemo>().viewHost;
        address = Hosts::kQzoneScheme + host + QStringLiteral("/cgi-bin/common/cgi_view_album_v2") + query;
        address.replace(QStringLiteral("albumid="), QStringLiteral("albumId="));
    } else {
        host = ctx.Memo().Site<QzoneMemo>().photoHost;
        address = Hosts::kQzoneScheme + host + QStringLiteral("/fcgi-bin/fcg_list_photo_v2") + query;
    }
    // Without an album listing in this run there is no host to ask.
    if (host.isEmpty()) return;

    Sites::Client client;
    QString text;
    if (!client.Get(address, kAnswerText, text) || text.isEmpty()) return;

    if (text.indexOf(QStringLiteral("\"message\":\"对不起")) >= 1 &&
        (flags & AccessFlags(AlbumAccess::Password))) {
        const bool answer = ctx.AskYesNo(QStringLiteral("加密相册，是否输入密码？"), QStringLiteral("提示"));
        if (answer) {
            // The album's own page: the owner's number, "/photo/" and the album id.
            QString page = key;
            page.remove(QStringLiteral("hostUin="));
            page.replace(QStringLiteral("&albumid="), QStringLiteral("/photo/"));
            page.prepend(Hosts::kQzoneUserRoot);
            ctx.OpenLogin(page);
            // The same address once more: the password now lives in the login's cookies.
            if (!client.Get(address, kAnswerText, text) || text.isEmpty()) return;
        }
    }

    QStringList pieces;
    if (SplitToArray(pieces, text, QStringLiteral("\"batchId\"")) == 0) return;
    const QString quote = QStringLiteral("\"");
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        const QString description = GetBetween(piece, QStringLiteral("\"name\" : \""), quote, GB_CONSUME);
        const QString picture =
            Unslash(GetBetween(piece, QStringLiteral("\"origin_url\" : \""), quote, GB_CONSUME));
        if (!Sites::AddAndGoOn(ctx, Photo{picture, description, QString()})) return;
    }
}

// QQ: Qzone albums (sub-kind 0) and QQ group albums (1); a number without Qzone albums is tried as a group.
const SiteDescriptor& QqSite() {
    static const SiteDescriptor site{
        .name = "qzone",
        .displayName = QStringLiteral("QQ空间/QQ群"),
        .domains = {Hosts::kQqDomain},
        .demoOwner = QStringLiteral("20130525"),
        .login = {32781, QStringLiteral("QQ"), Hosts::kLoginQq},
        .variants =
            {
                {0, "qzone", ListQzoneAlbums, ListQzonePhotos},
                {1, "qqgroup", ListQqGroupAlbums, ListQqGroupPhotos},
            },
        .inputRule = QqInput,
    };
    return site;
}
