// Poco albums (my.poco.cn): a user's album list and each album's photo list are
// paged HTML lists of "img_box" boxes. The album list marks password albums in the
// box's script call; the photo list gives previews whose size suffix is dropped to
// reach the full picture.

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

// The member site writes GBK.
constexpr unsigned kPageText = TEXT_INFLATE;

const QString kBoxMarker = QStringLiteral("class=\"img_box\">");
const QString kQuote = QStringLiteral("\"");

QString PhotoListAddress(const QString& userId, const QString& setHash) {
    return Hosts::kPocoMemberRoot + QStringLiteral("/album/album_show_photo_list.php?user_id=") + userId +
           QStringLiteral("&set_hash=") + setHash;
}

// Albums and themes go by the user id; any other page is a page list.
void PocoInput(InputRun& run, QString input) {
    if (Sites::FoundFrom1(input, QStringLiteral("/album")) ||
        Sites::FoundFrom1(input, QStringLiteral("/theme"))) {
        SkipPast(QStringLiteral("user_id-"), true, input);
        SkipPast(QStringLiteral("user_id="), true, input);
        CutAt(QStringLiteral("&"), input);
        CutAt(QStringLiteral("."), input);
        run.ListAs(0, input);
    } else {
        // The page lister adds its own page parameter.
        input.replace(QStringLiteral("p="), QStringLiteral("zvx="));
        run.ListAs(1, input);
    }
}

} // namespace

QString Poco::Owner(QString& page) {
    QString owner = GetBetween(page, QStringLiteral("userName:'"), QStringLiteral("'"), GB_CONSUME);
    CleanName(owner, 0xffff, true);
    return owner;
}

void ListPocoAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    Sites::AlbumPages pages(
        [&input](int page) {
            return Hosts::kPocoMemberRoot + QStringLiteral("/album/album_show_all.htx&user_id=") + input +
                   QStringLiteral("&p=") + QString::number(page);
        },
        kPageText, kBoxMarker, Poco::kNextPageMarker);
    pages.readPage = [&ctx](int pageNumber, QString& page) {
        if (pageNumber == 1) ctx.Memo().userFolder = Poco::Owner(page);
    };
    pages.read = [&input](QString& box, ST_PERLISTRECORD& album) {
        // The box's script call: a password album's kind names "pwd", then the set hash.
        QString kind, setHash;
        Sites::CutPiece(box, {{QStringLiteral("'"), QStringLiteral("'"), &kind},
                              {QStringLiteral(", '"), QStringLiteral("'"), &setHash},
                              {QStringLiteral("src=\""), kQuote, &album.strCover},
                              {QStringLiteral("title=\""), kQuote, &album.strName}});
        if (kind.indexOf(QStringLiteral("pwd")) > 0) album.nFlags |= AccessFlags(AlbumAccess::Password);
        album.strKey = PhotoListAddress(input, setHash);
        return !album.strName.isEmpty();
    };
    Sites::ListAlbumPages(ctx, client.source, client.req, pages);
}

void ListPocoPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const QString albumName = album->strName;

    Sites::Client client;
    Sites::PhotoPages pages(
        [&key](int page) { return key + QStringLiteral("&do=Plist&p=") + QString::number(page); }, kPageText,
        kBoxMarker, Poco::kNextPageMarker);
    pages.read = [&albumName](QString& piece, Photo& photo) {
        // The list shows previews; without the size suffix the address is the picture.
        Sites::CutPiece(piece, {{QStringLiteral("src=\""), kQuote, &photo.url},
                                {QStringLiteral("title=\""), kQuote, &photo.description}});
        photo.url.replace(QStringLiteral("_165."), QStringLiteral("."));
        photo.description = photo.description.trimmed();
        if (photo.description.isEmpty()) photo.description = albumName;
        return true;
    };
    Sites::ListPhotoPages(ctx, client.source, client.req, pages);
}

// Poco: albums and themes (sub-kind 0), other page lists (1).
const SiteDescriptor& PocoSite() {
    static const SiteDescriptor site{
        .name = "poco",
        .displayName = QStringLiteral("POCO"),
        .domains = {Hosts::kPocoDomain},
        .demoOwner = QStringLiteral("http://my.poco.cn/album/album_list.php?user_id=66880001"),
        .variants =
            {
                {0, "poco", ListPocoAlbums, ListPocoPhotos},
                {1, "pocopage", ListPocoPageAlbums, ListPocoPagePhotos},
            },
        .inputRule = PocoInput,
    };
    return site;
}
