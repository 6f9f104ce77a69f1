// Taobao and Tmall shops: every item for sale is one album, named after the item;
// its main pictures, its variant (colour, size) pictures and the pictures of its
// description are the photos, each named after the item and its price. A shop is
// read through its item-list pages in the grid view; a single item page gives one
// album. The pages are GBK and are cut apart with markers in the order the shop
// writes them.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/Hosts.h"
#include "sites/SiteCommon.h"
#include "sites/SiteDescriptor.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace {

using namespace Sites;

// Every page of the shops is read in the system code page.
constexpr unsigned kPageText = TEXT_INFLATE;

// The last-page markers only count behind the page's first characters.
constexpr qsizetype kLastPageMarkerMinPosition = 10;
// Shorter description "addresses" are leftovers of scripts, not pictures.
constexpr qsizetype kDescriptionAddressMinLength = 7;

// The shop owner's nickname, written into the page's scripts, becomes the user folder.
void ReadOwnerNickname(SiteContext& ctx, const QString& page) {
    QString text = page;
    QString nickname = GetBetween(text, QStringLiteral("nickName:"), QStringLiteral(","));
    if (nickname.isEmpty()) nickname = GetBetween(text, QStringLiteral("NickName\""), QStringLiteral(","));
    nickname.remove(u'\'');
    nickname = UrlDecodeUtf8(nickname.trimmed());
    CleanName(nickname, 0xffff, true);
    ctx.Memo().userFolder = nickname;
}

// Preview pictures carry their size after the last "_"; without it the address is
// the full picture. An address without any "_" is no preview and is handed over empty.
QString WithoutSizeSuffix(const QString& address) {
    const qsizetype at = address.lastIndexOf(u'_');
    return at < 0 ? QString() : address.left(at);
}

void ListSingleItem(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, const QString& address) {
    QString page;
    if (!FetchText(source, req, address, kPageText, page)) return;

    ST_PERLISTRECORD record;
    record.strKey = address;
    record.nCount = -1;
    record.nFlags = 0;
    // The title ends in " - <shop> - 淘宝网"; a "-" that starts the title is the item's own.
    record.strName = GetBetween(page, QStringLiteral("<title>"), QStringLiteral("</title>"), GB_CONSUME);
    const qsizetype dash = record.strName.lastIndexOf(u'-');
    if (dash > 0) record.strName.truncate(dash);
    ReadOwnerNickname(ctx, page);
    ctx.AddAlbum(record);
}

// The shop's list address with the grid view and page n. Shop addresses come with a
// query ("?search=y"); an item-list address pasted without one starts it here, so
// that the parameters do not become part of the path.
QString ShopPageAddress(const QString& address, int n) {
    const QChar joiner = address.contains(u'?') ? u'&' : u'?';
    return address + joiner + QStringLiteral("viewType=grid&pageNum=") + QString::number(n);
}

