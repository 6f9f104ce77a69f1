#include "listing/SiteTable.h"

#include "sites/Adapters.h"

#include <limits>

void SiteTable::Set(int siteIndex, int variant, AlbumLister albums, PhotoLister photos) {
    entries_[{siteIndex, variant}] = {std::move(albums), std::move(photos)};
}

AlbumLister SiteTable::Albums(int siteIndex, int variant) const {
    auto it = entries_.find({siteIndex, variant});
    if (it == entries_.end()) it = entries_.find({siteIndex, kAnyVariant});
    return it == entries_.end() ? AlbumLister() : it->second.first;
}

PhotoLister SiteTable::Photos(int siteIndex, int variant) const {
    auto it = entries_.find({siteIndex, variant});
    if (it == entries_.end()) it = entries_.find({siteIndex, kAnyVariant});
    return it == entries_.end() ? PhotoLister() : it->second.second;
}

bool SiteTable::HasSite(int siteIndex) const {
    auto it = entries_.lower_bound({siteIndex, std::numeric_limits<int>::min()});
    return it != entries_.end() && it->first.first == siteIndex;
}

const SiteTable& SiteTable::Default() {
    static const SiteTable table = [] {
        SiteTable t;
        // One line per adapter built into the program. A site without a line has
        // no adapter yet: listing it yields no albums.
        // QQ: Qzone and QQ groups.
        t.Set(SITE_QQ, 0, ListQzoneAlbums, ListQzonePhotos);
        t.Set(SITE_QQ, 1, ListQqGroupAlbums, ListQqGroupPhotos);

        // Baidu.
        t.Set(SITE_BAIDU, kAnyVariant, ListBaiduAlbums, ListBaiduPhotos);

        t.Set(SITE_NETEASE, kAnyVariant, ListNeteaseAlbums, ListNeteasePhotos);

        // Renren and Renren zhan.
        t.Set(SITE_RENREN, 0, ListRenrenAlbums, ListRenrenPhotos);
        t.Set(SITE_RENREN, 10, ListRenrenZhanAlbums, ListRenrenZhanPhotos);

        // Sina: blog photo albums, blog articles, Weibo.
        t.Set(SITE_SINA, 0, ListSinaPhotoAlbums, ListSinaPhotoPhotos);
        t.Set(SITE_SINA, 1, ListSinaBlogAlbums, ListSinaBlogPhotos);
        t.Set(SITE_SINA, 2, ListWeiboAlbums, ListWeiboPhotos);

        // 56.
        t.Set(SITE_56, kAnyVariant, List56Albums, List56Photos);

        // Poco: albums and themes, page lists.
        t.Set(SITE_POCO, 0, ListPocoAlbums, ListPocoPhotos);
        t.Set(SITE_POCO, 1, ListPocoPageAlbums, ListPocoPagePhotos);

        // Yupoo.
        t.Set(SITE_YUPOO, kAnyVariant, ListYupooAlbums, ListYupooPhotos);

        // 51.
        t.Set(SITE_51, kAnyVariant, ListFiftyoneAlbums, ListFiftyonePhotos);

        // ZOL.
        t.Set(SITE_ZOL, kAnyVariant, ListZolAlbums, ListZolPhotos);

        // Taobao and Tmall.
        t.Set(SITE_TAOBAO, kAnyVariant, ListTaobaoAlbums, ListTaobaoPhotos);

        // Moko.
        t.Set(SITE_MOKO, kAnyVariant, ListMokoAlbums, ListMokoPhotos);

        // Babytree.
        t.Set(SITE_BABYTREE, kAnyVariant, ListBabytreeAlbums, ListBabytreePhotos);

        return t;
    }();
    return table;
}

QStringList SiteDisplayNames() {
    return {
        QStringLiteral("QQ空间/QQ群"), QStringLiteral("百度相册"),      QStringLiteral("网易相册"),
        QStringLiteral("人人网"),      QStringLiteral("新浪博客/微博"), QStringLiteral("56相册"),
        QStringLiteral("POCO"),        QStringLiteral("又拍网"),        QStringLiteral("51相册"),
        QStringLiteral("ZOL"),         QStringLiteral("PCHome"),        QStringLiteral("淘宝/天猫"),
        QStringLiteral("美空"),        QStringLiteral("宝宝树"),
    };
}
