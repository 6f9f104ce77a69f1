#include "cli/CliApp.h"

#include "app/ConfigFolder.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "cli/CliView.h"
#include "cli/Console.h"
#include "cli/RunSummary.h"
#include "listing/AlbumList.h"
#include "listing/SiteTable.h"
#include "samplesites/SampleService.h"
#include "web/CookieStore.h"
#include "web/URLSource2.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> gStopRequests{0};

void OnStopSignal(int sig) {
    gStopRequests.fetch_add(1);
    // The next one takes the default action: a user who presses Ctrl-C twice wants out now.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
}

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString SiteLabel(int site) {
    const QStringList names = SiteDisplayNames();
    const QString display = site >= 0 && site < names.size() ? names.at(site) : QString();
    return QStringLiteral("%1 (%2, %3)").arg(site).arg(SiteOptionName(site), display);
}

// Waits for the listing or download the controller runs, turning a Ctrl-C into the stop
// request its button makes. Returns true when the user asked to stop.
bool WaitForRun(CCorvaneDlg& dlg, Console& console) {
    bool stopAsked = false;
    while (dlg.IsBusy()) {
        if (!stopAsked && gStopRequests.load() > 0) {
            stopAsked = true;
            // Only a running state becomes a stop request; one that has just ended stays idle,
            // so the stop can never start a new run the way a second button press would.
            uint8_t running = 1;
            dlg.listState.compare_exchange_strong(running, 2);
            running = 1;
            if (dlg.downState.compare_exchange_strong(running, 3)) dlg.job.poolStop = 1;
            console.Note(
                QStringLiteral("Stopping after the current step (press Ctrl-C again to quit at once)..."));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    dlg.WaitIdle();
    return stopAsked || gStopRequests.load() > 0;
}

QString AbsolutePath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool ProxyLooksValid(const QString& proxy) {
    const QString withScheme =
        proxy.contains(QLatin1String("://")) ? proxy : QStringLiteral("http://") + proxy;
    const QUrl url(withScheme, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

QJsonArray AlbumsJson(CCorvaneDlg& dlg) {
    const int count = dlg.albums.Count();
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        const ST_PERLISTRECORD* r = dlg.albums.GetAlbum(i);
        if (!r) continue;
        QJsonObject o;
        o.insert(QStringLiteral("serial"), i + 1);
        o.insert(QStringLiteral("name"), r->strName);
        o.insert(QStringLiteral("count"), r->nCount < 0 ? QJsonValue() : QJsonValue(r->nCount));
        o.insert(QStringLiteral("remark"), RemarkText(r->nFlags));
        o.insert(QStringLiteral("key"), r->strKey);
        o.insert(QStringLiteral("cover"), r->strCover);
        array.append(o);
    }
    return array;
}

void PrintAlbums(CCorvaneDlg& dlg, Console& console, bool json) {
    const int count = dlg.albums.Count();
    if (json) {
        console.Out(QString::fromUtf8(QJsonDocument(AlbumsJson(dlg)).toJson(QJsonDocument::Indented)));
        return;
    }
    // The texts of the list grid (row i + 1 shows album i), so the command line and the
    // window say the same.
    QString out;
    for (int i = 0; i < count; ++i) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << Console::Printable(dlg.grid.GetItemText(i + 1, column), false);
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    console.Out(out);
}

QString FlagState(const NamingRecord& naming, uint16_t bit) {
    return (naming.flags & bit) ? QStringLiteral("on") : QStringLiteral("off");
}

void PrintSlot(CCorvaneDlg& dlg, Console& console, int site, bool json) {
    const DownloadParams& down = dlg.CurrentDownloadParams();
    const NamingRecord& naming = dlg.CurrentNaming();
    static const char* const fileModes[] = {"description", "serial", "address"};
    static const char* const folderModes[] = {"album", "none"};
    const QString fileMode =
        naming.fileMode < 3 ? QLatin1String(fileModes[naming.fileMode]) : QString::number(naming.fileMode);
    const QString folderMode = naming.folderMode < 2 ? QLatin1String(folderModes[naming.folderMode])
                                                     : QString::number(naming.folderMode);
    const QList<std::pair<const char*, QString>> texts = {
        {"file-prefix", NamingText(naming.filePrefix)},
        {"file-suffix", NamingText(naming.fileSuffix)},
        {"replace-from", NamingText(naming.replaceFrom)},
        {"replace-to", NamingText(naming.replaceTo)},
        {"folder-prefix", NamingText(naming.folderPrefix)},
        {"folder-suffix", NamingText(naming.folderSuffix)},
    };
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("site"), site);
        o.insert(QStringLiteral("siteName"), SiteOptionName(site));
        o.insert(QStringLiteral("threads"), down.threadCount);
        o.insert(QStringLiteral("timeout"), down.timeoutSeconds);
        o.insert(QStringLiteral("min-kb"), down.minKB);
        o.insert(QStringLiteral("max-kb"), down.maxKB);
        o.insert(QStringLiteral("file-mode"), fileMode);
        o.insert(QStringLiteral("folder-mode"), folderMode);
        for (const auto& [name, value] : texts)
            o.insert(QLatin1String(name), value);
        QJsonObject flags;
        for (const FlagName& f : FlagNames())
            flags.insert(QLatin1String(f.name), (naming.flags & f.bit) != 0);
        o.insert(QStringLiteral("flags"), flags);
        console.Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
        return;
    }
    QString out;
    out += QStringLiteral("site: %1\n").arg(SiteLabel(site));
    out += QStringLiteral("threads: %1\n").arg(down.threadCount);
    out += QStringLiteral("timeout: %1\n").arg(down.timeoutSeconds);
    out += QStringLiteral("min-kb: %1\n").arg(down.minKB);
    out += QStringLiteral("max-kb: %1\n").arg(down.maxKB);
    out += QStringLiteral("file-mode: %1\n").arg(fileMode);
    for (int i = 0; i < 4; ++i)
        out += QStringLiteral("%1: %2\n")
                   .arg(QLatin1String(texts[i].first), Console::Printable(texts[i].second, false));
    out += QStringLiteral("folder-mode: %1\n").arg(folderMode);
    for (int i = 4; i < 6; ++i)
        out += QStringLiteral("%1: %2\n")
                   .arg(QLatin1String(texts[i].first), Console::Printable(texts[i].second, false));
    for (const FlagName& f : FlagNames())
        out += QStringLiteral("flag %1: %2\n").arg(QLatin1String(f.name), FlagState(naming, f.bit));
    console.Out(out);
}

const char* NamingOptionName(int editId) {
    switch (editId) {
    case CDlgSaveSet::EDIT_FILE_PREFIX:
        return "file-prefix";
    case CDlgSaveSet::EDIT_FILE_SUFFIX:
        return "file-suffix";
    case CDlgSaveSet::EDIT_REPLACE_FROM:
        return "replace-from";
    case CDlgSaveSet::EDIT_REPLACE_TO:
        return "replace-to";
    case CDlgSaveSet::EDIT_FOLDER_PREFIX:
        return "folder-prefix";
    case CDlgSaveSet::EDIT_FOLDER_SUFFIX:
        return "folder-suffix";
    default:
        return "?";
    }
}

int RunSettings(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console) {
    const int site = request.site >= 0 ? request.site : int(SITE_NETEASE);
    view.SelectSite(site);
    dlg.OnSiteChanged();

    const CliSettingChanges& changes = request.settings;
    if (!changes.downloadEdits.isEmpty()) {
        // Dialog 131 as the window runs it: its 确 定 decides, and shows "参数错误" itself.
        CDlgDownSet dialog(dlg.CurrentDownloadParams());
        for (const auto& [editId, text] : changes.downloadEdits)
            dialog.SetText(editId, text);
        if (!dialog.OnOK(&view)) {
            console.Error(QStringLiteral("the download settings were refused: --threads must be 1..15 and "
                                         "--timeout 10 or more. Nothing was changed."));
            return EXIT_BAD_USAGE;
        }
    }
    if (!changes.namingEdits.isEmpty() || changes.fileMode || changes.folderMode) {
        CDlgSaveSet dialog(dlg.CurrentNaming());
        for (const auto& [editId, text] : changes.namingEdits) {
            if (text.size() > kNamingTextMax)
                console.Note(QStringLiteral("Note: --%1 keeps only its first %2 characters: %3")
                                 .arg(QLatin1String(NamingOptionName(editId)))
                                 .arg(kNamingTextMax)
                                 .arg(Quoted(text.left(kNamingTextMax))));
            dialog.SetText(editId, text);
        }
        if (changes.fileMode) dialog.fileMode = *changes.fileMode;
        if (changes.folderMode) dialog.folderMode = *changes.folderMode;
        dialog.OnOK();
    }
    NamingRecord& naming = dlg.CurrentNaming();
    for (const auto& [bit, on] : changes.flags)
        naming.flags = on ? uint16_t(naming.flags | bit) : uint16_t(naming.flags & ~bit);

    if (!changes.IsEmpty() && !SaveSettings(dlg.settings, dlg.startFolder)) {
        console.Error(QStringLiteral("could not write %1: make that folder writable or choose another "
                                     "with --config-dir. The settings were not kept.")
                          .arg(QDir(dlg.startFolder).filePath(QStringLiteral("soft.dat"))));
        return EXIT_FAILED;
    }
    PrintSlot(dlg, console, site, request.json);
    return EXIT_DONE;
}

// Checks the requested serials against the list and selects their rows, as a user
// selects them in the grid.
bool SelectAlbums(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console) {
    if (request.albums.isEmpty()) return true; // the listing has selected every album, as the window does
    const int count = dlg.albums.Count();
    for (const AlbumRange& range : request.albums) {
        if (range.last > count) {
            const QString asked = range.first == range.last
                                      ? QString::number(range.first)
                                      : QStringLiteral("%1-%2").arg(range.first).arg(range.last);
            console.Error(
                QStringLiteral("--albums %1: only %2 albums were listed; give serials from 1 to %2.")
                    .arg(asked)
                    .arg(count));
            return false;
        }
    }
    view.SetControlChecked(IDC_SELECTALL, false);
    dlg.grid.ClearSelection();
    for (const AlbumRange& range : request.albums)
        for (int serial = range.first; serial <= range.last; ++serial)
            dlg.grid.SetRowSelected(serial, true); // list layout: row i + 1 shows album i
    return true;
}

int RunListAndDownload(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console) {
    view.SetControlText(IDC_INPUT, request.address);
    dlg.OnInputChanged();
    if (request.site >= 0) {
        view.SelectSite(request.site);
        dlg.OnSiteChanged();
    }
    const int site = view.SelectedSite();

    dlg.OnGetAlbums();
    const bool listingStopped = WaitForRun(dlg, console);
    const int count = dlg.albums.Count();
    // A download with --json prints one object at its end: the albums and what became of the
    // pictures.
    const bool downloadJson = request.json && request.command == CliCommand::Download;
    if (!downloadJson) PrintAlbums(dlg, console, request.json);
    if (request.command == CliCommand::List) console.Note(view.ControlText(IDC_STATUS1));
    if (dlg.listFailure.Failed() && count > 0)
        console.Note(
            QStringLiteral("Note: some requests failed; %1.").arg(ListingFailureNote(dlg.listFailure)));
    if (listingStopped) {
        console.Error(QStringLiteral("stopped by the user after %1 albums.").arg(count));
        return EXIT_FAILED;
    }
    if (count == 0) {
        if (!dlg.sites->HasSite(site))
            console.Error(
                QStringLiteral("site %1 has no album lister: choose the service of the address with "
                               "--site.")
                    .arg(SiteLabel(site)));
        else
            console.Error(
                QStringLiteral("no albums were listed for %1 on site %2. Check the address and the site "
                               "(--site); albums only friends may see need a login: log in with a "
                               "browser and import its cookies with --cookies FILE.")
                    .arg(Console::Printable(Quoted(request.address), false), SiteLabel(site)));
        if (dlg.listFailure.Failed())
            console.Error(QStringLiteral("requests to the site failed; %1.")
                              .arg(ListingFailureNote(dlg.listFailure)));
        if (downloadJson) console.Out(QString::fromUtf8(QJsonDocument(QJsonArray()).toJson()));
        return EXIT_FAILED;
    }
    if (request.command == CliCommand::List) return EXIT_DONE;

    if (!SelectAlbums(request, dlg, view, console)) return EXIT_BAD_USAGE;
    const int selected = dlg.GetSelectedAlbums().size();

    const qsizetype statusBefore = view.TextHistory(IDC_STATUS1).size();
    const qsizetype reportsBefore = view.DownloadDoneReports().size();
    dlg.job.forceRedownload = request.redownload;
    dlg.OnDownload();
    const bool downloadStopped = WaitForRun(dlg, console);
    console.EndLiveLine();

    const QString savePath = view.ControlText(IDC_SAVEPATH).trimmed();
    bool ended = false;
    for (const QString& text : view.TextHistory(IDC_STATUS1).mid(statusBefore))
        ended = ended || text.startsWith(QStringLiteral("下载完毕"));
    if (!ended) {
        if (savePath.isEmpty())
            console.Error(
                QStringLiteral("the download was refused: the save path is empty. Give the folder to "
                               "save under with --save DIR."));
        else
            console.Error(
                QStringLiteral("the download was refused: the save folder %1 cannot be created. Choose a "
                               "folder you can write to with --save DIR.")
                    .arg(Quoted(savePath)));
        return EXIT_FAILED;
    }
    qint64 pictures = 0;
    const auto reports = view.DownloadDoneReports().mid(reportsBefore);
    for (const auto& report : reports)
        pictures += report.second;
    const RunCounts counts = dlg.job.report.Counts();
    PrintFailures(console, counts);
    if (downloadJson) {
        QJsonObject o = RunCountsJson(counts);
        o.insert(QStringLiteral("albums"), AlbumsJson(dlg));
        console.Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
    }
    // Any picture not saved (a network failure, a full disk) makes the run a failure: a script
    // must not take an incomplete album for a complete one.
    const bool complete = counts.failed == 0 && counts.stopMessage.isEmpty();
    if (downloadStopped) {
        console.Error(QStringLiteral("pictures: %1.").arg(RunCountsText(counts)));
        console.Error(QStringLiteral("stopped by the user; what was downloaded so far stays under %1.")
                          .arg(Quoted(savePath)));
        return EXIT_FAILED;
    }
    const bool listOnly = (dlg.CurrentNaming().flags & FLAG_LIST_ONLY) != 0;
    if (listOnly) {
        console.Note(
            QStringLiteral("Done: download lists (.lst) of %1 albums written under %2 (flag list-only is on, "
                           "nothing was downloaded).")
                .arg(selected)
                .arg(savePath));
        return EXIT_DONE;
    }
    if (pictures == 0) {
        console.Error(
            QStringLiteral("no picture was found in the %1 selected albums. Albums only friends may see, "
                           "and password albums, need a login: log in with a browser and import its "
                           "cookies with --cookies FILE.")
                .arg(selected));
        return EXIT_FAILED;
    }
    if (!complete) {
        console.Error(QStringLiteral("%1 of %2 pictures were not saved (%3); run the same download again to "
                                     "fetch only the missing ones.")
                          .arg(counts.failed + counts.notTried)
                          .arg(pictures)
                          .arg(RunCountsText(counts)));
        return EXIT_FAILED;
    }
    console.Note(QStringLiteral("Done: %1 pictures of %2 albums (%3), saved under %4.")
                     .arg(pictures)
                     .arg(selected)
                     .arg(RunCountsText(counts), savePath));
    return EXIT_DONE;
}

} // namespace

