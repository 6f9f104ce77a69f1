/*
 * Turns the listing thread's first failed request into a line of status text.
 */
#include "app/ListingFailure.h"

#include "app/CorvaneDlg.h"
#include "web/URLSource2.h"

QString ListingFailureText(const RequestFailure& failure) {
    if (failure.host.isEmpty()) return QStringLiteral("请求失败：%1").arg(failure.reason);
    // Both values go into one arg call, so a percent sign in the host is not taken for a place
    // marker.
    return QStringLiteral("请求失败：%1（%2）").arg(failure.host, failure.reason);
}

void NoteListingFailure(CCorvaneDlg* dlg) {
    dlg->listFailure = CURLSource::FirstFailureOnThread();
    if (dlg->listFailure.Failed()) dlg->SetStatus2(ListingFailureText(dlg->listFailure));
}
