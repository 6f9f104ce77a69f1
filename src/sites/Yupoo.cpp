// Yupoo albums (www.yupoo.com and the v-site v.yupoo.com): a user's album list is
// paged HTML with one box per album; an album's pages name every picture in a
// "photos['<id>']" script entry, and each picture's original-size page holds the
// full picture. The site answers slowly and sometimes with a cut page, so every
// request is tried four times and a page must be longer than 100 bytes to count.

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

// A page of 100 bytes or less is one of the site's cut or empty answers.
constexpr uint32_t kMinPageLength = 100;
constexpr uint8_t kTries = 4;
constexpr uint8_t kRetryDelaySeconds = 4;

// The album list's footer holds nothing of the albums.
const QByteArray kListPageEnd = QByteArrayLiteral("id=\"footer\">");

// The cover the site shows for an album that asks for a password.
const QString kLockedCover = QStringLiteral("default_set_photo.gif");

void SetUpRequest(ST_URLREQUEST& req) {
    req.strHeaders = kAcceptGzip;
    req.nMinLength = kMinPageLength;
    req.nTries = kTries;
    req.nRetryDelay = kRetryDelaySeconds;
}

bool HasScheme(const QString& address) {
    return address.contains(QStringLiteral("http://")) || address.contains(QStringLiteral("https://"));
}

// The owner's name from a page title "<name>的相册"; an unusable one becomes a time stamp.
void SetOwnerFolder(SiteContext& ctx, QString owner) {
    CleanName(owner, 0xffff, true);
    ctx.Memo().userFolder = owner;
}

void ListOneAlbum(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, const QString& address) {
    QString page;
    if (!FetchText(source, req, address, kText, page)) return;

    // An album page's title reads "<album> - <owner>的相册".
    QString owner = GetBetween(page, QStringLiteral("<title>"), QStringLiteral("的相册"), GB_CONSUME);
    SkipPast(QStringLiteral("-"), true, owner);
    SetOwnerFolder(ctx, owner);

    ST_PERLISTRECORD record;
    record.strName =
        GetBetween(page, QStringLiteral("class=\"albumOwner\">"), QStringLiteral("</span>"), GB_CONSUME);
    // A name this long means the marker matched something else: not an album page.
    if (record.strName.size() > 300) return;
    record.nCount = UnsignedCount(GetBetween(page, QStringLiteral("("), QStringLiteral("张"), GB_CONSUME));
    record.strKey = address;
    record.strCover.clear();
    record.nFlags = 0;
    ctx.AddAlbum(record);
}

void ListAlbumPages(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, const QString& address) {
    // Older list pages write their boxes as class="SetCase ..." instead.
    QString boxMarker = QStringLiteral("class=\"set-case\">");
    const QString& root =
        address.indexOf(Hosts::kYupooVMarker) > 0 ? Hosts::kYupooVRoot : Hosts::kYupooMainRoot;
    Sites::PagingGuard guard;

    for (int n = 1;; ++n) {
        QString page;
        if (!FetchText(source, req, address + QStringLiteral("page%1/").arg(n), kText, page) ||
            page.isEmpty())
            return;
        // The site writes its next-page text this way only where there is no next page
        // (a plain element closed right after the class, not a link).
        const bool lastPage = page.indexOf(QStringLiteral("nextprev\">下一页")) > 0;

        if (n == 1) {
            SetOwnerFolder(ctx,
                           GetBetween(page, QStringLiteral("<title>"), QStringLiteral("的相册"), GB_CONSUME));
            if (CountOf(page, boxMarker) < 1) boxMarker = QStringLiteral("class=\"SetCase");
        }

        QStringList boxes;
        if (SplitToArray(boxes, page, boxMarker) == 0) return;

        const QList<ST_PERLISTRECORD> records =
            Sites::ReadAlbums(boxes, [&](QString& box, ST_PERLISTRECORD& record) {
                record.nCount = -1;
                record.nFlags = 0;
                record.strKey = GetBetween(box, QStringLiteral("href=\""), QStringLiteral("\""), GB_CONSUME);
                record.strCover =
                    GetBetween(box, QStringLiteral("src_data=\""), QStringLiteral("\""), GB_CONSUME);
                if (record.strCover.isEmpty())
                    record.strCover =
                        GetBetween(box, QStringLiteral("src=\""), QStringLiteral("\""), GB_CONSUME);
                // A locked album shows the site's default picture instead of a cover; some
                // list pages put that picture's name into the album link as well.
                if (record.strCover.indexOf(kLockedCover) > 0 || record.strKey.indexOf(kLockedCover) > 0)
                    record.nFlags |= AccessFlags(AlbumAccess::Password);
                record.strName = GetBetween(box, QStringLiteral("alt=\""), QStringLiteral("\""), GB_CONSUME);
                record.nCount =
                    UnsignedCount(GetBetween(box, QStringLiteral("<b>"), QStringLiteral("</b>"), GB_CONSUME));
                if (record.nCount == 0)
                    record.nCount = UnsignedCount(
                        GetBetween(box, QStringLiteral("<strong>"), QStringLiteral("</strong>"), GB_CONSUME));
                if (!HasScheme(record.strKey)) record.strKey.prepend(root);
                return true;
            });
        // A server that answers every page number with its last page would list the
        // same albums again and again.
        if (!Sites::AddPageOfAlbums(ctx, guard, records)) return;
        if (lastPage || ctx.StopRequested()) return;
    }
}