void ListShop(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, const QString& address) {
    const QString sortMarker = QStringLiteral("排序：");
    const QString submitMarker = QStringLiteral("type=\"submit\"");
    // Older shop templates box their items in <dl>, newer ones in <div>; once a page
    // shows the newer boxes, the rest of the shop does too.
    QString boxMarker = QStringLiteral("<dl class=\"item");
    Sites::PagingGuard guard;

    for (int n = 1;; ++n) {
        QString page;
        if (!FetchText(source, req, ShopPageAddress(address, n), kPageText, page) || page.isEmpty()) return;

        if (n == 1) {
            ReadOwnerNickname(ctx, page);
            QString breadcrumb = page;
            ctx.Memo().subFolder =
                StripTags(GetBetween(breadcrumb, QStringLiteral("<ol>"), QStringLiteral("</ol>")));
        }

        const bool lastPage = page.indexOf(QStringLiteral("没有下一页")) > kLastPageMarkerMinPosition ||
                              page.indexOf(QStringLiteral("disable\">下一页")) > kLastPageMarkerMinPosition;

        // The item list stands between the sort bar and the page's search form.
        SkipPast(sortMarker, false, page);
        if (page.indexOf(submitMarker) <= 0) return;
        CutAt(submitMarker, page);

        QStringList pieces;
        if (SplitToArray(pieces, page, boxMarker) == 0) {
            boxMarker = QStringLiteral("<div class=\"item\">");
            if (SplitToArray(pieces, page, boxMarker) == 0) return;
        }

        const QList<ST_PERLISTRECORD> records =
            Sites::ReadAlbums(pieces, [&](QString& piece, ST_PERLISTRECORD& record) {
                record.strKey =
                    GetBetween(piece, QStringLiteral("href=\""), QStringLiteral("\""), GB_CONSUME);
                if (record.strKey.isEmpty()) return false;
                record.strCover =
                    GetBetween(piece, QStringLiteral("lazyload=\""), QStringLiteral("\""), GB_CONSUME);
                if (record.strCover.isEmpty())
                    record.strCover =
                        GetBetween(piece, QStringLiteral("src=\""), QStringLiteral("\""), GB_CONSUME);
                SkipPast(QStringLiteral("<a"), true, piece);
                record.strName = GetBetween(piece, QStringLiteral(">"), QStringLiteral("</a>"), GB_CONSUME);
                if (record.strName.isEmpty()) return false;
                const QString soldMarker = QStringLiteral("sale-num\">");
                const QString sold =
                    piece.indexOf(soldMarker) > 0
                        ? GetBetween(piece, soldMarker, QStringLiteral("</"), GB_CONSUME)
                        : GetBetween(piece, QStringLiteral("<em>"), QStringLiteral("</em>"), GB_CONSUME);
                record.nNumber = LeadingNumber(sold);
                record.nCount = -1;
                record.nFlags = 0;
                return true;
            });
        // A shop answers a page number past its end with its last page again.
        if (!Sites::AddPageOfAlbums(ctx, guard, records)) return;
        if (lastPage) return;
    }
}

// A search or item page keeps its parameters under other keys; a shop becomes its item list.
void TaobaoInput(InputRun& run, QString input) {
    if (Sites::FoundFrom1(input, QStringLiteral("search")) ||
        Sites::FoundFrom1(input, QStringLiteral("item."))) {
        // The adapter appends its own view and page parameters.
        input.replace(QStringLiteral("pageNum="), QStringLiteral("Zvx1="));
        input.replace(QStringLiteral("viewType="), QStringLiteral("Zvx2="));
    } else {
        // The shop's item list: cut behind the service's domain, not at the first "com",
        // which may stand inside the shop's name ("comfy.taobao.com").
        qsizetype domainEnd = -1;
        for (const QString* domain : {&Hosts::kTaobaoShopDomain, &Hosts::kTmallShopDomain}) {
            const qsizetype at = input.indexOf(*domain);
            if (at >= 0 && (domainEnd < 0 || at + domain->size() < domainEnd))
                domainEnd = at + domain->size();
        }
        if (domainEnd >= 0) {
            input.truncate(domainEnd);
            input += QStringLiteral("/?search=y");
        } else {
            CutAt(QStringLiteral("com"), input);
            input += QStringLiteral("com/?search=y");
        }
    }
    run.List(run.Variant(), input);
}

} // namespace

void ListTaobaoAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;

    if (input.indexOf(Hosts::kTaobaoItemHostMarker) > 0)
        ListSingleItem(ctx, client.source, client.req, input);
    else
        ListShop(ctx, client.source, client.req, input);
}

void ListTaobaoPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString itemName = album->strName;
    const QString itemAddress = album->strKey;

    Sites::Client client;

    QString whole;
    if (!client.Get(itemAddress, kPageText, whole) || whole.isEmpty()) return;
    QString page = whole;
    client.req.strUrl.clear();

    // The description lives on its own host; the page names it early, and the
    // searches below start behind that name.
    QString descriptionAddress;
    if (page.indexOf(Hosts::kTaobaoDescPrefix) > 0)
        descriptionAddress = Hosts::kTaobaoDescPrefix +
                             GetBetween(page, Hosts::kTaobaoDescPrefix, QStringLiteral("\""), GB_CONSUME);

    QString rest = page;
    QString price = GetBetween(rest, QStringLiteral("defaultItemPrice':'"), QStringLiteral("'"));
    if (price.isEmpty()) price = GetBetween(rest, QStringLiteral("\"tb-rmb-num\">"), QStringLiteral("<"));
    ctx.Memo().Site<TaobaoMemo>().price = price;
    const QString mainDescription = itemName + QStringLiteral("_价格") + price + QStringLiteral("元");

    // Main pictures: the thumbnail strip.
    SkipPast(QStringLiteral("id=\"J_UlThumb\""), true, page);
    if (CutAt(QStringLiteral("</ul>"), page) < 0) page.clear();
    QString pictureMarker = QStringLiteral("src=\"");
    if (!page.contains(pictureMarker)) pictureMarker = QStringLiteral("image:url(");
    QStringList pieces;
    SplitToArray(pieces, page, pictureMarker);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        const QString lazyMarker = QStringLiteral("lazyload=\"");
        const QString preview = piece.indexOf(lazyMarker) > 0
                                    ? GetBetween(piece, lazyMarker, QStringLiteral("\""), GB_CONSUME)
                                    : LeftOf(piece, QStringLiteral("\""));
        if (!Sites::AddAndGoOn(ctx, Photo{WithoutSizeSuffix(preview), mainDescription, QString()})) return;
    }

    // Variant pictures: the swatches of the item's properties, each with its name.
    page = whole;
    SkipPast(QStringLiteral("<ul data-property=\""), true, page);
    CutAt(QStringLiteral("class=\"tb-amount\""), page);
    SplitToArray(pieces, page, QStringLiteral("background:url("));
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        const QString preview = LeftOf(piece, QStringLiteral(")"));
        const QString variant =
            GetBetween(piece, QStringLiteral("<span>"), QStringLiteral("</span>"), GB_CONSUME);
        const QString description =
            itemName + QStringLiteral("_") + variant + QStringLiteral("_价格") + price + QStringLiteral("元");
        if (!Sites::AddAndGoOn(ctx, Photo{WithoutSizeSuffix(preview), description, QString()})) return;
    }

    if ((ctx.Options().siteFlags & kTaobaoMainOnlyFlag) != 0) return;

    // Description pictures. An item without a description address has none; asking
    // the client for an empty address would only put its address error on screen.
    if (descriptionAddress.isEmpty()) return;
    QString description;
    if (!client.Get(descriptionAddress, kPageText, description) || description.isEmpty()) return;
    for (const QString& marker : {QStringLiteral("src=\""), QStringLiteral("background=\"")}) {
        SplitToArray(pieces, description, marker);
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString address = LeftOf(pieces.at(i), QStringLiteral("\""));
            if (address.size() < kDescriptionAddressMinLength || address.indexOf(Hosts::kTaobaoHelpHost) > 0)
                continue;
            if (!Sites::AddAndGoOn(ctx, Photo{address, mainDescription, QString()})) return;
        }
    }
}

const SiteDescriptor& TaobaoSite() {
    static const SiteDescriptor site{
        .name = "taobao",
        .displayName = QStringLiteral("淘宝/天猫"),
        .domains = {Hosts::kTaobaoDomain, Hosts::kTmallDomain},
        .demoOwner = QStringLiteral("http://corvane.taobao.com/"),
        .variants =
            {
                {kAnyVariant, "taobao", ListTaobaoAlbums, ListTaobaoPhotos},
            },
        .inputRule = TaobaoInput,
    };
    return site;
}
