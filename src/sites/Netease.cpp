// NetEase albums (photo.163.com): the owner's page names the album-list script,
// the album-list script names each album's photo-list script, and albums the list
// keeps to themselves are looked up through the site's remote-call interface.
// Both scripts are read as text: every album and every picture is one "{id:" object
// whose values are cut out in the order the site writes them.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/Hosts.h"
#include "sites/SiteCommon.h"
#include "sites/SiteDescriptor.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QString>
#include <QStringList>
#include <utility>

namespace {

using namespace Sites;

// The site's scripts and pages are GBK; only its remote-call replies are UTF-8.
constexpr unsigned kPageText = TEXT_INFLATE;
constexpr unsigned kReplyText = TEXT_INFLATE | TEXT_UTF8;

// A picture or album key of fewer characters is an album id, not a script address.
constexpr qsizetype kScriptAddressMinLength = 20;
// A photo-list script shorter than this is the site's "not here" answer.
constexpr qsizetype kPhotoScriptMinLength = 10;

// AlbumBean.getAlbumData as the site's own pages call it. The first parameter is the
// album id, typed as a number or as a string; the rest differ between the album
// page's call and the blog's call (which answers for albums behind a verification).
const QString kRemoteCallPath = QStringLiteral(
    "/dwr/call/plaincall/AlbumBean.getAlbumData.dwr?callCount=1&scriptSessionId=%24%7BscriptSessionId%7D187"
    "&c0-scriptName=AlbumBean&c0-methodName=getAlbumData&c0-id=0&c0-param0=");
const QString kParamNumber = QStringLiteral("number%3A");
const QString kParamString = QStringLiteral("string%3A");
const QString kAlbumPageTail = QStringLiteral(
    "&c0-param1=string%3A&c0-param2=string%3A&c0-param3=number%3A24881696&c0-param4=boolean%3Afalse"
    "&batchId=530377");
const QString kBlogTail =
    QStringLiteral("&c0-param1=string%3A&c0-param2=string%3Afromblog&c0-param3=string%3A24881696"
                   "&c0-param4=boolean%3Afalse&batchId=530377");

QString RemoteCallAddress(const QString& owner, const QString& paramType, const QString& albumId,
                          const QString& tail) {
    return Hosts::kNeteaseAlbumRoot + QStringLiteral("/photo/") + owner + kRemoteCallPath + paramType +
           albumId + tail;
}

// The site gives pictures as "<host number>/<path>"; blog pictures (a "/photo/" path)
// live on the blog picture hosts, everything else on the album picture hosts.
QString NeteaseImageAddress(const QString& text) {
    const qsizetype slash = text.indexOf(u'/');
    QString hostNumber;
    QString rest = text;
    if (slash >= 1) {
        hostNumber = text.left(slash);
        rest = text.mid(slash);
    }
    const QString& suffix = text.contains(QStringLiteral("/photo/")) ? Hosts::kNeteaseBlogImageSuffix
                                                                     : Hosts::kNeteasePhotoImageSuffix;
    return Hosts::kNeteaseScheme + QStringLiteral("img") + hostNumber + suffix + rest;
}

} // namespace

void ListNeteaseAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;

    QString page;
    if (!client.Get(input, kPageText, page) || page.isEmpty()) return;

    QString owner = GetBetween(page, QStringLiteral("photo163HostName:'"), QStringLiteral("'"));
    if (owner.isEmpty()) owner = GetBetween(page, QStringLiteral("hostName : '"), QStringLiteral("'"));
    if (owner.isEmpty()) {
        ctx.Tell(QStringLiteral("输入网址有误，应该输入相册网址或首页网址"));
        return;
    }
    ctx.Memo().userFolder = owner;

    const QString albumUrlStart = QStringLiteral("albumUrl : '");
    QString scriptUrl = GetBetween(page, albumUrlStart, QStringLiteral("'"), GB_CONSUME);
    if (scriptUrl.isEmpty()) {
        // A page that does not carry the list (an album page, a blog page): the
        // owner's own album page does.
        const QString ownerPage =
            input.indexOf(Hosts::kNeteasePersonalMarker) >= 2
                ? Hosts::kNeteaseScheme + owner + Hosts::kNeteasePersonalSuffix + QStringLiteral("/album/")
                : Hosts::kNeteaseAlbumRoot + QStringLiteral("/") + owner;
        if (!client.Get(ownerPage, kPageText, page) || page.isEmpty()) return;
        scriptUrl = GetBetween(page, albumUrlStart, QStringLiteral("'"), GB_CONSUME);
        // An empty address is no request at all; the user would only get the
        // client's address error for an owner without an album list.
        if (scriptUrl.isEmpty()) return;
    }

    QString script;
    if (!client.Get(scriptUrl, kPageText, script) || script.isEmpty()) return;

    QStringList pieces;
    if (SplitToArray(pieces, script, QStringLiteral("{id:")) == 0) return;

    const QString staticRoot = Hosts::kNeteaseStaticRoot;
    ST_PERLISTRECORD record;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        record.nFlags = 0;
        record.strExtra = LeftOf(piece, QStringLiteral(","));
        const QString albumId = record.strExtra;
        // The site writes the values in this order; each search starts behind the last.
        record.strName = GetBetween(piece, QStringLiteral("name:'"), QStringLiteral("'"), GB_CONSUME);
        QString access = GetBetween(piece, QStringLiteral("au:"), QStringLiteral(","), GB_CONSUME);
        record.nCount =
            LeadingNumber(GetBetween(piece, QStringLiteral("count:"), QStringLiteral(","), GB_CONSUME));
        const QString cover = GetBetween(piece, QStringLiteral("curl:'"), QStringLiteral("'"), GB_CONSUME);
        record.strKey = GetBetween(piece, QStringLiteral("purl:'"), QStringLiteral("'"), GB_CONSUME);
        record.strCover = NeteaseImageAddress(cover);
        if (record.nCount == 0) record.strCover = staticRoot + QStringLiteral("/image/default/none160.gif");
        access = access.trimmed();

        if (record.strKey.isEmpty()) {
            // The list hides the script of albums that are not public.
            bool askSite = true;
            if (access == u"0") {
            } else if (access == u"2") {
                record.nFlags = AccessFlags(AlbumAccess::Private);
            } else if (access == u"4") {
                record.nFlags = AccessFlags(AlbumAccess::Friends);
            } else if (access == u"8") {
                // Password albums: the photo lister asks the site with the id itself.
                record.nFlags = AccessFlags(AlbumAccess::Password);
                record.strKey = albumId;
                askSite = false;
            } else {
                record.nFlags = AccessFlags(AlbumAccess::Password);
                record.strCover = staticRoot + QStringLiteral("/photo/image/default/fwxmm.gif");
            }
            if (askSite) {
                QString reply;
                if (!client.Get(RemoteCallAddress(owner, kParamNumber, albumId, kAlbumPageTail), kReplyText,
                                reply) ||
                    reply.isEmpty())
                    continue;
                record.strKey = GetBetween(reply, QStringLiteral("',\""), QStringLiteral("\");"), GB_CONSUME);
                if (record.strKey.isEmpty()) record.strKey = albumId;
            }
        }

        if (!Sites::AddAndGoOn(ctx, record)) return;
    }
}

void ListNeteasePhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const QString albumId = album->strExtra;
    const QString albumName = album->strName;

    if (key.isEmpty()) {
        ctx.Tell(QStringLiteral("该相册为非公开,如果该相册为私密相册,登录帐号后重新获取相册列表可下载"));
        return;
    }

    Sites::Client client;
    const QString owner = OwnerFromUserFolder(ctx.Memo().userFolder);
    const QString scriptMarkerStart = QStringLiteral(",\"");
    const QString scriptMarkerEnd = QStringLiteral("\"");
    const QString scriptSuffix = QStringLiteral(".js");

    QString scriptUrl;
    if (key.size() < kScriptAddressMinLength) {
        // Not public: the user proves access in the login window, then the blog's
        // call names the script.
        const bool answer =
            ctx.AskYesNo(QStringLiteral("为非公开相册,是否进行验证？\n\n验证成功后请手动关闭验证框"),
                         QStringLiteral("提示"));
        if (!answer) return;
        const QString verifyPage = Hosts::kNeteaseAlbumRoot + QStringLiteral("/") + owner +
                                   QStringLiteral("/list/#aid=") + key + QStringLiteral("&m=1&p=1");
        ctx.OpenLogin(verifyPage);

        QString reply;
        if (!client.Get(RemoteCallAddress(owner, kParamNumber, key, kBlogTail), kReplyText, reply) ||
            reply.isEmpty())
            return;
        scriptUrl = Hosts::kNeteaseScheme + GetBetween(reply, scriptMarkerStart, scriptMarkerEnd, GB_CONSUME);
        if (!scriptUrl.contains(scriptSuffix)) return;
    } else {
        scriptUrl = Hosts::kNeteaseScheme + key;
    }

    QString script;
    if (!client.Get(scriptUrl, kPageText, script)) return;
    if (script.size() < kPhotoScriptMinLength) {
        // The script the list named has moved; ask the site where it is now.
        QString reply;
        if (!client.Get(RemoteCallAddress(owner, kParamString, albumId, kAlbumPageTail), kReplyText, reply) ||
            reply.isEmpty())
            return;
        scriptUrl = Hosts::kNeteaseScheme + GetBetween(reply, scriptMarkerStart, scriptMarkerEnd, GB_CONSUME);
        if (!scriptUrl.contains(scriptSuffix)) return;
        if (!client.Get(scriptUrl, kPageText, script) || script.isEmpty()) return;
    }

    QStringList pieces;
    if (SplitToArray(pieces, script, QStringLiteral("{id:")) == 0) return;
    // An album of thousands of pictures has a script of megabytes: each copy goes as soon as it
    // has served, so that the album's own names and addresses take its place.
    script.clear();

    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = std::exchange(pieces[i], QString());
        // The original picture when the site keeps it, else the medium, else the small one.
        QString picture = GetBetween(piece, QStringLiteral("ourl:'"), QStringLiteral("'"), GB_CONSUME);
        if (picture.isEmpty())
            picture = GetBetween(piece, QStringLiteral("murl:'"), QStringLiteral("'"), GB_CONSUME);
        if (picture.isEmpty())
            picture = GetBetween(piece, QStringLiteral("surl:'"), QStringLiteral("'"), GB_CONSUME);
        if (picture.isEmpty()) continue;
        QString description = GetBetween(piece, QStringLiteral("desc:'"), QStringLiteral("'"), GB_CONSUME);
        if (description.isEmpty()) description = albumName;

        if (!Sites::AddAndGoOn(ctx, Photo{NeteaseImageAddress(picture), description, QString()})) return;
    }
}

const SiteDescriptor& NeteaseSite() {
    static const SiteDescriptor site{
        .name = "netease",
        .displayName = QStringLiteral("网易相册"),
        .domains = {Hosts::kNeteaseDomain},
        .demoOwner = QStringLiteral("http://photo.163.com/corvane_demo/"),
        .login = {32790, QStringLiteral("网易"), Hosts::kLoginNetease},
        .variants =
            {
                {kAnyVariant, "netease", ListNeteaseAlbums, ListNeteasePhotos},
            },
    };
    return site;
}
