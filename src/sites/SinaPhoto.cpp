// Sina blog photo albums (photo.blog.sina.com.cn): the blog page names the blog's
// title and its user id, the photo host's category service lists the categories
// (albums) as JSON text, and each category's pages show the pictures in boxes.
// Everything is UTF-8 and cut out of the text in the order the site writes it.

#include "listing/AlbumList.h"
#include "sites/Adapters.h"
#include "sites/Hosts.h"
#include "sites/SiteCommon.h"
#include "sites/SiteDescriptor.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

using namespace Sites;

constexpr unsigned kText = TEXT_INFLATE | TEXT_UTF8;

// The page's thumbnails point at the small size; the site keeps the upload under
// "/orignal/" (its own spelling). A leftover "amp" of an escaped "&" breaks the address.
QString OriginalPicture(QString address) {
    address.replace(QStringLiteral("/small/"), QStringLiteral("/orignal/"));
    address.remove(QStringLiteral("amp"));
    return address;
}

// Blog articles ("/s/"), Weibo, or the blog's photo albums.
void SinaInput(InputRun& run, QString input) {
    if (Sites::FoundFrom1(input, QStringLiteral("/s/"))) {
        const qsizetype underscore = input.lastIndexOf(QLatin1Char('_'));
        input = underscore >= 0 ? input.left(underscore) : QString();
        run.ListAs(1, input);
    } else if (Sites::FoundFrom1(input, Hosts::kWeiboDomain)) {
        run.ListAs(2, input);
    } else {
        run.ListAs(0, input);
    }
    if (run.Context().AlbumCount() == 0)
        run.Context().Tell(
            QStringLiteral("没有获取到相册，请登录新浪(微博)帐号后重试,登录时勾上下次自动登录"));
}

} // namespace

void ListSinaPhotoAlbums(SiteContext& ctx, const QString& input) {
    Sites::Client client;

    QString page;
    if (!client.Get(input, kText, page) || page.isEmpty()) return;

    ctx.Memo().userFolder =
        StripTags(GetBetween(page, QStringLiteral("blogtitle\">"), QStringLiteral("</"), GB_CONSUME));
    // The blog's article list link carries the user id: "articlelist_<uid>_...".
    const QString userId = GetBetween(page, QStringLiteral("articlelist_"), QStringLiteral("_"), GB_CONSUME);

    QString list;
    const QString listAddress =
        Hosts::kSinaPhotoRoot + QStringLiteral("/services/ctg_list_ctg.php?format=gsonv&uid=") + userId;
    if (!client.Get(listAddress, kText, list) || list.isEmpty()) return;

    QStringList pieces;
    if (SplitToArray(pieces, list, QStringLiteral("\"category\":\"")) == 0) return;

    ST_PERLISTRECORD record;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        record.nFlags = 0;
        record.strName = UnescapeUnicode(LeftOf(piece, QStringLiteral("\",")));
        if (record.strName.isEmpty()) continue;
        // The service writes the values in this order; each search starts behind the last.
        record.nCount = LeadingNumber(
            GetBetween(piece, QStringLiteral("pic_cnt\":\""), QStringLiteral("\""), GB_CONSUME));
        record.strKey =
            Unslash(GetBetween(piece, QStringLiteral("ctg_url\":\""), QStringLiteral("\""), GB_CONSUME));
        record.strCover =
            Unslash(GetBetween(piece, QStringLiteral("big_url\":\""), QStringLiteral("\""), GB_CONSUME));
        if (!Sites::AddAndGoOn(ctx, record)) return;
    }
}

void ListSinaPhotoPhotos(SiteContext& ctx, int albumIndex) {
    const ST_PERLISTRECORD* album = ctx.Album(albumIndex);
    if (!album) return;
    const QString key = album->strKey;

    Sites::Client client;
    const QString nextPageLink = QStringLiteral("\">下一页");

    Sites::PagingGuard guard;
    bool morePages = true;
    for (int pageNumber = 1;; ++pageNumber) {
        QString page;
        if (!client.Get(key + QStringLiteral("/page") + QString::number(pageNumber), kText, page) ||
            page.isEmpty())
            return;
        if (!page.contains(nextPageLink)) morePages = false;

        QStringList boxes;
        SplitToArray(boxes, page, QStringLiteral("class=\"pt_border\""));
        std::vector<std::pair<QString, QString>> pictures; // address, title
        QStringList addresses;
        for (qsizetype i = 1; i < boxes.size(); ++i) {
            QString box = boxes.at(i);
            QString address =
                OriginalPicture(GetBetween(box, QStringLiteral("src=\""), QStringLiteral("\""), GB_CONSUME));
            QString title = GetBetween(box, QStringLiteral("title=\""), QStringLiteral("\""), GB_CONSUME);
            if (!address.isEmpty()) addresses << address;
            pictures.emplace_back(std::move(address), std::move(title));
        }
        // A category page past the last one comes back as the last page again.
        if (guard.Repeats(addresses)) return;

        for (const auto& [address, title] : pictures) {
            if (!Sites::AddAndGoOn(ctx, Photo{address, title, QString()})) return;
        }
        if (!morePages) return;
    }
}

// Sina: blog photo albums (sub-kind 0), blog articles (1) and Weibo (2).
const SiteDescriptor& SinaSite() {
    static const SiteDescriptor site{
        .name = "sina",
        .displayName = QStringLiteral("新浪博客/微博"),
        .domains = {Hosts::kSinaDomain, Hosts::kWeiboDomain},
        .demoOwner = QStringLiteral("http://blog.sina.com.cn/corvanedemo"),
        .login = {32794, QStringLiteral("新浪微博"), Hosts::kLoginWeibo},
        .variants =
            {
                {0, "sinaphoto", ListSinaPhotoAlbums, ListSinaPhotoPhotos},
                {1, "sinablog", ListSinaBlogAlbums, ListSinaBlogPhotos},
                {2, "weibo", ListWeiboAlbums, ListWeiboPhotos},
            },
        .inputRule = SinaInput,
    };
    return site;
}