// A user's sub-domain or name becomes the address of the user's album list.
void YupooInput(InputRun& run, QString input) {
    if (Sites::FoundFrom1(input, Hosts::kYupooUserMarker)) {
        Sites::SkipScheme(input);
        CutAt(QStringLiteral(".v"), input);
        input = Hosts::kYupooVAddress + QStringLiteral("/photos/") + input + QStringLiteral("/albums/");
    } else if (Sites::ContainsAddress(input, Hosts::kYupooVAddress) ||
               input.contains(Hosts::kYupooMainMarker)) {
        CutAt(QStringLiteral("page"), input);
    } else {
        Sites::SkipScheme(input);
        CutAt(Hosts::kYupooCutMarker, input);
        input = Hosts::kYupooMainHost + QStringLiteral("/photos/") + input + QStringLiteral("/albums/");
    }
    run.List(run.Variant(), input);
}

} // namespace

void ListYupooAlbums(SiteContext& ctx, const QString& input) {
    ST_URLREQUEST req(QString(), QString(), kTimeoutMs);
    SetUpRequest(req);
    req.strStopAt = kListPageEnd;
    CURLSource source;

    // ".../albums/<id>/..." is one album; ".../albums/" is the user's list.
    QString probe = input;
    if (!GetBetween(probe, QStringLiteral("albums/"), QStringLiteral("/")).isEmpty())
        ListOneAlbum(ctx, source, req, input);
    else
        ListAlbumPages(ctx, source, req, input);
}

void ListYupooPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const QString albumName = album->strName;
    const bool locked = (album->nFlags & AccessFlags(AlbumAccess::Password)) != 0;

    // The user's base address: picture pages live beside the albums.
    QString userBase = key;
    CutAt(QStringLiteral("albums/"), userBase);
    ctx.Memo().Site<YupooMemo>().userBase = userBase;

    ST_URLREQUEST req(QString(), QString(), kTimeoutMs);
    SetUpRequest(req);
    CURLSource source;
    Sites::PagingGuard guard;

    for (int n = 1;; ++n) {
        const QString pageAddress = key + QStringLiteral("page%1/?style=detail").arg(n);
        QString page;
        if (!FetchText(source, req, pageAddress, kText, page) || page.isEmpty()) return;

        if (n == 1 && locked && page.indexOf(QStringLiteral("album_password\">访问密码")) > 0) {
            if (!ctx.AskYesNo(QStringLiteral("加密相册,是否输入密码"), QStringLiteral("提示"))) return;
            // The user types the album's password into the site's own page.
            ctx.OpenLogin(pageAddress);
            if (!FetchText(source, req, pageAddress, kText, page) || page.isEmpty()) return;
        }

        // Pages go on until one names no picture.
        QStringList entries;
        if (SplitToArray(entries, page, QStringLiteral("photos['")) == 0) return;

        struct Picture {
            QString id;
            QString title;
            QString listed;
        };
        QList<Picture> pictures;
        QStringList keys;
        for (qsizetype i = 1; i < entries.size(); ++i) {
            QString entry = entries.at(i);
            Picture p;
            p.id = LeftOf(entry, QStringLiteral("'"));
            p.title = GetBetween(entry, QStringLiteral("title:'"), QStringLiteral("'"), GB_CONSUME);
            if (p.title.isEmpty())
                p.title = GetBetween(entry, QStringLiteral("description:'"), QStringLiteral("'"), GB_CONSUME);
            if (p.title.isEmpty()) p.title = albumName;
            p.listed = GetBetween(entry, QStringLiteral("src=\""), QStringLiteral("\""), GB_CONSUME);
            pictures << p;
            keys << p.id + u'|' + p.listed;
        }
        // A server that answers every page number with the album's last page.
        if (guard.Repeats(keys)) return;

        for (const Picture& p : pictures) {
            QString address = p.listed;
            const QString originalPage =
                ctx.Memo().Site<YupooMemo>().userBase + p.id + QStringLiteral("/zoom/original/");
            QString original;
            if (FetchText(source, req, originalPage, kText, original)) {
                if (original.contains(QStringLiteral("无法查看该照片的原图"))) {
                    ctx.Tell(QStringLiteral("请先在登录菜单里登录你的又拍帐号,登录时勾上下次自动登录"));
                    return;
                }
                address =
                    GetBetween(original, QStringLiteral("<img src=\""), QStringLiteral("\""), GB_CONSUME);
            }
            if (address.isEmpty()) continue;
            if (!Sites::AddAndGoOn(ctx, Photo{address, p.title, QString()})) return;
        }
        // A page whose pictures were all passed over still ends on a stop request.
        if (ctx.StopRequested()) return;
    }
}

const SiteDescriptor& YupooSite() {
    static const SiteDescriptor site{
        .name = "yupoo",
        .displayName = QStringLiteral("又拍网"),
        .domains = {Hosts::kYupooDomain},
        .demoOwner = QStringLiteral("http://www.yupoo.com/photos/corvane_demo/albums/"),
        .login = {32792, QStringLiteral("又拍"), Hosts::kLoginYupoo},
        .variants =
            {
                {kAnyVariant, "yupoo", ListYupooAlbums, ListYupooPhotos},
            },
        .inputRule = YupooInput,
    };
    return site;
}
