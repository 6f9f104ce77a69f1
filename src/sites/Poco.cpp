// Poco albums (my.poco.cn): a user's album list and each album's photo list are
// paged HTML lists of "img_box" boxes. The album list marks password albums in the
// box's script call; the photo list gives previews whose size suffix is dropped to
// reach the full picture.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/SiteDescriptor.h"
#include "sites/Hosts.h"
#include "sites/SiteCommon.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace {

using Sites::AddAlbums;
using Sites::FetchText;
using Sites::kAcceptGzip;
using Sites::kTimeoutMs;
using Sites::PagingGuard;

// The member site writes GBK.
constexpr unsigned kPageText = TEXT_INFLATE;

const QString kBoxMarker = QStringLiteral("class=\"img_box\">");
// Every list page but the last links to the next one with this title.
const QString kNextPageMarker = QStringLiteral("title=\"下一页\">");
const QString kQuote = QStringLiteral("\"");

QString PhotoListAddress(const QString& userId, const QString& setHash) {
    return Hosts::kPocoMemberRoot + QStringLiteral("/album/album_show_photo_list.php?user_id=") + userId +
           QStringLiteral("&set_hash=") + setHash;
}

struct Picture {
    QString address;
    QString title;
};

} // namespace

void ListPocoAlbums(SiteContext& ctx, const QString& input) {
    ST_URLREQUEST req(QString(), QString(), kTimeoutMs);
    req.strHeaders = kAcceptGzip;
    CURLSource source;
    PagingGuard guard;

    for (int pageNumber = 1;; ++pageNumber) {
        const QString address = Hosts::kPocoMemberRoot +
                                QStringLiteral("/album/album_show_all.htx&user_id=") + input +
                                QStringLiteral("&p=") + QString::number(pageNumber);
        QString page;
        if (!FetchText(source, req, address, kPageText, page) || page.isEmpty()) return;
        const bool lastPage = !page.contains(kNextPageMarker);

        if (pageNumber == 1) {
            QString owner = GetBetween(page, QStringLiteral("userName:'"), QStringLiteral("'"), GB_CONSUME);
            CleanName(owner, 0xffff, true);
            ctx.Memo().userFolder = owner;
        }

        QStringList pieces;
        SplitToArray(pieces, page, kBoxMarker);
        // The whole page is read before anything is added, so that a page the server
        // only repeats adds no copies.
        QList<ST_PERLISTRECORD> records;
        QStringList keys;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            QString piece = pieces.at(i);
            ST_PERLISTRECORD record;
            record.nCount = -1;
            record.nFlags = 0;
            // The box's script call: a password album's kind names "pwd", then the set hash.
            const QString kind = GetBetween(piece, QStringLiteral("'"), QStringLiteral("'"), GB_CONSUME);
            if (kind.indexOf(QStringLiteral("pwd")) > 0) record.nFlags |= AccessFlags(AlbumAccess::Password);
            const QString setHash = GetBetween(piece, QStringLiteral(", '"), QStringLiteral("'"), GB_CONSUME);
            record.strKey = PhotoListAddress(input, setHash);
            record.strCover = GetBetween(piece, QStringLiteral("src=\""), kQuote, GB_CONSUME);
            record.strName = GetBetween(piece, QStringLiteral("title=\""), kQuote, GB_CONSUME);
            if (record.strName.isEmpty()) continue;
            keys << record.strKey;
            records << record;
        }
        if (guard.Repeats(keys)) return;

        if (!AddAlbums(ctx, records)) return;
        if (lastPage) return;
    }
}

void ListPocoPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;
    const QString albumName = album->strName;

    ST_URLREQUEST req(QString(), QString(), kTimeoutMs);
    req.strHeaders = kAcceptGzip;
    CURLSource source;
    PagingGuard guard;

    for (int pageNumber = 1;; ++pageNumber) {
        const QString address = key + QStringLiteral("&do=Plist&p=") + QString::number(pageNumber);
        QString page;
        if (!FetchText(source, req, address, kPageText, page) || page.isEmpty()) return;
        const bool lastPage = !page.contains(kNextPageMarker);

        QStringList pieces;
        if (SplitToArray(pieces, page, kBoxMarker) == 0) return;
        QList<Picture> pictures;
        QStringList addresses;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            QString piece = pieces.at(i);
            Picture picture;
            // The list shows previews; without the size suffix the address is the picture.
            picture.address = GetBetween(piece, QStringLiteral("src=\""), kQuote, GB_CONSUME);
            picture.address.replace(QStringLiteral("_165."), QStringLiteral("."));
            picture.title = GetBetween(piece, QStringLiteral("title=\""), kQuote, GB_CONSUME).trimmed();
            if (picture.title.isEmpty()) picture.title = albumName;
            addresses << picture.address;
            pictures << picture;
        }
        if (guard.Repeats(addresses)) return;

        for (const Picture& picture : pictures) {
            ctx.AddPhoto({picture.address, picture.title, QString()});
            if (ctx.StopRequested()) return;
        }
        if (lastPage) return;
    }
}

namespace {

// Albums and themes go by the user id; any other page is a page list.
void PocoInput(InputRun& run, QString input) {
    if (Sites::FoundFrom1(input, QStringLiteral("/album")) || Sites::FoundFrom1(input, QStringLiteral("/theme"))) {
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
