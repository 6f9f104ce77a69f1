#pragma once
// The site adapters: an album lister and a photo lister per service, and what a listing
// keeps for its photo listers where the service needs more than the owner's folders
// (OwnerMemo::Site<T>()).

#include <QString>
#include <cstdint>

class SiteContext;

// Qzone (site 0)
struct QzoneMemo {
    QString photoHost; // the photo lists of public albums
    QString viewHost;  // the view-album host, for albums that are not public
};
void ListQzoneAlbums(SiteContext& ctx, const QString& input);
void ListQzonePhotos(SiteContext& ctx, int albumIndex);

// QQ groups (site 0)
struct QqGroupMemo {
    QString user; // the logged-in user, from the login cookie
};
void ListQqGroupAlbums(SiteContext& ctx, const QString& input);
void ListQqGroupPhotos(SiteContext& ctx, int albumIndex);

// Baidu (site 1)
void ListBaiduAlbums(SiteContext& ctx, const QString& input);
void ListBaiduPhotos(SiteContext& ctx, int albumIndex);

// NetEase (site 2)
void ListNeteaseAlbums(SiteContext& ctx, const QString& input);
void ListNeteasePhotos(SiteContext& ctx, int albumIndex);

// Renren (site 3)
void ListRenrenAlbums(SiteContext& ctx, const QString& input);
void ListRenrenPhotos(SiteContext& ctx, int albumIndex);

// Renren zhan sites (site 3)
void ListRenrenZhanAlbums(SiteContext& ctx, const QString& input);
void ListRenrenZhanPhotos(SiteContext& ctx, int albumIndex);

// Sina blog photo albums (site 4)
void ListSinaPhotoAlbums(SiteContext& ctx, const QString& input);
void ListSinaPhotoPhotos(SiteContext& ctx, int albumIndex);

// Sina blog articles (site 4)
void ListSinaBlogAlbums(SiteContext& ctx, const QString& input);
void ListSinaBlogPhotos(SiteContext& ctx, int albumIndex);

// Weibo (site 4)
struct WeiboMemo {
    QString userId; // the owner's numeric id
};
void ListWeiboAlbums(SiteContext& ctx, const QString& input);
void ListWeiboPhotos(SiteContext& ctx, int albumIndex);

// 56 (site 5)
void List56Albums(SiteContext& ctx, const QString& input);
void List56Photos(SiteContext& ctx, int albumIndex);

// Poco albums and themes (site 6)
void ListPocoAlbums(SiteContext& ctx, const QString& input);
void ListPocoPhotos(SiteContext& ctx, int albumIndex);

// What both Poco listers read the same way: every list page but the last links to the next
// one with this title, and the first page names the owner (cleaned).
namespace Poco {
inline const QString kNextPageMarker = QStringLiteral("title=\"下一页\">");
QString Owner(QString& page);
} // namespace Poco

// Poco page lists (site 6)
void ListPocoPageAlbums(SiteContext& ctx, const QString& input);
void ListPocoPagePhotos(SiteContext& ctx, int albumIndex);

// Yupoo (site 7)
struct YupooMemo {
    QString userBase; // the owner's photo pages, each picture's page below it
};
void ListYupooAlbums(SiteContext& ctx, const QString& input);
void ListYupooPhotos(SiteContext& ctx, int albumIndex);

// 51 (site 8)
struct FiftyoneMemo {
    QString user; // the owner's name
};
void ListFiftyoneAlbums(SiteContext& ctx, const QString& input);
void ListFiftyonePhotos(SiteContext& ctx, int albumIndex);

// ZOL (site 9)
void ListZolAlbums(SiteContext& ctx, const QString& input);
void ListZolPhotos(SiteContext& ctx, int albumIndex);

// Taobao and Tmall shops (site 11)
struct TaobaoMemo {
    QString price; // the shop's price tag of the last item listed
};
// Taobao's switch in its slot's flags (ListerOptions::siteFlags): an item's main pictures only.
inline constexpr uint16_t kTaobaoMainOnlyFlag = 0x20;
void ListTaobaoAlbums(SiteContext& ctx, const QString& input);
void ListTaobaoPhotos(SiteContext& ctx, int albumIndex);

// Moko (site 12)
void ListMokoAlbums(SiteContext& ctx, const QString& input);
void ListMokoPhotos(SiteContext& ctx, int albumIndex);

// Babytree (site 13)
void ListBabytreeAlbums(SiteContext& ctx, const QString& input);
void ListBabytreePhotos(SiteContext& ctx, int albumIndex);
