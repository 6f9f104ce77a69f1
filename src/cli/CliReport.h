#pragma once
// What the command line prints beside a run: the album lines of list, the albums as JSON, and
// the end of a download run over every owner (the failed pictures, one summary, the albums
// not downloaded whole, one exit status).

#include "app/RunEvents.h"
#include "cli/CliApp.h"
#include "cli/CliOptions.h"
#include "cli/CliValues.h"

#include <QJsonArray>
#include <QList>
#include <QString>

class CCorvaneDlg;
class Console;

// What became of one owner of a run.
struct OwnerResult {
    QString address;
    int status = EXIT_DONE;
    bool stopped = false;    // the user stopped the listing or the download
    bool downloaded = false; // a download ran to its end (its counts below are real)
    bool listOnly = false;
    bool listedNothing = false;
    int selected = 0;
    qint64 pictures = 0;
    RunCounts counts;
    QJsonArray albums; // every album listed, each with the owner's address
    QList<int> chosen; // the albums --albums selects (all when it is not given)
    QList<AlbumResult> outcomes;
};

// "2 (netease, 网易相册)"
QString SiteLabel(int site);

// The albums of the list as JSON objects (serial, name, count, remark, key, cover, owner).
QJsonArray AlbumsJson(CCorvaneDlg& dlg, const QString& owner);
// One line per chosen album: serial, name, count and remark, in the words the window's list uses.
void PrintAlbumLines(CCorvaneDlg& dlg, Console& console, const QList<int>& chosen);
// The album indices the requested serials name (all albums when none were asked for); false,
// after saying so, when a serial is beyond the list.
bool ChosenAlbums(const CliRequest& request, CCorvaneDlg& dlg, Console& console, QList<int>& chosen);

// list --json: one array of the chosen albums of every owner, whatever their number.
void PrintListJson(Console& console, const QList<OwnerResult>& owners);
// The end of a download run over every owner, saved under savePath; returns the exit status.
int FinishDownloadRun(const CliRequest& request, const QList<OwnerResult>& owners, const QString& savePath,
                      Console& console, int worstStatus);
