#pragma once
// What the end of a listing says when requests of the site failed: the first failure, so that
// a mistyped host or a dead network is not taken for an owner without albums.

#include <QString>

class CCorvaneDlg;
struct RequestFailure;

// On the listing thread, as the listing ends: keeps the thread's first failed request in
// dlg->listFailure and names it on status line 2.
void NoteListingFailure(CCorvaneDlg* dlg);
// "请求失败：host（reason）"
QString ListingFailureText(const RequestFailure& failure);
