// 56 albums: the user's photo-list pages name every album in a "List" box (link,
// cover, name, count); each album's picture pages name every picture in an "img"
// box. Both are UTF-8 pages that page with a "下一页" link. The site refuses pictures
// asked for without the page they stand on, so every picture carries its page as
// the referrer.
//
// The hosts come from the input (the site rule builds the list address) and from
// the list pages (album links, picture addresses): nothing here names a host.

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

constexpr unsigned kPageText = TEXT_INFLATE | TEXT_UTF8;

const QString kQuote = QStringLiteral("\"");

// An album address becomes the user's photo list; any other list keeps its address.
void Input56(InputRun& run, QString input) {
    QString user = input;
    if (Sites::ContainsAddress(input, Hosts::k56AlbumPrefix)) {
        SkipPast(QStringLiteral("album/"), true, user);
        CutAt(QStringLiteral("&"), user);
        CutAt(QStringLiteral("/"), user);
        CutAt(QStringLiteral("?"), user);
        input = Hosts::k56MainHost + QStringLiteral("/h89/uv.photolist.php?user=") + user +
                QStringLiteral("&pct=10");
    } else {
        SkipPast(QStringLiteral("user="), true, user);
        CutAt(QStringLiteral("&"), user);
        // The adapter adds its own page parameter.
        input.replace(QStringLiteral("p="), QStringLiteral("zvx="));
    }
    run.Context().Memo().userFolder = user;
    run.List(run.Variant(), input);
}

} // namespace

void List56Albums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    Sites::AlbumPages pages(
        [&input](int page) { return input + QStringLiteral("&p=") + QString::number(page); }, kPageText,
        QStringLiteral("<div class=\"List\">"), QStringLiteral("title=\"下一页\""));
    pages.read = [](QString& box, ST_PERLISTRECORD& album) {
        // The box writes link, cover, name and count in this order; each search starts
        // behind the previous one.
        QString count;
        Sites::CutPiece(box, {{QStringLiteral("href=\""), kQuote, &album.strKey},
                              {QStringLiteral("src=\""), kQuote, &album.strCover},
                              {QStringLiteral("alt=\""), kQuote, &album.strName},
                              {QStringLiteral("\">共"), QStringLiteral("张"), &count}});
        album.nCount = Sites::LeadingNumber(count);
        return !album.strName.isEmpty();
    };
    Sites::ListAlbumPages(ctx, client.source, client.req, pages);
}

void List56Photos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString albumLink = album->strKey;
    const QString albumName = album->strName;

    Sites::Client client;
    Sites::PhotoPages pages(
        [&albumLink](int page) {
            return albumLink + QStringLiteral("&do=Plist&page=") + QString::number(page);
        },
        kPageText, QStringLiteral("class=\"img\""), QStringLiteral("\">下一页</a>"));
    QString referer;
    pages.readPage = [&referer, &pages](int pageNumber, QString&) {
        referer = QStringLiteral("Referer: ") + pages.address(pageNumber);
    };
    pages.read = [&albumName, &referer](QString& piece, Photo& photo) {
        photo.url = GetBetween(piece, QStringLiteral("src='"), QStringLiteral("'"), GB_CONSUME);
        // The label stands behind the picture; it may carry markup of its own.
        photo.description =
            StripTags(GetBetween(piece, QStringLiteral("<label>"), QStringLiteral("</label>"))).trimmed();
        if (photo.description.isEmpty()) photo.description = albumName;
        photo.headers = referer;
        return true;
    };
    Sites::ListPhotoPages(ctx, client.source, client.req, pages);
}

const SiteDescriptor& Site56() {
    static const SiteDescriptor site{
        .name = "56",
        .displayName = QStringLiteral("56相册"),
        .domains = {Hosts::k56Domain},
        .demoOwner = QStringLiteral("http://photo.56.com/album/corvane_demo"),
        .variants =
            {
                {kAnyVariant, "56", List56Albums, List56Photos},
            },
        .inputRule = Input56,
    };
    return site;
}
