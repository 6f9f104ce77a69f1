#pragma once
// What the controller asks of its window. The Qt window implements it on real
// widgets (marshalling calls from worker threads to the GUI thread); the headless
// view keeps control states in a table for the command line and the tests.

#include "download/RunReport.h"

#include <QString>
#include <QStringList>

class CDlgDownSet;
class CDlgSaveSet;

class IMainView {
public:
    virtual ~IMainView() = default;

    // Controls by id (ControlIds.h). Every call may come from any thread.
    virtual void SetControlText(int id, const QString& text) = 0;
    virtual QString ControlText(int id) = 0;
    virtual void EnableControl(int id, bool enable) = 0;
    virtual bool IsControlEnabled(int id) = 0;
    virtual void ShowControl(int id, bool show) = 0;
    virtual bool IsControlVisible(int id) = 0;
    virtual void SetControlChecked(int id, bool checked) = 0;
    virtual bool IsControlChecked(int id) = 0;

    // Site selector 1002.
    virtual void FillSiteSelector(const QStringList& names) = 0;
    virtual void SelectSite(int index) = 0;
    virtual int SelectedSite() = 0;

    // Menu 129 items, by command id.
    virtual void SetMenuItemChecked(int commandId, bool checked) = 0;
    virtual void SetMenuItemEnabled(int commandId, bool enabled) = 0;

    // A modal message box; style from PromptStyle, answer from PromptAnswer (Prompter.h).
    // Blocks the calling thread until answered.
    virtual int MessageBox(const QString& text, const QString& caption, unsigned style) = 0;
    // The same for a message or question of a photo lister about one album, so that the user
    // knows which album it is about; the service's own text stays as it is.
    virtual int AlbumMessageBox(const QString& album, const QString& text, const QString& caption,
                                unsigned style) {
        (void)album;
        return MessageBox(text, caption, style);
    }

    // Opens the login window at the address (empty: the window's own rule) and blocks
    // the calling thread until the user closes it. Returns the window's result.
    virtual int OpenLogin(const QString& address) = 0;

    // A pool run ended (elapsed seconds, number of items of the run).
    virtual void DownloadDone(unsigned seconds, unsigned items) = 0;
    // Finished pictures of the album being downloaded (beyond the status texts).
    virtual void SetProgress(int done, int total) = 0;
    // Finished pictures of the whole run, of the pictures known so far (the photo lists of
    // later albums are still being read while earlier albums download).
    virtual void SetRunProgress(int done, int known) { (void)done, (void)known; }
    // The same with whether the total is final: false while an album whose count the listing
    // did not give has not been read yet (its pictures will still join the total).
    virtual void ShowRunProgress(int done, int total, bool totalFinal) {
        (void)totalFinal;
        SetRunProgress(done, total);
    }
    // The run was paused or goes on: the run bar says so, and its speed holds still meanwhile.
    virtual void ShowRunPaused(bool paused) { (void)paused; }
    // The bytes the run has saved so far (before the ShowRunProgress they belong to).
    virtual void ShowRunBytes(qint64 bytes) { (void)bytes; }

    virtual void OpenFolder(const QString& path) = 0;
    virtual void OpenUrl(const QString& url) = 0;
    // Folder browser; empty on cancel.
    virtual QString BrowseForFolder(const QString& title) = 0;
    virtual QString ClipboardText() = 0;

    // Thumbnail image list. AddThumbnail loads the picture file, scales it to the
    // thumbnail size and returns its new index; -1 when the file is no picture,
    // -2 when no image could be allocated.
    virtual int AddThumbnail(const QString& file) = 0;
    virtual void ClearThumbnails() = 0;

    // The grid model changed and should be repainted (any thread).
    virtual void GridChanged() = 0;

    // Dialogs 131, 130 and 100, on the window's thread; true on OK.
    virtual bool RunDownSetDialog(CDlgDownSet& dlg) = 0;
    virtual bool RunSaveSetDialog(CDlgSaveSet& dlg) = 0;
    virtual void ShowAbout() = 0;

    // A download or retry run ended with these counts (its failed pictures among them), just
    // before the controller goes idle. The window offers the failure list from here.
    virtual void DownloadRunEnded(const RunCounts& counts) { (void)counts; }
    // A new listing began: what the last run left belongs to the old list (the failure link goes).
    virtual void ClearRunReport() {}
};
