#pragma once
// The domains whose cookies are taken from the user's own browser (--cookies-from-browser, the
// 登录 menu's browser import): the services' domains as Hosts.h names them. A cookie belongs to a
// domain when its host is that domain or lies under it; every other cookie of the browser stays
// where it is.

#include "sites/Hosts.h"

#include <QStringList>
#include <QUrl>

namespace Hosts {

// The last `labels` labels of an address's host: "http://photo.blog.sina.com.cn", 3 -> "sina.com.cn".
inline QString DomainOfRoot(const QString& root, int labels) {
    const QStringList parts = QUrl(root).host().split(QLatin1Char('.'));
    return parts.mid(std::max<qsizetype>(0, parts.size() - labels)).join(QLatin1Char('.'));
}

inline QStringList ServiceCookieDomains() {
    QStringList domains;
    for (const QString& marker :
         {kQqDomain, kBaiduDomain, kNeteaseDomain, kRenrenDomain, kSinaDomain, kWeiboDomain, k56Domain, kPocoDomain,
          kYupooDomain, k51Domain, kZolDomain, kPchomeDomain, kTaobaoDomain, kTmallDomain, kMokoDomain,
          kBabytreeDomain}) {
        QString domain = marker;
        domain.remove(QLatin1Char('/'));
        domains << domain;
    }
    // Hosts the markers do not cover: Sina's blogs and photos live under sina.com.cn, NetEase's
    // pictures and static files under 126.net.
    domains << DomainOfRoot(kSinaPhotoRoot, 3) << DomainOfRoot(kNeteaseStaticRoot, 2);
    domains.removeDuplicates();
    return domains;
}

} // namespace Hosts
