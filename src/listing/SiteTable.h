#pragma once
// Which album lister and photo lister serve a site index and sub-kind.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <utility>

class SiteContext;

using AlbumLister = std::function<void(SiteContext& ctx, const QString& input)>;
using PhotoLister = std::function<void(SiteContext& ctx, int albumIndex)>;

inline constexpr int kSiteCount = 14;
inline constexpr int kAnyVariant = -1;

enum SiteIndex : int {
    SITE_QQ = 0, SITE_BAIDU = 1, SITE_NETEASE = 2, SITE_RENREN = 3, SITE_SINA = 4, SITE_56 = 5,
    SITE_POCO = 6, SITE_YUPOO = 7, SITE_51 = 8, SITE_ZOL = 9, SITE_PCHOME = 10, SITE_TAOBAO = 11,
    SITE_MOKO = 12, SITE_BABYTREE = 13,
};

class SiteTable {
public:
    // variant kAnyVariant: the site has no sub-kinds (any siteVariant selects it).
    void Set(int siteIndex, int variant, AlbumLister albums, PhotoLister photos);
    // Empty functions when the site (or that sub-kind) has no adapter.
    AlbumLister Albums(int siteIndex, int variant) const;
    PhotoLister Photos(int siteIndex, int variant) const;
    bool HasSite(int siteIndex) const;

    // The table of every adapter built into the program.
    static const SiteTable& Default();

private:
    std::map<std::pair<int, int>, std::pair<AlbumLister, PhotoLister>> entries_;
};

// Display names of the selector entries 0..13.
QStringList SiteDisplayNames();
