#pragma once
// The sample owners the demo mode offers, one per site (served by the sample service).
// A site without a sample owner answers an empty text.

#include <QString>

inline QString DemoNeteaseAddress() {
    return QStringLiteral("http://photo.163.com/corvane_demo/");
}

// The address (or user number or name) of a site's sample owner, as a user would type it.
inline QString DemoAddress(int siteIndex) {
    switch (siteIndex) {
    case 0: // QQ
        return QString();

    case 1: // Baidu
        return QString();

    case 2: // NetEase
        return DemoNeteaseAddress();

    case 3: // Renren
        return QString();

    case 4: // Sina
        return QString();

    case 5: // 56
        return QStringLiteral("http://photo.56.com/album/corvane_demo");

    case 6: // Poco
        return QString();

    case 7: // Yupoo
        return QString();

    case 8: // 51
        return QStringLiteral("http://home.51.com/corvane_demo/photo");

    case 9: // ZOL
        return QStringLiteral("http://photo.zol.com.cn/corvane_demo/");

    case 11: // Taobao / Tmall
        return QString();

    case 12: // Moko
        return QString();

    case 13: // Babytree
        return QString();

    default:
        return QString();
    }
}
