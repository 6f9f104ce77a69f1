// Moko (moko.cc): a user's page links to the user's album categories, each category
// is a run of numbered list pages of album boxes, and an album is one page of picture
// boxes. A pasted category page is walked on its own. The list pages are UTF-8, the
// album pages are read in the system code page.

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

constexpr unsigned kListText = TEXT_INFLATE | TEXT_UTF8;
constexpr unsigned kAlbumText = TEXT_INFLATE;

// The user's page ends its category links before this box; the rest of it is not needed.
const QByteArray kUserPageEnd = QByteArrayLiteral("<div class=\"sBox");

// The user's name from a page title "<name>'s ...".
QString NameFromTitle(QString& page) {
    return GetBetween(page, QStringLiteral("<title>"), QStringLiteral("'s"), GB_CONSUME);
}

// The address without its last path segment (the page file of a category).
QString WithoutLastSegment(const QString& address) {
    const qsizetype slash = address.lastIndexOf(u'/');
    return slash < 0 ? address : address.left(slash);
}

// Reads the category base addresses from a user's page; false when the page cannot be read.
bool ReadCategories(SiteContext& ctx, CURLSource& source, ST_URLREQUEST& req, const QString& address,
                    QStringList& categories) {
    req.strStopAt = kUserPageEnd;
    QString page;
    const bool read = FetchText(source, req, address, kListText, page);
    req.strStopAt.clear();
    if (!read || page.isEmpty()) return false;

    // A title without a name gives the user folder a time stamp, as any nameless folder.
    QString name = NameFromTitle(page);
    CleanName(name, 0xffff, true);
    ctx.Memo().userFolder = name;

    SkipPast(QStringLiteral("class=\"mwC\""), true, page);
    CutAt(QString::fromLatin1(kUserPageEnd), page);
    QStringList pieces;
    SplitToArray(pieces, page, QStringLiteral("href=\""));
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString link = Hosts::kMokoMainHost + pieces.at(i);
        CutAt(QStringLiteral("\""), link);
        categories << WithoutLastSegment(link);
    }
    return true;
}

// The albums of a list page: both box kinds write the same values in different orders.
struct AlbumBoxes {
    bool kindA = false;

    QString MarkerOf(const QString& page) {
        kindA = page.indexOf(QStringLiteral("class=\"show")) > 0;
        return kindA ? QStringLiteral("class=\"show") : QStringLiteral("class=\"twShow");
    }

    bool Read(QString& piece, ST_PERLISTRECORD& album) const {
        const QString quote = QStringLiteral("\"");
        QString count;
        if (kindA)
            Sites::CutPiece(piece, {{QStringLiteral("mC\">"), QStringLiteral("</"), &count},
                                    {QStringLiteral("title=\""), quote, &album.strName},
                                    {QStringLiteral("href=\""), quote, &album.strKey}});
        else
            Sites::CutPiece(piece, {{QStringLiteral("/>("), QStringLiteral(")"), &count},
                                    {QStringLiteral("href=\""), quote, &album.strKey},
                                    {QStringLiteral("title=\""), quote, &album.strName}});
        album.nCount = Sites::LeadingNumber(count);
        album.strCover = GetBetween(piece, QStringLiteral("src2=\""), quote, GB_CONSUME);
        return true;
    }
};

// A user's page becomes the user's post list; a post list stays as it is.
void MokoInput(InputRun& run, QString input) {
    if (!input.contains(QStringLiteral("/post"))) {
        SkipPast(Hosts::kMokoDomainMarker, true, input);
        CutAt(QStringLiteral("/"), input);
        input = Hosts::kMokoMainHost + QStringLiteral("/post/") + input + QStringLiteral("/list.html");
    }
    run.List(run.Variant(), input);
}

} // namespace

void ListMokoAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;
    CURLSource& source = client.source;
    ST_URLREQUEST& req = client.req;

    QStringList categories;
    if (input.contains(QStringLiteral("/category/")) || input.contains(QStringLiteral("/new/")))
        categories << WithoutLastSegment(input);
    else if (!ReadCategories(ctx, source, req, input, categories))
        return;

    // The page text has its entities decoded, so the next-page link's "&gt;" reads ">".
    const QString nextPageLink = QStringLiteral("class=\"b bC\">></a>");
    for (qsizetype c = 0; c < categories.size(); ++c) {
        // A category answers a page number past its end with its last page again; its list
        // ends there, and the next category's begins.
        AlbumBoxes boxes;
        Sites::AlbumPages pages(
            [&categories, c](int n) {
                return categories.at(c) + QStringLiteral("/") + QString::number(n) + QStringLiteral(".html");
            },
            kListText, QString(), nextPageLink);
        pages.pieceMarkerOf = [&boxes](const QString& page) { return boxes.MarkerOf(page); };
        pages.readPage = [&ctx, c](int n, QString& page) {
            // Only a pasted category page, which skips the user's page, gets here without a name.
            if (c == 0 && n == 1 && ctx.Memo().userFolder.isEmpty()) {
                QString name = NameFromTitle(page);
                CleanName(name, 0xffff, true);
                ctx.Memo().userFolder = name;
            }
        };
        pages.read = [&boxes](QString& piece, ST_PERLISTRECORD& album) { return boxes.Read(piece, album); };
        if (!Sites::ListAlbumPages(ctx, source, req, pages)) return;
    }
}

void ListMokoPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString albumName = album->strName;
    const QString albumPath = album->strKey;

    Sites::Client client;
    QString page;
    if (!client.Get(Hosts::kMokoMainHost + albumPath, kAlbumText, page) || page.isEmpty()) return;

    // Albums are one page: every picture box holds its full picture in src2.
    QStringList pieces;
    SplitToArray(pieces, page, QStringLiteral("class=\"picBox\">"));
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        const QString picture =
            GetBetween(piece, QStringLiteral("src2=\""), QStringLiteral("\""), GB_CONSUME);
        if (!Sites::AddAndGoOn(ctx, Photo{picture, albumName, QString()})) return;
    }
}

const SiteDescriptor& MokoSite() {
    static const SiteDescriptor site{
        .name = "moko",
        .displayName = QStringLiteral("美空"),
        .domains = {Hosts::kMokoDomain},
        .demoOwner = QStringLiteral("http://www.moko.cc/corvane/"),
        .login = {32793, QStringLiteral("美空"), Hosts::kLoginMoko},
        .variants =
            {
                {kAnyVariant, "moko", ListMokoAlbums, ListMokoPhotos},
            },
        .inputRule = MokoInput,
    };
    return site;
}
