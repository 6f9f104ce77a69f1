// 51 albums: the home site answers a data query with a JSON-like text, one object
// per album (and, per album and page, one object per picture). Values are cut out of
// the text in the order the site writes them; names and titles come \u-escaped.
// Password albums send the user to the album's page in the login window, where the
// password is entered; the site then answers the same query with the pictures.
// Titles the list shortens with ".." are read in full from the picture's own page
// when the file names are made from the descriptions.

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

// The home site answers in GBK, its data queries included.
constexpr unsigned kText = TEXT_INFLATE;

const QString kQuote = QStringLiteral("\"");
const QString kObjectStart = QStringLiteral("\"id\":\"");

// The hide value of an album that asks for a password.
const QString kHidePassword = QStringLiteral("2");
constexpr int kFlagPassword = AccessFlags(AlbumAccess::Password);

struct Picture {
    QString title;
    QString address;
    QString rest; // what follows the address in the object: the picture page's link
};

// An address gives the user name, its first path segment.
void FiftyoneInput(InputRun& run, QString input) {
    if (Sites::HasScheme(input)) {
        SkipPast(QStringLiteral("com/"), true, input);
        CutAt(QStringLiteral("/"), input);
    }
    run.Context().Memo().userFolder = input;
    run.List(run.Variant(), input);
}

} // namespace

void ListFiftyoneAlbums(SiteContext& ctx, const QString& input) {
    ctx.Memo().Site<FiftyoneMemo>().user = input;

    Sites::Client client;

    // The whole album list comes in one answer.
    const QString address = Hosts::k51HomeRoot + QStringLiteral("/?u=") + input +
                            QStringLiteral("&c=photo&a=getdata&gid=0&total=0");
    QString text;
    if (!client.Get(address, kText, text) || text.isEmpty()) return;
    CutAt(QStringLiteral("}]"), text);

    QStringList pieces;
    SplitToArray(pieces, text, kObjectStart);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        ST_PERLISTRECORD record;
        record.strKey = LeftOf(piece, kQuote);
        record.strName = UnescapeUnicode(GetBetween(piece, QStringLiteral("name\":\""), kQuote, GB_CONSUME));
        if (record.strName.isEmpty()) continue;
        if (GetBetween(piece, QStringLiteral("hide\":\""), kQuote, GB_CONSUME) == kHidePassword)
            record.nFlags |= kFlagPassword;
        record.nCount = LeadingNumber(GetBetween(piece, QStringLiteral("count\":\""), kQuote, GB_CONSUME));
        if (!Sites::AddAndGoOn(ctx, record)) return;
    }
}

void ListFiftyonePhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString albumId = album->strKey;
    const QString albumName = album->strName;
    const bool password = (album->nFlags & kFlagPassword) != 0;
    const QString user = ctx.Memo().Site<FiftyoneMemo>().user;
    // Only names made from descriptions need a title in full.
    const bool namesFromTitles = ctx.Options().namesFromDescriptions;

    Sites::Client client;

    PagingGuard guard;
    // The site gives no page count and no next-page mark: the pages end where the
    // answer holds no more pictures.
    for (int page = 1;; ++page) {
        const QString address = Hosts::k51HomeRoot + QStringLiteral("/?u=") + user +
                                QStringLiteral("&c=photo&a=getdata&gid=") + albumId +
                                QStringLiteral("&page=") + QString::number(page);
        QString text;
        if (!client.Get(address, kText, text) || text.isEmpty()) return;

        if (page == 1 && password && text.indexOf(QStringLiteral("putpass\":\"1")) > 0) {
            if (!ctx.AskYesNo(QStringLiteral("加密相册,是否输入密码"), QStringLiteral("提示"))) return;
            // The password goes into the album's own page; the site remembers it for
            // the query asked again.
            const QString albumPage =
                Hosts::k51HomeRoot + QStringLiteral("/") + user + QStringLiteral("/photo/group/") + albumId;
            ctx.OpenLogin(albumPage);
            if (!client.Get(address, kText, text) || text.isEmpty()) return;
        }

        if (SkipPast(QStringLiteral("\"rows\":"), true, text) < 0) return;
        QStringList pieces;
        if (SplitToArray(pieces, text, kObjectStart) == 0) return;

        QList<Picture> pictures;
        QStringList addresses;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            Picture picture;
            picture.rest = pieces.at(i);
            picture.title =
                UnescapeUnicode(GetBetween(picture.rest, QStringLiteral("\"title\":\""), kQuote, GB_CONSUME));
            picture.address =
                Unslash(GetBetween(picture.rest, QStringLiteral("big\":\""), kQuote, GB_CONSUME));
            pictures.append(picture);
            addresses.append(picture.address);
        }
        // A site that answers every page past the end with its last one would
        // otherwise fill the album with copies without end.
        if (guard.Repeats(addresses)) return;

        for (Picture& picture : pictures) {
            if (namesFromTitles && picture.title.endsWith(QStringLiteral(".."))) {
                const QString picturePage =
                    Hosts::k51HomeRoot +
                    Unslash(GetBetween(picture.rest, QStringLiteral("url\":\""), kQuote, GB_CONSUME));
                QString pageText;
                if (client.Get(picturePage, kText, pageText)) {
                    const QString full =
                        GetBetween(pageText, QStringLiteral("\"photo_view_title\">"), QStringLiteral("</"));
                    if (!full.isEmpty()) picture.title = full;
                }
            }
            if (picture.title.isEmpty()) picture.title = albumName;
            if (!Sites::AddAndGoOn(ctx, Photo{picture.address, picture.title, QString()})) return;
        }
    }
}

const SiteDescriptor& FiftyoneSite() {
    static const SiteDescriptor site{
        .name = "51",
        .displayName = QStringLiteral("51相册"),
        .domains = {Hosts::k51Domain},
        .demoOwner = QStringLiteral("http://home.51.com/corvane_demo/photo"),
        .variants =
            {
                {kAnyVariant, "fiftyone", ListFiftyoneAlbums, ListFiftyonePhotos},
            },
        .inputRule = FiftyoneInput,
    };
    return site;
}
