// Baidu albums (xiangce.baidu.com): the user's album page shows every album as a
// "content-album" box with its sign, cover, count and name; the pictures of an album
// come from the album host's JSON list interface, a hundred at a time.
// Both are read as text: values are cut out in the order the site writes them.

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

// The album page and the list interface are both UTF-8.
constexpr unsigned kText = TEXT_INFLATE | TEXT_UTF8;

// Everything below the feedback block is the site's footer: it holds no album, and
// reading stops there.
const QByteArray kAlbumPageEnd = QByteArrayLiteral("id=\"feedback\"");

// The list interface answers pictures from an offset on; the token keeps caches out.
QString PictureListAddress(const QString& sign, int offset) {
    return Hosts::kBaiduAlbumRoot + QStringLiteral("/picture/album/list/") + sign +
           QStringLiteral("?format=json&size=100&pn=%1&width=80&t=").arg(offset) + MakeRandomToken() +
           QStringLiteral("&resolution=1280");
}

// The list names a small rendition somewhere under ".../album/..."; the full picture
// of the same file lives under "album/pic/item" on the same host.
QString FullPictureAddress(const QString& listed) {
    QString front = listed;
    CutAt(QStringLiteral("album"), front);
    const qsizetype lastSlash = listed.lastIndexOf(u'/');
    const QString file = lastSlash >= 0 ? listed.mid(lastSlash) : listed;
    return front + QStringLiteral("album/pic/item") + file;
}

} // namespace

void ListBaiduAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    client.req.strStopAt = kAlbumPageEnd;

    QString page;
    if (!client.Get(input, kText, page) || page.isEmpty()) return;

    ctx.Memo().userFolder = GetBetween(page, QStringLiteral("user_name'>"), QStringLiteral("</"), GB_CONSUME);

    QStringList boxes;
    if (SplitToArray(boxes, page, QStringLiteral("class='content-album'")) == 0) return;

    ST_PERLISTRECORD record;
    for (qsizetype i = 1; i < boxes.size(); ++i) {
        QString box = boxes.at(i);
        record.nFlags = 0;
        // The sign is the album's key for the list interface: a box without one is
        // no album of this user (an advert, a placeholder).
        record.strKey = GetBetween(box, QStringLiteral("sign='"), QStringLiteral("'"), GB_CONSUME);
        if (record.strKey.isEmpty()) continue;
        record.strCover = GetBetween(box, QStringLiteral("src=\""), QStringLiteral("\""), GB_CONSUME);
        record.nCount =
            LeadingNumber(GetBetween(box, QStringLiteral("<span>"), QStringLiteral("<"), GB_CONSUME));
        SkipPast(QStringLiteral("content-album-name yahei"), true, box);
        record.strName = GetBetween(box, QStringLiteral("'>"), QStringLiteral("</"), GB_CONSUME);

        if (!Sites::AddAndGoOn(ctx, record)) return;
    }
}

void ListBaiduPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString sign = album->strKey;
    const QString albumName = album->strName;

    Sites::Client client;
    Sites::PagingGuard guard;

    int offset = 0;
    for (;;) {
        QString text;
        if (!client.Get(PictureListAddress(sign, offset), kText, text) || text.isEmpty()) return;

        // The list ends with a page that names no picture.
        QStringList entries;
        if (SplitToArray(entries, text, QStringLiteral("picture_name")) == 0) return;
        offset += int(entries.size() - 1);

        struct Picture {
            QString name;
            QString address;
        };
        QList<Picture> pictures;
        QStringList addressesOnPage;
        for (qsizetype i = 1; i < entries.size(); ++i) {
            QString entry = entries.at(i);
            Picture p;
            p.name =
                UnescapeUnicode(GetBetween(entry, QStringLiteral("\":\""), QStringLiteral("\""), GB_CONSUME));
            QString listed =
                GetBetween(entry, QStringLiteral("img_src\":\""), QStringLiteral("\""), GB_CONSUME);
            listed.replace(QStringLiteral("\\/"), QStringLiteral("/"));
            // Every entry goes to the job, also one without an address: its download
            // then fails where the user sees it, and the serial numbers of the others
            // stay those of their places in the album.
            p.address = FullPictureAddress(listed);
            pictures << p;
            addressesOnPage << p.address;
        }
        // A server that ignores the offset would hand out its last page for ever.
        if (guard.Repeats(addressesOnPage)) return;

        for (const Picture& p : pictures) {
            if (!Sites::AddAndGoOn(ctx, Photo{p.address, p.name.isEmpty() ? albumName : p.name, QString()}))
                return;
        }
    }
}

const SiteDescriptor& BaiduSite() {
    static const SiteDescriptor site{
        .name = "baidu",
        .displayName = QStringLiteral("百度相册"),
        .domains = {Hosts::kBaiduDomain},
        .demoOwner = QStringLiteral("http://xiangce.baidu.com/corvane_demo"),
        .login = {32789, QStringLiteral("百度"), Hosts::kLoginBaidu},
        .variants =
            {
                {kAnyVariant, "baidu", ListBaiduAlbums, ListBaiduPhotos},
            },
    };
    return site;
}
