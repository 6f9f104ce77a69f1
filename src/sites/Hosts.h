#pragma once
// Host names of the served services, by role. The site rules, the detection and
// the adapters test for these fragments and build addresses on these hosts; keep
// every host value here so a service that moves is changed in one place.

#include <QString>

namespace Hosts {

// ---------------------------------------------------------------------------
// Domain markers: the service's domain followed by "/" (Sina: no "/", so that
// its sub-domains such as blog.sina.com.cn match as well).
// ---------------------------------------------------------------------------
inline const QString kQqDomain = QStringLiteral("qq.com/");
inline const QString kBaiduDomain = QStringLiteral("baidu.com/");
inline const QString kNeteaseDomain = QStringLiteral("163.com/");
inline const QString kRenrenDomain = QStringLiteral("renren.com/");
inline const QString kSinaDomain = QStringLiteral("sina.com");
inline const QString kWeiboDomain = QStringLiteral("weibo.com/");
inline const QString k56Domain = QStringLiteral("56.com/");
inline const QString kPocoDomain = QStringLiteral("poco.cn/");
inline const QString kYupooDomain = QStringLiteral("yupoo.com/");
inline const QString k51Domain = QStringLiteral("51.com/");
inline const QString kZolDomain = QStringLiteral("zol.com.cn/");
inline const QString kPchomeDomain = QStringLiteral("pchome.net/");
inline const QString kTaobaoDomain = QStringLiteral("taobao.com/");
inline const QString kTmallDomain = QStringLiteral("tmall.com/");
inline const QString kMokoDomain = QStringLiteral("moko.cc/");
inline const QString kBabytreeDomain = QStringLiteral("babytree.com/");

// ---------------------------------------------------------------------------
// Site rule markers and hosts.
// ---------------------------------------------------------------------------
// QQ group photos live on qun.qq.com: its first two labels.
inline const QString kQqGroupMarker = QStringLiteral("qun.qq");

// Renren "zhan" sites (zhan.renren.com) and public pages (page.renren.com).
inline const QString kRenrenZhanMarker = QStringLiteral("zhan.renren");
inline const QString kRenrenPageMarker = QStringLiteral("page.renren");
inline const QString kRenrenMainHost = QStringLiteral("http://www.renren.com");
inline const QString kRenrenPageHost = QStringLiteral("http://page.renren.com");

// 56: album pages on the photo host, photo lists on the main host.
inline const QString k56AlbumPrefix = QStringLiteral("http://photo.56.com/album/");
inline const QString k56MainHost = QStringLiteral("http://www.56.com");

// Yupoo: user sub-domains (<user>.v.yupoo.com), the "v" host and the "www" host.
inline const QString kYupooUserMarker = QStringLiteral(".v.yupoo.com");
inline const QString kYupooVAddress = QStringLiteral("http://v.yupoo.com");
inline const QString kYupooMainMarker = QStringLiteral("www.yupoo.com/");
inline const QString kYupooCutMarker = QStringLiteral(".yupoo");
inline const QString kYupooMainHost = QStringLiteral("http://www.yupoo.com");

// Moko.
inline const QString kMokoDomainMarker = QStringLiteral("moko.cc/");
inline const QString kMokoMainHost = QStringLiteral("http://www.moko.cc");

// ---------------------------------------------------------------------------
// NetEase
// The NetEase adapter keeps its hosts in this section (and edits only this one).
// ---------------------------------------------------------------------------
// Every NetEase address is plain HTTP.
inline const QString kNeteaseScheme = QStringLiteral("http://");
// Album host: owners' album pages, the remote-call interface, the verification page.
inline const QString kNeteaseAlbumRoot = QStringLiteral("http://photo.163.com");
// An owner's personal page is scheme + owner + suffix + "/album/"; the marker (a fixed
// part of the suffix) tells such an address in the user's input.
inline const QString kNeteasePersonalSuffix = QStringLiteral(".blog.163.com");
inline const QString kNeteasePersonalMarker = QStringLiteral(".blog.163");
// Picture hosts are "img" + host number + one of these: blog pictures (their path holds
// "/photo/") and album pictures.
inline const QString kNeteaseBlogImageSuffix = QStringLiteral(".bimg.126.net");
inline const QString kNeteasePhotoImageSuffix = QStringLiteral(".ph.126.net");
// Static resources: the placeholder covers.
inline const QString kNeteaseStaticRoot = QStringLiteral("http://s1.ph.126.net");

// ---------------------------------------------------------------------------
// Qzone
// ---------------------------------------------------------------------------
// The route service names the album-list, photo-list and view-album hosts of a user;
// those hosts come from its answer and are reached with this scheme.
inline const QString kQzoneRouteRoot = QStringLiteral("http://route.store.qq.com");
inline const QString kQzoneScheme = QStringLiteral("http://");
// The Qzone user root: its cookies hold the login (skey, uin); followed by a QQ number
// it is that user's Qzone home page, where the user verifies.
inline const QString kQzoneUserRoot = QStringLiteral("http://user.qzone.qq.com/");

// ---------------------------------------------------------------------------
// QQ groups
// ---------------------------------------------------------------------------
// The group site root whose cookies hold the login, and the group photo host that
// serves the album-list and photo-list interfaces (its first two labels are the
// group marker of the site rules).
inline const QString kQqGroupSiteRoot = QStringLiteral("http://qun.qq.com/");
inline const QString kQqGroupPhotoRoot = QStringLiteral("http://qun.qq.com");

// ---------------------------------------------------------------------------
// Baidu
// ---------------------------------------------------------------------------
// Album host: users' album pages and the pictures' list interface.
inline const QString kBaiduAlbumRoot = QStringLiteral("http://xiangce.baidu.com");

// ---------------------------------------------------------------------------
// Renren
// ---------------------------------------------------------------------------
// Photo host: a user's album lists (album and picture addresses come from the pages).
inline const QString kRenrenPhotoRoot = QStringLiteral("http://photo.renren.com");

// ---------------------------------------------------------------------------
// Renren zhan
// ---------------------------------------------------------------------------
// Zhan host: the sites' archives and post pages.
inline const QString kRenrenZhanRoot = QStringLiteral("http://zhan.renren.com");

// ---------------------------------------------------------------------------
// Sina blog photo albums
// ---------------------------------------------------------------------------
// Blog photo host: the category list service and the category (album) pages.
inline const QString kSinaPhotoRoot = QStringLiteral("http://photo.blog.sina.com.cn");

// ---------------------------------------------------------------------------
// Sina blog articles
// ---------------------------------------------------------------------------
// Article lists and articles live on the blog host (blog.sina.com.cn); their addresses
// come from the user's input and the list pages, so the adapter names no host of its own.

// ---------------------------------------------------------------------------
// Weibo
// ---------------------------------------------------------------------------
// Main host: the users' pages, and the address whose login cookies the album list sends.
inline const QString kWeiboMainRoot = QStringLiteral("http://weibo.com");
// Photo host: the album list and the picture lists.
inline const QString kWeiboPhotoRoot = QStringLiteral("http://photo.weibo.com");

// ---------------------------------------------------------------------------
// 56
// ---------------------------------------------------------------------------
// The 56 adapter names no host of its own: the site rule builds the list address on
// the hosts above, and the list pages name the albums and pictures.

// ---------------------------------------------------------------------------
// Poco
// ---------------------------------------------------------------------------
// Member site: users' album lists, album and theme pages, photo lists.
inline const QString kPocoMemberRoot = QStringLiteral("http://my.poco.cn");

// ---------------------------------------------------------------------------
// Poco page lists
// ---------------------------------------------------------------------------
// None: a page list is read at the address the user pasted, and its entries are read
// at the links the page gives.

// ---------------------------------------------------------------------------
// Yupoo
// ---------------------------------------------------------------------------
// The main site and the v-site; an address holding the marker (after its first
// character) is on the v-site, and the v-site's relative album links belong there.
inline const QString kYupooMainRoot = QStringLiteral("http://www.yupoo.com");
inline const QString kYupooVRoot = QStringLiteral("http://v.yupoo.com");
inline const QString kYupooVMarker = QStringLiteral("v.yupoo");

// ---------------------------------------------------------------------------
// 51
// ---------------------------------------------------------------------------
// Home site: the data queries, the albums' pages (password entry) and the pictures' pages.
inline const QString k51HomeRoot = QStringLiteral("http://home.51.com");

// ---------------------------------------------------------------------------
// ZOL
// ---------------------------------------------------------------------------
// Photo site: the users' album pages and the albums' picture pages.
inline const QString kZolPhotoRoot = QStringLiteral("http://photo.zol.com.cn");

// ---------------------------------------------------------------------------
// Taobao and Tmall
// ---------------------------------------------------------------------------
// Shop addresses are cut just behind one of these domains (a shop name may hold "com").
inline const QString kTaobaoShopDomain = QStringLiteral("taobao.com");
inline const QString kTmallShopDomain = QStringLiteral("tmall.com");
// Single item pages are served by item.taobao.com.
inline const QString kTaobaoItemHostMarker = QStringLiteral("item.taobao.com");
// Item pages name their description on dsc.taobaocdn.com: scheme and first label.
inline const QString kTaobaoDescPrefix = QStringLiteral("http://dsc");
// Descriptions embed pictures of the help documents; those are not the item's.
inline const QString kTaobaoHelpHost = QStringLiteral("help.taobao.com");

// ---------------------------------------------------------------------------
// Moko
// ---------------------------------------------------------------------------
// Every Moko address is built on the site root kMokoMainHost (with the site rules above).

// ---------------------------------------------------------------------------
// Babytree
// ---------------------------------------------------------------------------
// Site root: users' album lists, album pages and each picture's own page.
inline const QString kBabytreeRoot = QStringLiteral("http://www.babytree.com");

// ---------------------------------------------------------------------------
// Login pages: the start pages of the 登录 menu, and the product's own pages.
// ---------------------------------------------------------------------------
inline const QString kLoginQq = QStringLiteral("https://qzone.qq.com");
inline const QString kLoginBaidu = QStringLiteral("https://hi.baidu.com");
inline const QString kLoginNetease = QStringLiteral("https://reg.163.com/");
inline const QString kLoginRenren = QStringLiteral("http://www.renren.com");
inline const QString kLoginYupoo = QStringLiteral("http://www.yupoo.com/account/login/");
inline const QString kLoginMoko =
    QStringLiteral("http://www.moko.cc/jsps/common/login.jsp?tourl=http%3A//www.moko.cc/");
inline const QString kLoginWeibo = QStringLiteral("https://weibo.com");
inline const QString kProductHome = QStringLiteral("https://corvane.example.org/");
inline const QString kProductFeedback = QStringLiteral("https://corvane.example.org/feedback");

} // namespace Hosts
