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
    case 0: // QQ: a Qzone number (a number without Qzone albums is tried as a group)
        return QStringLiteral("20130525");

    case 1: // Baidu
        return QStringLiteral("http://xiangce.baidu.com/corvane_demo");

    case 2: // NetEase
        return DemoNeteaseAddress();

    case 3: // Renren (the zhan sample site: http://zhan.renren.com/corvanezhan)
        return QStringLiteral("http://www.renren.com/600100");

    case 4: // Sina: the blog's photo albums (its article list and its Weibo are demo owners too)
        return QStringLiteral("http://blog.sina.com.cn/corvanedemo");

    case 5: // 56
        return QStringLiteral("http://photo.56.com/album/corvane_demo");

    case 6: // Poco
        return QStringLiteral("http://my.poco.cn/album/album_list.php?user_id=66880001");

    case 7: // Yupoo
        return QStringLiteral("http://www.yupoo.com/photos/corvane_demo/albums/");

    case 8: // 51
        return QStringLiteral("http://home.51.com/corvane_demo/photo");

    case 9: // ZOL
        return QStringLiteral("http://photo.zol.com.cn/corvane_demo/");

    case 11: // Taobao / Tmall
        return QStringLiteral("http://corvane.taobao.com/");

    case 12: // Moko
        return QStringLiteral("http://www.moko.cc/corvane/");

    case 13: // Babytree
        return QStringLiteral("http://www.babytree.com/u/u88880001");

    default:
        return QString();
    }
}
