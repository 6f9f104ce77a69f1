#pragma once
// The retry of a run's failed pictures: the same pool, the same files, nothing listed again.

class CCorvaneDlg;

// Thread procedure (started by CCorvaneDlg::OnRetryFailed): downloads every picture of
// dlg->lastFailures and dlg->lastNotTried into the file it was meant for, album folder by album
// folder, then lists and downloads the albums of dlg->lastAlbumsToList as a download run
// does; ends like a download run (counts, failure list, the folders' records up to date).
void RetryFailedFunc(CCorvaneDlg* dlg);