void InstallStopHandler() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a question waiting on the terminal returns, and is answered no.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int RunCli(const CliRequest& request) {
    const bool errTerminal = isatty(STDERR_FILENO) != 0;
    const bool inTerminal = isatty(STDIN_FILENO) != 0;
    Console console(errTerminal, request.command == CliCommand::Download);

    const QString configDir = AbsolutePath(ConfigFolderFor(request.configDir));
    if (!QFileInfo(configDir).isDir() && !QDir().mkpath(configDir)) {
        console.Error(QStringLiteral("the config folder %1 cannot be created: give an existing folder with "
                                     "--config-dir DIR.")
                          .arg(Quoted(configDir)));
        return EXIT_BAD_USAGE;
    }

    CookieStore& cookies = CookieStore::Instance();
    if (!cookies.Load(configDir))
        console.Note(QStringLiteral("Note: the saved logins in %1 could not be read; going on without them.")
                         .arg(QDir(configDir).filePath(QStringLiteral("cookies.txt"))));
    if (!request.cookiesFile.isEmpty()) {
        const QFileInfo file(request.cookiesFile);
        if (!file.isFile() || !file.isReadable() || !cookies.ImportNetscapeFile(file.absoluteFilePath())) {
            console.Error(QStringLiteral("cannot import cookies from %1: give a readable cookies.txt in the "
                                         "Netscape format, as a browser's cookie export writes it.")
                              .arg(Quoted(request.cookiesFile)));
            return EXIT_BAD_USAGE;
        }
    }

    SetMessageSink(
        [&console](const QString& text, const QString& caption) { console.Message(text, caption); });

    std::unique_ptr<SampleService> demo;
    if (request.demo && request.command != CliCommand::Settings) {
        demo = std::make_unique<SampleService>();
        if (!demo->Start()) {
            console.Error(
                QStringLiteral("the bundled sample service could not start (its samples are looked for in "
                               "%1). Run without --demo.")
                    .arg(SampleService::DefaultDataDir()));
            SetMessageSink({});
            return EXIT_FAILED;
        }
        SetProxy(demo->ProxyUrl());
        console.Note(QStringLiteral("Demo: every request is answered by the bundled sample service."));
    } else if (!request.proxy.isEmpty()) {
        if (!ProxyLooksValid(request.proxy)) {
            console.Error(
                QStringLiteral("--proxy: not a proxy address; give one such as http://127.0.0.1:8080."));
            SetMessageSink({});
            return EXIT_BAD_USAGE;
        }
        SetProxy(request.proxy);
    }

    int result = EXIT_DONE;
    {
        CliView view(console, request.answer, inTerminal);
        CCorvaneDlg dlg(&view);
        dlg.OnInitDialog(configDir);
        if (dlg.settingsRepair.repaired) {
            QString note = QStringLiteral("Note: %1 was damaged (%2) and has been repaired")
                               .arg(QDir(configDir).filePath(QStringLiteral("soft.dat")),
                                    dlg.settingsRepair.problems.join(QStringLiteral(", ")));
            note += dlg.settingsRepair.backupPath.isEmpty()
                        ? QStringLiteral("; the old file could not be kept.")
                        : QStringLiteral("; the old file is kept as %1.").arg(dlg.settingsRepair.backupPath);
            console.Note(note);
        }
        // The window's save-path box starts as the working directory, whatever the start folder.
        QString savePath = QDir::currentPath();
        if (request.saveGiven)
            savePath = request.saveDir.trimmed().isEmpty() ? request.saveDir : AbsolutePath(request.saveDir);
        view.SetControlText(IDC_SAVEPATH, savePath);
        dlg.OnFirstTimerTick();

        if (request.command == CliCommand::Settings)
            result = RunSettings(request, dlg, view, console);
        else
            result = RunListAndDownload(request, dlg, view, console);
        // The controller's threads end before the view and the console they print through.
    }

    if ((request.command != CliCommand::Settings || !request.cookiesFile.isEmpty()) && !cookies.Save())
        console.Note(QStringLiteral("Note: the logins could not be saved to %1.")
                         .arg(QDir(configDir).filePath(QStringLiteral("cookies.txt"))));
    SetMessageSink({});
    SetProxy(QString());
    return result;
}
