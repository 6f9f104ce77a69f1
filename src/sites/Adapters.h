#pragma once
// The site adapters: an album lister and a photo lister per service.

#include <QString>

class CCorvaneDlg;

void ListNeteaseAlbums(CCorvaneDlg* dlg, const QString& input);
void ListNeteasePhotos(CCorvaneDlg* dlg, int albumIndex);
