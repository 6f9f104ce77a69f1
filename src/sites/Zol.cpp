// ZOL albums: the user's album pages ("album_<n>.html") show one "pic_" box per
// album, and each album's pages ("<key><n>.html") one "pic_" box per picture. The
// boxes show previews; the full-size picture's address is the preview's without its
// size part. Both lists page with a "下一页" link. The pages are GBK.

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

constexpr unsigned kText = TEXT_INFLATE;

const QString kQuote = QStringLiteral("\"");
const QString kBoxStart = QStringLiteral("id=\"pic_");
const QString kNextPage = QStringLiteral("class=\"nor\">下一页");

// The previews live either under a size folder ("…cn/t_s<size>/…") or carry the
// size in their file name ("name_<size>.jpg"); the full-size picture has neither.
QString ZolFullSizeAddress(const QString& preview) {
    QString address = preview;
    const QString sizeFolder = QStringLiteral("cn/t_s");
    if (address.indexOf(sizeFolder) > 0) {
        QString search = address;
        const QString sizeLabel = GetBetween(search, sizeFolder, QStringLiteral("/"));
        address.remove(QStringLiteral("/t_s") + sizeLabel);
        return address;
    }
    // A preview without a size part already is the picture.
    if (!address.contains(u'_')) return address;
    QString head = address;
    CutAt(QStringLiteral("_"), head);
    QString tail = address;
    SkipPast(QStringLiteral("_"), true, tail);
    SkipPast(QStringLiteral("."), false, tail);
    return head + tail;
}

// An address gives the user name, its first path segment.
void ZolInput(InputRun& run, QString input) {
    if (Sites::HasScheme(input)) {
        SkipPast(QStringLiteral("cn/"), true, input);
        CutAt(QStringLiteral("/"), input);
    }
    run.List(run.Variant(), input);
}

} // namespace

void ListZolAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    Sites::AlbumPages pages(
        [&input](int page) {
            return Hosts::kZolPhotoRoot + QStringLiteral("/") + input + QStringLiteral("/album_") +
                   QString::number(page) + QStringLiteral(".html");
        },
        kText, kBoxStart, kNextPage);
    pages.readPage = [&ctx](int pageNumber, QString& page) {
        if (pageNumber != 1) return;
        // "<name>的全部相册" names the owner; it becomes the folder of the download.
        QString owner = GetBetween(page, QStringLiteral("<title>"), QStringLiteral("的全部相册"), GB_CONSUME);
        CleanName(owner, 0xffff, true);
        ctx.Memo().userFolder = owner;
    };
    pages.read = [](QString& box, ST_PERLISTRECORD& album) {
        // Link, preview, title and count stand in this order in a box.
        QString count;
        Sites::CutPiece(box, {{QStringLiteral("href=\""), QStringLiteral("1.html"), &album.strKey},
                              {QStringLiteral("src=\""), kQuote, &album.strCover},
                              {QStringLiteral("title=\""), kQuote, &album.strName},
                              {QStringLiteral("K_11\">"), QStringLiteral("张"), &count}});
        album.nCount = Sites::LeadingNumber(count);
        return true;
    };
    Sites::ListAlbumPages(ctx, client.source, client.req, pages);
}

void ListZolPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString albumKey = album->strKey;

    Sites::Client client;
    Sites::PhotoPages pages(
        [&albumKey](int page) {
            return Hosts::kZolPhotoRoot + albumKey + QString::number(page) + QStringLiteral(".html");
        },
        kText, kBoxStart, kNextPage);
    pages.read = [](QString& piece, Photo& photo) {
        // The preview's address is read without consuming: the title is searched from the
        // piece's start.
        photo.url = ZolFullSizeAddress(GetBetween(piece, QStringLiteral("src=\""), kQuote));
        photo.description = GetBetween(piece, QStringLiteral("title=\""), kQuote, GB_CONSUME);
        return true;
    };
    Sites::ListPhotoPages(ctx, client.source, client.req, pages);
}

const SiteDescriptor& ZolSite() {
    static const SiteDescriptor site{
        .name = "zol",
        .displayName = QStringLiteral("ZOL"),
        .domains = {Hosts::kZolDomain},
        .demoOwner = QStringLiteral("http://photo.zol.com.cn/corvane_demo/"),
        .variants =
            {
                {kAnyVariant, "zol", ListZolAlbums, ListZolPhotos},
            },
        .inputRule = ZolInput,
    };
    return site;
}
