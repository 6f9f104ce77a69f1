#pragma once
// The site adapters: an album lister and a photo lister per service.

#include <QString>

class CCorvaneDlg;

// Qzone (site 0)
void ListQzoneAlbums(CCorvaneDlg* dlg, const QString& input);
void ListQzonePhotos(CCorvaneDlg* dlg, int albumIndex);

// QQ groups (site 0)
void ListQqGroupAlbums(CCorvaneDlg* dlg, const QString& input);
void ListQqGroupPhotos(CCorvaneDlg* dlg, int albumIndex);

// Baidu (site 1)
void ListBaiduAlbums(CCorvaneDlg* dlg, const QString& input);
void ListBaiduPhotos(CCorvaneDlg* dlg, int albumIndex);

// NetEase (site 2)
void ListNeteaseAlbums(CCorvaneDlg* dlg, const QString& input);
void ListNeteasePhotos(CCorvaneDlg* dlg, int albumIndex);

// Renren (site 3)
void ListRenrenAlbums(CCorvaneDlg* dlg, const QString& input);
void ListRenrenPhotos(CCorvaneDlg* dlg, int albumIndex);

// Renren zhan sites (site 3)
void ListRenrenZhanAlbums(CCorvaneDlg* dlg, const QString& input);
void ListRenrenZhanPhotos(CCorvaneDlg* dlg, int albumIndex);

// Sina blog photo albums (site 4)
void ListSinaPhotoAlbums(CCorvaneDlg* dlg, const QString& input);
void ListSinaPhotoPhotos(CCorvaneDlg* dlg, int albumIndex);

// Sina blog articles (site 4)
void ListSinaBlogAlbums(CCorvaneDlg* dlg, const QString& input);
void ListSinaBlogPhotos(CCorvaneDlg* dlg, int albumIndex);

// Weibo (site 4)
void ListWeiboAlbums(CCorvaneDlg* dlg, const QString& input);
void ListWeiboPhotos(CCorvaneDlg* dlg, int albumIndex);

// 56 (site 5)
void List56Albums(CCorvaneDlg* dlg, const QString& input);
void List56Photos(CCorvaneDlg* dlg, int albumIndex);

// Poco albums and themes (site 6)
void ListPocoAlbums(CCorvaneDlg* dlg, const QString& input);
void ListPocoPhotos(CCorvaneDlg* dlg, int albumIndex);

// Poco page lists (site 6)
void ListPocoPageAlbums(CCorvaneDlg* dlg, const QString& input);
void ListPocoPagePhotos(CCorvaneDlg* dlg, int albumIndex);

// Yupoo (site 7)
void ListYupooAlbums(CCorvaneDlg* dlg, const QString& input);
void ListYupooPhotos(CCorvaneDlg* dlg, int albumIndex);

// 51 (site 8)
void ListFiftyoneAlbums(CCorvaneDlg* dlg, const QString& input);
void ListFiftyonePhotos(CCorvaneDlg* dlg, int albumIndex);

// ZOL (site 9)
void ListZolAlbums(CCorvaneDlg* dlg, const QString& input);
void ListZolPhotos(CCorvaneDlg* dlg, int albumIndex);

// Taobao and Tmall shops (site 11)
void ListTaobaoAlbums(CCorvaneDlg* dlg, const QString& input);
void ListTaobaoPhotos(CCorvaneDlg* dlg, int albumIndex);

// Moko (site 12)
void ListMokoAlbums(CCorvaneDlg* dlg, const QString& input);
void ListMokoPhotos(CCorvaneDlg* dlg, int albumIndex);

// Babytree (site 13)
void ListBabytreeAlbums(CCorvaneDlg* dlg, const QString& input);
void ListBabytreePhotos(CCorvaneDlg* dlg, int albumIndex);
