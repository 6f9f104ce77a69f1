#pragma once
// The services in the selector's order, and which album lister and photo lister serve a
// site index and sub-kind.

#include <QString>
#include <QStringList>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

class SiteContext;
struct SiteDescriptor;

using AlbumLister = std::function<void(SiteContext& ctx, const QString& input)>;
using PhotoLister = std::function<void(SiteContext& ctx, int albumIndex)>;

inline constexpr int kAnyVariant = -1;

// Each adapter file gives its service's descriptor (sites/SiteDescriptor.h).
const SiteDescriptor& QqSite();
const SiteDescriptor& BaiduSite();
const SiteDescriptor& NeteaseSite();
const SiteDescriptor& RenrenSite();
const SiteDescriptor& SinaSite();
const SiteDescriptor& Site56();
const SiteDescriptor& PocoSite();
const SiteDescriptor& YupooSite();
const SiteDescriptor& FiftyoneSite();
const SiteDescriptor& ZolSite();
const SiteDescriptor& PchomeSite();
const SiteDescriptor& TaobaoSite();
const SiteDescriptor& MokoSite();
const SiteDescriptor& BabytreeSite();

// Every service, in the selector's order: a service's number (the selector's entry, the
// settings slot, `siteIndex`) is its place in this list, and AllSites() reads it.
using SiteOf = const SiteDescriptor& (*)();
inline constexpr SiteOf kAllSites[] = {
    &QqSite,    &BaiduSite,    &NeteaseSite, &RenrenSite, &SinaSite,   &Site56,   &PocoSite,
    &YupooSite, &FiftyoneSite, &ZolSite,     &PchomeSite, &TaobaoSite, &MokoSite, &BabytreeSite,
};

inline constexpr int kSiteCount = int(std::size(kAllSites));

// The number of a service, by its descriptor; -1 when it is not in the list.
constexpr int SiteNumber(SiteOf site) {
    for (int i = 0; i < kSiteCount; ++i)
        if (kAllSites[i] == site) return i;
    return -1;
}

// The services the program's own code names.
enum SiteIndex : int {
    SITE_QQ = SiteNumber(&QqSite),
    SITE_BAIDU = SiteNumber(&BaiduSite),
    SITE_NETEASE = SiteNumber(&NeteaseSite),
    SITE_RENREN = SiteNumber(&RenrenSite),
    SITE_SINA = SiteNumber(&SinaSite),
    SITE_56 = SiteNumber(&Site56),
    SITE_POCO = SiteNumber(&PocoSite),
    SITE_YUPOO = SiteNumber(&YupooSite),
    SITE_51 = SiteNumber(&FiftyoneSite),
    SITE_ZOL = SiteNumber(&ZolSite),
    SITE_PCHOME = SiteNumber(&PchomeSite),
    SITE_TAOBAO = SiteNumber(&TaobaoSite),
    SITE_MOKO = SiteNumber(&MokoSite),
    SITE_BABYTREE = SiteNumber(&BabytreeSite),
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

// Display names of the selector entries, in the selector's order.
QStringList SiteDisplayNames();
