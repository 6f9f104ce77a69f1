// Renren albums (photo.renren.com): a user's album list is one HTML page whose albums
// stand between the first two "first-page clearfix" blocks; a pasted album address
// is listed as that one album. The pictures of an album come from the album's JSON
// picture list, and pictures the list only has in a reduced size are looked up on
// their large-picture page. Every text is UTF-8 and read with the marker operations.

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

constexpr unsigned kText = TEXT_INFLATE | TEXT_UTF8;

// Albums listed from the user's list stand between these two blocks.
const QString kListBlock = QStringLiteral("first-page clearfix");
// The album page's header box (the site's own spelling).
const QString kAlbumInfo = QStringLiteral("class=\"ablum-infor\">");
// A longer "title" is no album title: the page is something else.
constexpr qsizetype kMaxAlbumTitle = 300;

constexpr int32_t kPasswordFlag = AccessFlags(AlbumAccess::Password);

void ListSingleAlbum(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, const QString& address) {
    QString page;
    if (!FetchText(source, req, address, kText, page)) return;

    ctx.Memo().userFolder =
        StripTags(GetBetween(page, QStringLiteral("<li>"), QStringLiteral("</li>"), GB_CONSUME));
    // On one's own album the first entry is the menu, not the owner: the page keeps
    // the owner's name for guests in a hidden field.
    if (ctx.Memo().userFolder == QStringLiteral("我的相册"))
        ctx.Memo().userFolder =
            GetBetween(page, QStringLiteral("guestName\" value=\""), QStringLiteral("\""));

    SkipPast(kAlbumInfo, true, page);
    ST_PERLISTRECORD record;
    record.strName = GetBetween(page, QStringLiteral("<h1>"), QStringLiteral("<span"), GB_CONSUME);
    if (record.strName.size() > kMaxAlbumTitle) return;
    record.strKey = address;
    record.strCover.clear();
    record.nFlags = 0;
    record.nCount = UnsignedCount(GetBetween(page, QStringLiteral("\">("), QStringLiteral("张"), GB_CONSUME));
    ctx.AddAlbum(record);
}

// The page of a Renren personal name holds the numeric id the album lister needs.
bool LookUpRenrenId(const QString& name, bool pageHost, QString& id) {
    const QString address =
        (pageHost ? Hosts::kRenrenPageHost : Hosts::kRenrenMainHost) + QLatin1Char('/') + name;
    QString page;
    if (!Sites::Client().Get(address, TEXT_INFLATE | TEXT_UTF8, page)) return false;
    id = GetBetween(page, QStringLiteral("pid: '"), QStringLiteral("'"), GB_CONSUME);
    if (id.isEmpty())
        id = GetBetween(page, QStringLiteral("profile_owner ="), QStringLiteral(";"), GB_CONSUME);
    return true;
}

// An album page, a zhan site, or a profile: its number, or a name looked up to its number.
void RenrenInput(InputRun& run, QString input) {
    if (Sites::FoundFrom1(input, QStringLiteral("/album-"))) {
        CutAt(QStringLiteral("?"), input);
        run.ListAs(0, input);
        return;
    }
    if (input.contains(Hosts::kRenrenZhanMarker)) {
        run.ListAs(10, input);
        return;
    }
    const bool pageHost = input.contains(Hosts::kRenrenPageMarker);
    run.SetVariant(0);
    // "profile.do?id=N&v=x": the number ends at the next query key, not at the end.
    if (SkipPast(QStringLiteral("id="), true, input) >= 0) CutAt(QStringLiteral("&"), input);
    CutAt(QStringLiteral("?"), input);
    CutAt(QStringLiteral("/album"), input);
    CutAt(QStringLiteral("/profile"), input);
    CutAt(QStringLiteral("/channel-"), input);
    const qsizetype lastSlash = input.lastIndexOf(QLatin1Char('/'));
    if (lastSlash >= 1) input = input.mid(lastSlash + 1);
    if (!Sites::AllDigits(input)) {
        QString id;
        if (!LookUpRenrenId(input, pageHost, id)) return;
        input = id;
    }
    run.List(0, input.trimmed());
}

} // namespace

void ListRenrenAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;

    if (input.indexOf(QStringLiteral("/album-")) >= 1) {
        ListSingleAlbum(ctx, client.source, client.req, input);
        return;
    }

    QString page;
    const QString relatives = Hosts::kRenrenPhotoRoot + QStringLiteral("/photo/") + input +
                              QStringLiteral("/album/relatives?curpage=1");
    if (!client.Get(relatives, kText, page) || page.isEmpty()) return;
    if (!page.contains(kListBlock)) {
        // Some users' lists only come as the home page's album box.
        const QString homeBox = Hosts::kRenrenPhotoRoot + QStringLiteral("/photo/") + input +
                                QStringLiteral("?from=homeleft&__view=async-html");
        if (!client.Get(homeBox, kText, page) || page.isEmpty()) return;
        if (!page.contains(kListBlock)) {
            ctx.Tell(QStringLiteral("错误原因：\n"
                                    "1.你没有登录你的人人帐号(在登录菜单里登录,登录时需要勾上下次自动登录)\n"
                                    "2.你没有该相册的访问权限."));
            return;
        }
    }

    ctx.Memo().userFolder =
        GetBetween(page, QStringLiteral("<title>人人网 - "), QStringLiteral("的相册</title>"), GB_CONSUME);
    SkipPast(kListBlock, true, page);
    CutAt(kListBlock, page);

    QStringList pieces;
    if (SplitToArray(pieces, page, QStringLiteral("<li>")) == 0) return;

    ST_PERLISTRECORD record;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        record.nFlags = 0;
        // The site writes these in this order; each search starts behind the last.
        record.strKey = GetBetween(piece, QStringLiteral("href=\""), QStringLiteral("\""), GB_CONSUME);
        record.strCover = GetBetween(piece, QStringLiteral("data-src=\""), QStringLiteral("\""), GB_CONSUME);
        record.nCount = UnsignedCount(
            GetBetween(piece, QStringLiteral("photo-num\">"), QStringLiteral("</div>"), GB_CONSUME));
        record.strName =
            GetBetween(piece, QStringLiteral("album-name\">"), QStringLiteral("</span>"), GB_CONSUME);
        // The site's own albums carry an icon instead of a name.
        if (record.strName.indexOf(QStringLiteral("class=\"userhead\"")) >= 1) {
            record.strName = QStringLiteral("头像相册");
        } else if (record.strName.indexOf(QStringLiteral("class=\"phone")) >= 1) {
            record.strName = QStringLiteral("手机相册");
        } else if (record.strName.indexOf(QStringLiteral("class=\"password")) >= 1) {
            record.strName = QStringLiteral("加密相册");
            record.nFlags |= kPasswordFlag;
        }
        if (!Sites::AddAndGoOn(ctx, record)) return;
    }
}

void ListRenrenPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;

    if (album->nFlags & kPasswordFlag) {
        // The password is entered on the album's page in the login window; the site
        // then lets this program's requests (same cookies) see the album.
        if (!ctx.AskYesNo(QStringLiteral("加密相册,是否输入密码"), QStringLiteral("提示"))) return;
        const QString passwordPage = key + QStringLiteral("/private");
        ctx.OpenLogin(passwordPage);
    }

    QString albumBase = key;
    CutAt(QStringLiteral("?"), albumBase);

    ST_URLREQUEST req(key, QString(), kTimeoutMs);
    req.strHeaders = kAcceptGzip;
    CURLSource source;
    QString text;

    if (ctx.PhotoCount() == 0) {
        // The list only knows the site's labels (加密相册, 头像相册, ...); the album page
        // has the album's own title, which names its folder.
        if (!FetchText(source, req, key, kText, text) || text.isEmpty()) return;
        SkipPast(kAlbumInfo, true, text);
        const QString title = GetBetween(text, QStringLiteral("<h1>"), QStringLiteral("<span"), GB_CONSUME);
        // Cleaned and kept apart from the other albums' names as listing does: two
        // albums of one title would otherwise share a folder and overwrite each
        // other's pictures. A page without a title gets the time-stamp name, as an
        // album listed without a name does.
        ctx.RenameAlbum(albumIndex, title);
    }
    const QString albumName = album->strName;

    const QString pictureList = albumBase + QStringLiteral("/bypage/ajax?curPage=0&pagenum=65535");
    if (!FetchText(source, req, pictureList, kText, text) || text.isEmpty()) return;
    // The site serves pictures only to its own album pages.
    const QString headers = QStringLiteral("Referer: ") + pictureList;

    QStringList pieces;
    if (SplitToArray(pieces, text, QStringLiteral("\"position\":")) == 0) return;

    QString userBase = albumBase;
    CutAt(QStringLiteral("/album-"), userBase);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        QString picture =
            GetBetween(piece, QStringLiteral("\"largeUrl\":\""), QStringLiteral("\""), GB_CONSUME);
        picture.replace(QStringLiteral("\\/"), QStringLiteral("/"));
        QString title = UnescapeUnicode(
            GetBetween(piece, QStringLiteral("\"title\":\""), QStringLiteral("\""), GB_CONSUME));
        if (title.isEmpty()) title = albumName;

        if (!picture.contains(QStringLiteral("original_")) && !picture.contains(QStringLiteral("xlarge_"))) {
            // The list gives a reduced size; the large-picture page shows the full one
            // in its last picture box.
            const QString photoId = GetBetween(piece, QStringLiteral("\"photoId\":\""), QStringLiteral("\""));
            const QString largePage =
                userBase + QStringLiteral("/photo-") + photoId + QStringLiteral("/large?xtype=album");
            const QString box = QStringLiteral("class=\"photoes-box\">");
            QString large;
            if (FetchText(source, req, largePage, kText, large) && large.indexOf(box) >= 1) {
                while (SkipPast(box, true, large) >= 0) {
                }
                picture = GetBetween(large, QStringLiteral("src=\""), QStringLiteral("\""), GB_CONSUME);
            }
        }

        if (!Sites::AddAndGoOn(ctx, Photo{picture, title, headers})) return;
    }
}

// Renren: personal albums (sub-kind 0) and zhan sites (10).
const SiteDescriptor& RenrenSite() {
    static const SiteDescriptor site{
        .name = "renren",
        .displayName = QStringLiteral("人人网"),
        .domains = {Hosts::kRenrenDomain},
        .demoOwner = QStringLiteral("http://www.renren.com/600100"),
        .login = {32791, QStringLiteral("人人"), Hosts::kLoginRenren},
        .variants =
            {
                {0, "renren", ListRenrenAlbums, ListRenrenPhotos},
                {10, "renrenzhan", ListRenrenZhanAlbums, ListRenrenZhanPhotos},
            },
        .inputRule = RenrenInput,
    };
    return site;
}
