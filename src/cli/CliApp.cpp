#include "cli/CliApp.h"

#include "app/ConfigFolder.h"
#include "app/ExtraSettings.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "cli/CliBrowserCookies.h"
#include "cli/CliView.h"
#include "cli/Console.h"
#include "cli/RunSummary.h"
#include "listing/AlbumList.h"
#include "listing/SiteTable.h"
#include "samplesites/SampleService.h"
#include "web/CookieStore.h"
#include "web/RateLimit.h"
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
        o.insert(QStringLiteral("max-per-host"), dlg.CurrentHostLimits().maxPerHost);
        o.insert(QStringLiteral("pause"), dlg.CurrentHostLimits().pauseMs);
        o.insert(QStringLiteral("limit-rate"), qint64(dlg.CurrentRateLimit()));
        o.insert(QStringLiteral("write-metadata"), dlg.extra.writeMetadata);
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
    out += QStringLiteral("max-per-host: %1\n").arg(dlg.CurrentHostLimits().maxPerHost);
    out += QStringLiteral("pause: %1\n").arg(dlg.CurrentHostLimits().pauseMs);
    out += QStringLiteral("limit-rate: %1\n").arg(RateLimit::RateText(dlg.CurrentRateLimit()));
    out += QStringLiteral("write-metadata: %1\n")
               .arg(dlg.extra.writeMetadata ? QStringLiteral("on") : QStringLiteral("off"));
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

    // The host limits and the rate cap live beside soft.dat in corvane.ini.
    if (request.maxPerHost || request.pauseMs || request.limitRate) {
        HostLimits& limits = dlg.CurrentHostLimits();
        if (request.maxPerHost) limits.maxPerHost = *request.maxPerHost;
        if (request.pauseMs) limits.pauseMs = *request.pauseMs;
        if (request.limitRate) dlg.CurrentRateLimit() = *request.limitRate;
        if (!SaveExtraSettings(dlg.extra, dlg.startFolder)) {
            console.Error(QStringLiteral("could not write %1: make that folder writable or choose another "
                                         "with --config-dir. The host limits were not kept.")
                              .arg(QDir(dlg.startFolder).filePath(ExtraSettingsFileName())));
            return EXIT_FAILED;
        }
    }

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

// What became of one owner of a run.
struct OwnerResult {
    int status = EXIT_DONE;
    bool stopped = false;    // the user stopped the listing or the download
    bool downloaded = false; // a download ran to its end (its counts below are real)
    bool listOnly = false;
    bool listedNothing = false;
    int selected = 0;
    qint64 pictures = 0;
    RunCounts counts;
    QJsonArray albums;
};

// The counts of several owners as one.
void AddCounts(RunCounts& total, const RunCounts& more) {
    total.saved += more.saved;
    total.present += more.present;
    total.skipped += more.skipped;
    total.failed += more.failed;
    total.notTried += more.notTried;
    total.failures += more.failures;
    if (total.stopMessage.isEmpty()) total.stopMessage = more.stopMessage;
}

// Lists one owner and, for download, downloads the chosen albums. Messages about this owner
// alone (an empty list, a refused download) are printed here; the run's summary is not.
OwnerResult ListAndDownloadOwner(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console,
                                 bool printAlbums) {
    OwnerResult result;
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
    result.albums = AlbumsJson(dlg);
    if (printAlbums) PrintAlbums(dlg, console, request.json);
    if (request.command == CliCommand::List) console.Note(view.ControlText(IDC_STATUS1));
    if (dlg.listFailure.Failed() && count > 0)
        console.Note(
            QStringLiteral("Note: some requests failed; %1.").arg(ListingFailureNote(dlg.listFailure)));
    if (listingStopped) {
        console.Error(QStringLiteral("stopped by the user after %1 albums.").arg(count));
        result.stopped = true;
        result.status = EXIT_FAILED;
        return result;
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
            console.Error(
                QStringLiteral("requests to the site failed; %1.").arg(ListingFailureNote(dlg.listFailure)));
        result.status = EXIT_FAILED;
        result.listedNothing = true;
        return result;
    }
    if (request.command == CliCommand::List) return result;

    if (!SelectAlbums(request, dlg, view, console)) {
        result.status = EXIT_BAD_USAGE;
        return result;
    }
    result.selected = dlg.GetSelectedAlbums().size();

    const qsizetype statusBefore = view.TextHistory(IDC_STATUS1).size();
    const qsizetype reportsBefore = view.DownloadDoneReports().size();
    dlg.job.forceRedownload = request.redownload;
    dlg.OnDownload();
    result.stopped = WaitForRun(dlg, console);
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
        result.status = EXIT_FAILED;
        return result;
    }
    for (const auto& report : view.DownloadDoneReports().mid(reportsBefore))
        result.pictures += report.second;
    result.counts = dlg.job.report.Counts();
    result.downloaded = true;
    result.listOnly = (dlg.CurrentNaming().flags & FLAG_LIST_ONLY) != 0;
    // The albums as they stand after the download (photo listers may rename them).
    result.albums = AlbumsJson(dlg);
    return result;
}

