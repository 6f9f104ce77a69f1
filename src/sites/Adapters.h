#pragma once
// The site adapters: an album lister and a photo lister per service, and what a listing
// keeps for its photo listers where the service needs more than the owner's folders
// (OwnerMemo::Site<T>()).

#include <QString>
#include <cstdint>

class SiteContext;

// Qzone
struct QzoneMemo {
    QString photoHost; // the photo lists of public albums
    QString viewHost;  // the view-album host, for albums that are not public
};
void ListQzoneAlbums(SiteContext& ctx, const QString& input);
void ListQzonePhotos(SiteContext& ctx, int albumIndex);

// QQ groups
struct QqGroupMemo {
    QString user; // the logged-in user, from the login cookie
};
void ListQqGroupAlbums(SiteContext& ctx, const QString& input);
void ListQqGroupPhotos(SiteContext& ctx, int albumIndex);

// Baidu
void ListBaiduAlbums(SiteContext& ctx, const QString& input);
void ListBaiduPhotos(SiteContext& ctx, int albumIndex);

// NetEase
void ListNeteaseAlbums(SiteContext& ctx, const QString& input);
void ListNeteasePhotos(SiteContext& ctx, int albumIndex);

// Renren
void ListRenrenAlbums(SiteContext& ctx, const QString& input);
void ListRenrenPhotos(SiteContext& ctx, int albumIndex);

// Renren zhan sites
void ListRenrenZhanAlbums(SiteContext& ctx, const QString& input);
void ListRenrenZhanPhotos(SiteContext& ctx, int albumIndex);

// Sina blog photo albums
void ListSinaPhotoAlbums(SiteContext& ctx, const QString& input);
void ListSinaPhotoPhotos(SiteContext& ctx, int albumIndex);

// Sina blog articles
void ListSinaBlogAlbums(SiteContext& ctx, const QString& input);
void ListSinaBlogPhotos(SiteContext& ctx, int albumIndex);

// Weibo
struct WeiboMemo {
    QString userId; // the owner's numeric id
};
void ListWeiboAlbums(SiteContext& ctx, const QString& input);
void ListWeiboPhotos(SiteContext& ctx, int albumIndex);

// 56
void List56Albums(SiteContext& ctx, const QString& input);
void List56Photos(SiteContext& ctx, int albumIndex);

// Poco albums and themes
void ListPocoAlbums(SiteContext& ctx, const QString& input);
void ListPocoPhotos(SiteContext& ctx, int albumIndex);

// What both Poco listers read the same way: every list page but the last links to the next
// one with this title, and the first page names the owner (cleaned).
namespace Poco {
inline const QString kNextPageMarker = QStringLiteral("title=\"下一页\">");
QString Owner(QString& page);
} // namespace Poco

// Poco page lists
void ListPocoPageAlbums(SiteContext& ctx, const QString& input);
void ListPocoPagePhotos(SiteContext& ctx, int albumIndex);

// Yupoo
struct YupooMemo {
    QString userBase; // the owner's photo pages, each picture's page below it
};
void ListYupooAlbums(SiteContext& ctx, const QString& input);
void ListYupooPhotos(SiteContext& ctx, int albumIndex);

// 51
struct FiftyoneMemo {
    QString user; // the owner's name
};
void ListFiftyoneAlbums(SiteContext& ctx, const QString& input);
void ListFiftyonePhotos(SiteContext& ctx, int albumIndex);

// ZOL
void ListZolAlbums(SiteContext& ctx, const QString& input);
void ListZolPhotos(SiteContext& ctx, int albumIndex);

// Taobao and Tmall shops
struct TaobaoMemo {
    QString price; // the shop's price tag of the last item listed
};
// Taobao's switch in its slot's flags (ListerOptions::siteFlags): an item's main pictures only.
inline constexpr uint16_t kTaobaoMainOnlyFlag = 0x20;
void ListTaobaoAlbums(SiteContext& ctx, const QString& input);
void ListTaobaoPhotos(SiteContext& ctx, int albumIndex);

// Moko
void ListMokoAlbums(SiteContext& ctx, const QString& input);
void ListMokoPhotos(SiteContext& ctx, int albumIndex);

// Babytree
void ListBabytreeAlbums(SiteContext& ctx, const QString& input);
void ListBabytreePhotos(SiteContext& ctx, int albumIndex);
