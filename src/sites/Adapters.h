#pragma once
// The site adapters: an album lister and a photo lister per service, and what a listing
// keeps for its photo listers where the service needs more than the owner's folders
// (OwnerMemo::Site<T>()).

#include <QString>
#include <cstdint>

class SiteContext;

// --- what the listings keep for their photo listers ---

struct QzoneMemo {
    QString photoHost; // the photo lists of public albums
    QString viewHost;  // the view-album host, for albums that are not public
};

struct QqGroupMemo {
    QString user; // the logged-in user, from the login cookie
};

struct WeiboMemo {
    QString userId; // the owner's numeric id
};

struct YupooMemo {
    QString userBase; // the owner's photo pages, each picture's page below it
};

struct FiftyoneMemo {
    QString user; // the owner's name
};

// Taobao and Tmall shops.
struct TaobaoMemo {
    QString price; // the shop's price tag of the last item listed
};
// Taobao's switch in its slot's flags (ListerOptions::siteFlags): an item's main pictures only.
inline constexpr uint16_t kTaobaoMainOnlyFlag = 0x20;

// What both Poco listers read the same way: every list page but the last links to the next
// one with this title, and the first page names the owner (cleaned).
namespace Poco {
inline const QString kNextPageMarker = QStringLiteral("title=\"下一页\">");
QString Owner(QString& page);
} // namespace Poco

// --- the listers, in the selector's order: Qzone and QQ groups, Baidu, NetEase, Renren and
// its zhan sites, Sina blog photo albums, blog articles and Weibo, 56, Poco albums and themes
// and other Poco page lists, Yupoo, 51, ZOL, Taobao and Tmall shops, Moko, Babytree ---

void ListQzoneAlbums(SiteContext& ctx, const QString& input);
void ListQzonePhotos(SiteContext& ctx, int albumIndex);
void ListQqGroupAlbums(SiteContext& ctx, const QString& input);
void ListQqGroupPhotos(SiteContext& ctx, int albumIndex);
void ListBaiduAlbums(SiteContext& ctx, const QString& input);
void ListBaiduPhotos(SiteContext& ctx, int albumIndex);
void ListNeteaseAlbums(SiteContext& ctx, const QString& input);
void ListNeteasePhotos(SiteContext& ctx, int albumIndex);
void ListRenrenAlbums(SiteContext& ctx, const QString& input);
void ListRenrenPhotos(SiteContext& ctx, int albumIndex);
void ListRenrenZhanAlbums(SiteContext& ctx, const QString& input);
void ListRenrenZhanPhotos(SiteContext& ctx, int albumIndex);
void ListSinaPhotoAlbums(SiteContext& ctx, const QString& input);
void ListSinaPhotoPhotos(SiteContext& ctx, int albumIndex);
void ListSinaBlogAlbums(SiteContext& ctx, const QString& input);
void ListSinaBlogPhotos(SiteContext& ctx, int albumIndex);
void ListWeiboAlbums(SiteContext& ctx, const QString& input);
void ListWeiboPhotos(SiteContext& ctx, int albumIndex);
void List56Albums(SiteContext& ctx, const QString& input);
void List56Photos(SiteContext& ctx, int albumIndex);
void ListPocoAlbums(SiteContext& ctx, const QString& input);
void ListPocoPhotos(SiteContext& ctx, int albumIndex);
void ListPocoPageAlbums(SiteContext& ctx, const QString& input);
void ListPocoPagePhotos(SiteContext& ctx, int albumIndex);
void ListYupooAlbums(SiteContext& ctx, const QString& input);
void ListYupooPhotos(SiteContext& ctx, int albumIndex);
void ListFiftyoneAlbums(SiteContext& ctx, const QString& input);
void ListFiftyonePhotos(SiteContext& ctx, int albumIndex);
void ListZolAlbums(SiteContext& ctx, const QString& input);
void ListZolPhotos(SiteContext& ctx, int albumIndex);
void ListTaobaoAlbums(SiteContext& ctx, const QString& input);
void ListTaobaoPhotos(SiteContext& ctx, int albumIndex);
void ListMokoAlbums(SiteContext& ctx, const QString& input);
void ListMokoPhotos(SiteContext& ctx, int albumIndex);
void ListBabytreeAlbums(SiteContext& ctx, const QString& input);
void ListBabytreePhotos(SiteContext& ctx, int albumIndex);