// The end of a download run over every owner: the failed pictures, the JSON, one summary and
// one exit status.
int FinishDownloadRun(const CliRequest& request, const QList<OwnerResult>& owners, CliView& view,
                      Console& console, int worstStatus) {
    RunCounts counts;
    qint64 pictures = 0;
    int selected = 0;
    bool anyDownloaded = false;
    bool allListOnly = true;
    bool stopped = false;
    for (const OwnerResult& o : owners) {
        stopped = stopped || o.stopped;
        if (!o.downloaded) continue;
        anyDownloaded = true;
        AddCounts(counts, o.counts);
        pictures += o.pictures;
        selected += o.selected;
        allListOnly = allListOnly && o.listOnly;
    }
    const bool several = request.addresses.size() > 1;
    if (request.json) {
        QJsonObject o = RunCountsJson(counts);
        if (several) {
            QJsonArray perOwner;
            for (qsizetype i = 0; i < owners.size(); ++i) {
                QJsonObject owner;
                owner.insert(QStringLiteral("address"), request.addresses.value(i));
                owner.insert(QStringLiteral("albums"), owners[i].albums);
                perOwner.append(owner);
            }
            o.insert(QStringLiteral("owners"), perOwner);
        } else if (!owners.isEmpty()) {
            o.insert(QStringLiteral("albums"), owners.front().albums);
        }
        // One listing that gave nothing, alone: an empty array as before.
        if (several || anyDownloaded)
            console.Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
        else if (!owners.isEmpty() && owners.front().listedNothing)
            console.Out(QString::fromUtf8(QJsonDocument(QJsonArray()).toJson()));
    }
    if (!anyDownloaded) return worstStatus != EXIT_DONE ? worstStatus : EXIT_FAILED;
    PrintFailures(console, counts);

    const QString savePath = view.ControlText(IDC_SAVEPATH).trimmed();
    // Any picture not saved (a network failure, a full disk) makes the run a failure: a script
    // must not take an incomplete album for a complete one.
    const bool complete = counts.failed == 0 && counts.stopMessage.isEmpty();
    if (stopped) {
        console.Error(QStringLiteral("pictures: %1.").arg(RunCountsText(counts)));
        console.Error(QStringLiteral("stopped by the user; what was downloaded so far stays under %1.")
                          .arg(Quoted(savePath)));
        return EXIT_FAILED;
    }
    const QString ownersText =
        several ? QStringLiteral(" of %1 owners").arg(request.addresses.size()) : QString();
    if (allListOnly) {
        console.Note(QStringLiteral(
                         "Done: download lists (.lst) of %1 albums%2 written under %3 (flag list-only is on, "
                         "nothing was downloaded).")
                         .arg(selected)
                         .arg(ownersText, savePath));
        return worstStatus;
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
    console.Note(QStringLiteral("Done: %1 pictures of %2 albums%3 (%4), saved under %5.")
                     .arg(pictures)
                     .arg(selected)
                     .arg(ownersText, RunCountsText(counts), savePath));
    return worstStatus;
}

// Every owner in turn with the same options. A stop by the user ends the run; an owner that
// gives nothing does not keep the next from its turn. The worst status wins.
int RunListAndDownload(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console) {
    const bool several = request.addresses.size() > 1;
    const bool downloadJson = request.json && request.command == CliCommand::Download;
    QList<OwnerResult> owners;
    int worst = EXIT_DONE;
    QJsonArray listJson;
    for (const QString& address : request.addresses) {
        CliRequest one = request;
        one.address = address;
        // With several owners, each one's albums follow a header line naming it.
        if (several && !request.json)
            console.Out(QStringLiteral("# %1\n").arg(Console::Printable(address, false)));
        const bool printAlbums = !downloadJson && !(several && request.json);
        owners.append(ListAndDownloadOwner(one, dlg, view, console, printAlbums));
        const OwnerResult& r = owners.back();
        worst = std::max(worst, r.status);
        if (several && request.json && request.command == CliCommand::List) {
            QJsonObject o;
            o.insert(QStringLiteral("address"), address);
            o.insert(QStringLiteral("albums"), r.albums);
            listJson.append(o);
        }
        if (r.stopped) break;
    }
    if (request.command == CliCommand::List) {
        if (several && request.json)
            console.Out(QString::fromUtf8(QJsonDocument(listJson).toJson(QJsonDocument::Indented)));
        return worst;
    }
    return FinishDownloadRun(request, owners, view, console, worst);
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

    if (request.cookiesFromBrowser && !ImportCookiesFromBrowser(*request.cookiesFromBrowser, console))
        return EXIT_BAD_USAGE;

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
        if (request.command != CliCommand::Settings) {
            // This run's own choices; the settings file keeps its values.
            dlg.maxPerHostOverride = request.maxPerHost;
            dlg.pauseMsOverride = request.pauseMs;
            dlg.rateLimitOverride = request.limitRate;
            dlg.metadataOverride = request.writeMetadata;
        }

        if (request.command == CliCommand::Settings)
            result = RunSettings(request, dlg, view, console);
        else
            result = RunListAndDownload(request, dlg, view, console);
        // The controller's threads end before the view and the console they print through.
    }

    const bool cookiesImported = !request.cookiesFile.isEmpty() || request.cookiesFromBrowser;
    if ((request.command != CliCommand::Settings || cookiesImported) && !cookies.Save())
        console.Note(QStringLiteral("Note: the logins could not be saved to %1.")
                         .arg(QDir(configDir).filePath(QStringLiteral("cookies.txt"))));
    SetMessageSink({});
    SetProxy(QString());
    return result;
}
