#include "cli/CliApp.h"

#include "app/ConfigFolder.h"
#include "app/ExtraSettings.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/RunEvents.h"
#include "cli/CliBrowserCookies.h"
#include "cli/CliReport.h"
#include "cli/CliSettingsCommand.h"
#include "cli/CliView.h"
#include "cli/CliWords.h"
#include "download/DownloadJob.h"
#include "cli/Console.h"
#include "cli/RunSummary.h"
#include "listing/AlbumList.h"
#include "listing/SiteTable.h"
#include "samplesites/SampleService.h"
#include "web/CookieLines.h"
#include "web/CookieStore.h"
#include "web/RateLimit.h"
#include "web/URLSource2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Raised only by the signal handler and never reset, so once a stop has come, each later Wait in
// this process reports it too. It is atomic because the handler can interrupt a thread at any
// point.
std::atomic<int> gStopRequests{0};

// Runs in signal context, so it keeps to an atomic add and to sigemptyset and sigaction, which
// POSIX allows there. Locking, allocating or calling Qt here could deadlock; the polling loop in
// RunWaiter::Wait does the real work.
void OnStopSignal(int sig) {
    gStopRequests.fetch_add(1);
    // The next one takes the default action: a user who presses Ctrl-C twice wants out now.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Only the signal that arrived is reset: after one SIGINT, a first SIGTERM still lands in this
    // handler and raises the count to 2.
    sigaction(sig, &dfl, nullptr);
}


// Hears the end of the listing or download the engine runs.
class RunWaiter : public RunObserver {
public:
    // The mutex and the flag are already constructed when this body runs, so a callback may arrive
    // as soon as the observer is added.
    explicit RunWaiter(CCorvaneDlg& dlg) : dlg_(dlg) { dlg_.AddObserver(this); }
    // Leaves the observer list while the members still exist. The waiter must therefore be
    // destroyed before the dialog it refers to.
    ~RunWaiter() override { dlg_.RemoveObserver(this); }
    // The dialog holds this object's address, so a copy would not be registered and would never
    // hear an end.
    RunWaiter(const RunWaiter&) = delete;
    RunWaiter& operator=(const RunWaiter&) = delete;

    // The result is stored and the flag set under one lock, so a waiter that sees ended_ true also
    // sees the whole result.
    void ListingEnded(const ListingResult& result) override {
        std::lock_guard lock(mutex_);
        listing_ = result;
        ended_ = true;
        changed_.notify_all();
    }
    void RunEnded(const RunResult& result) override {
        std::lock_guard lock(mutex_);
        run_ = result;
        ended_ = true;
        changed_.notify_all();
    }

    // Before a listing or download is started.
    void Expect() {
        std::lock_guard lock(mutex_);
        ended_ = false;
    }
    // Waits for the end of what was started, turning a Ctrl-C into the engine's stop. Returns
    // true when the user asked to stop.
    bool Wait(Console& console) {
        bool stopAsked = false;
        std::unique_lock lock(mutex_);
        while (!ended_) {
            // A signal cannot wake a condition variable: look at it now and then.
            changed_.wait_for(lock, std::chrono::milliseconds(50));
            if (!stopAsked && gStopRequests.load() > 0) {
                stopAsked = true;
                lock.unlock();
                dlg_.RequestStop();
                console.Note(QCoreApplication::translate(
                    "corvane-cli", "Stopping after the current step (press Ctrl-C again to quit at once)..."));
                lock.lock();
            }
        }
        lock.unlock();
        dlg_.WaitIdle();
        return stopAsked || gStopRequests.load() > 0;
    }
    ListingResult Listing() {
        std::lock_guard lock(mutex_);
        return listing_;
    }
    RunResult Run() {
        std::lock_guard lock(mutex_);
        return run_;
    }

private:
    CCorvaneDlg& dlg_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Shared by listings and downloads, so one waiter can follow only one operation at a time,
    // each preceded by its own Expect.
    bool ended_ = false;
    ListingResult listing_;
    RunResult run_;
};

// Resolves against the working directory and folds dot segments: from /home/u, "../x/./y" becomes
// /home/x/y. An absolute path is only tidied, and an empty one becomes the working directory,
// which is why RunCli keeps an empty --save away from here.
QString AbsolutePath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Checks the form only; nothing is contacted. Without the added scheme, "localhost:8080" would
// parse with "localhost" as the scheme and no host. The prefixed text serves this test alone:
// RunCli passes the proxy on as the user typed it.
bool ProxyLooksValid(const QString& proxy) {
    const QString withScheme =
        proxy.contains(QLatin1String("://")) ? proxy : QStringLiteral("http://") + proxy;
    const QUrl url(withScheme, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}


// Lists one owner and, for download, downloads the chosen albums. Messages about this owner
// alone (an empty list, a refused download) are printed here; the run's summary is not.
OwnerResult ListAndDownloadOwner(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console,
                                 const QString& savePath) {
    OwnerResult result;
    result.address = request.address;
    const int site = request.site >= 0 ? request.site : SiteForInput(request.address, view.SelectedSite());

    RunWaiter waiter(dlg);
    waiter.Expect();
    if (!dlg.StartListing(request.address, site)) {
        console.Error(QStringLiteral("the listing could not start."));
        result.status = EXIT_FAILED;
        return result;
    }
    const bool listingStopped = waiter.Wait(console);
    const ListingResult listing = waiter.Listing();
    const int count = listing.albums;
    result.albums = AlbumsJson(dlg, request.address);
    // list --albums prints the albums it names; download prints the whole list it chooses from.
    const bool listAll = request.command == CliCommand::Download || count == 0;
    if (!listAll && !ChosenAlbums(request, dlg, console, result.chosen)) {
        result.status = EXIT_BAD_USAGE;
        return result;
    }
    if (listAll)
        for (int i = 0; i < count; ++i)
            result.chosen.append(i);
    // A dry run's standard output is its files or addresses alone, ready for another program.
    const bool dryRun = request.simulate || request.getUrls;
    if (!request.json && !dryRun) PrintAlbumLines(dlg, console, result.chosen);
    if (listing.failure.Failed() && count > 0)
        console.Note(QCoreApplication::translate("corvane-cli", "Note: some requests failed; %1.").arg(ListingFailureNote(listing.failure)));
    if (listingStopped) {
        console.Error(QCoreApplication::translate("corvane-cli", "stopped by the user after %1 albums.").arg(count));
        result.stopped = true;
        result.status = EXIT_FAILED;
        return result;
    }
    if (count == 0 && request.addresses.size() > 1) {
        // One line per owner that gave nothing: a run over a thousand owners stays readable.
        QString why = !listing.hasLister ? QStringLiteral("site %1 has no album lister").arg(SiteLabel(site))
                      : listing.failure.Failed() ? ListingFailureNote(listing.failure)
                                                 : QStringLiteral("check the address and the site (--site)");
        console.Error(QStringLiteral("no albums were listed for %1: %2.")
                          .arg(Console::Printable(Quoted(request.address), false), why));
        result.status = EXIT_FAILED;
        result.listedNothing = true;
        return result;
    }
    if (listing.NeverReachedTheService()) {
        // No request reached the service: the address and a login are not what is wrong.
        console.Error(QStringLiteral("requests to the site failed; %1.").arg(ListingFailureNote(listing.failure)));
        result.status = EXIT_FAILED;
        result.listedNothing = true;
        return result;
    }
    if (count == 0) {
        if (!listing.hasLister)
            console.Error(
                QStringLiteral("site %1 has no album lister: choose the service of the address with "
                               "--site.")
                    .arg(SiteLabel(site)));
        else
            console.Error(
                QCoreApplication::translate("corvane-cli",
                                            "no albums were listed for %1 on site %2. Check the address and the "
                                            "site (--site); albums only friends may see need a login: log in with "
                                            "a browser and import its cookies with --cookies FILE.")
                    .arg(Console::Printable(Quoted(request.address), false), SiteLabel(site)));
        if (listing.failure.Failed())
            console.Error(
                QStringLiteral("requests to the site failed; %1.").arg(ListingFailureNote(listing.failure)));
        result.status = EXIT_FAILED;
        result.listedNothing = true;
        return result;
    }
    if (request.command == CliCommand::List) return result;

    QList<int> chosen;
    if (!ChosenAlbums(request, dlg, console, chosen)) {
        result.status = EXIT_BAD_USAGE;
        return result;
    }
    result.selected = chosen.size();

    if (dryRun) {
        const bool urls = request.getUrls;
        dlg.dryRun = [&console, urls](const DownloadJob& album) {
            QString out;
            for (int i = 0; i < album.ItemCount(); ++i)
                out += (urls ? album.items.at(i).url : album.baseFolder + album.items.at(i).path) + QLatin1Char('\n');
            console.Out(out);
        };
    }
    waiter.Expect();
    if (!dlg.StartDownload(chosen, savePath)) {
        console.Error(QStringLiteral("the download could not start."));
        result.status = EXIT_FAILED;
        return result;
    }
    result.stopped = waiter.Wait(console);
    console.EndLiveLine();
    dlg.dryRun = nullptr;
    const RunResult run = waiter.Run();

    if (run.end == RunResult::End::Refused) {
        if (run.refusalKind == RunResult::Refusal::NoSavePath)
            console.Error(
                QStringLiteral("the download was refused: the save path is empty. Give the folder to "
                               "save under with --save DIR."));
        else
            console.Error(
                QStringLiteral("the download was refused: the save folder %1 cannot be created. Choose a "
                               "folder you can write to with --save DIR.")
                    .arg(Quoted(run.savePath)));
        result.status = EXIT_FAILED;
        return result;
    }
    result.pictures = run.pictures;
    result.counts = run.counts;
    result.downloaded = true;
    result.listOnly = run.listOnly;
    result.outcomes = run.albums;
    // The albums as they stand after the download (photo listers may rename them).
    result.albums = AlbumsJson(dlg, request.address);
    return result;
}


// Every owner in turn with the same options. A stop by the user ends the run; an owner that
// gives nothing does not keep the next from its turn. The worst status wins.
int RunListAndDownload(const CliRequest& request, CCorvaneDlg& dlg, CliView& view, Console& console,
                       const QString& savePath) {
    const bool several = request.addresses.size() > 1;
    QList<OwnerResult> owners;
    int worst = EXIT_DONE;
    const RunNarrator narrator(dlg, console);
    for (const QString& address : request.addresses) {
        CliRequest one = request;
        one.address = address;
        // With several owners, each one's albums follow a header line naming it.
        if (several && !request.json)
            console.Out(QStringLiteral("# %1\n").arg(Console::Printable(address, false)));
        owners.append(ListAndDownloadOwner(one, dlg, view, console, savePath));
        const OwnerResult& r = owners.back();
        worst = std::max(worst, r.status);
        if (r.stopped) break;
    }
    if (request.command == CliCommand::List) {
        if (request.json) PrintListJson(console, owners);
        return worst;
    }
    return FinishDownloadRun(request, owners, savePath, console, worst);
}

// The addresses no service recognises: a web address (scheme and host) whose host no service's
// domains name. A bare user name or number goes to the site chosen, and --site decides alone.
QStringList UnrecognisedAddresses(const CliRequest& request) {
    QStringList unknown;
    if (request.site >= 0) return unknown;
    for (const QString& address : request.addresses) {
        const QUrl url(address);
        if (url.scheme().isEmpty() || url.host().isEmpty()) continue;
        if (SiteForInput(address, -1) < 0) unknown << address;
    }
    return unknown;
}

// Why pictures cannot be saved under the folder, before anything is listed; empty when they can.
// Nothing is made here: the first picture makes the folders on its way, as the window's do.
QString SaveFolderProblem(const QString& folder) {
    QFileInfo info(folder);
    if (info.exists()) {
        if (!info.isDir()) return QStringLiteral("the save folder %1 is a file").arg(Quoted(folder));
        if (!info.isWritable()) return QStringLiteral("the save folder %1 is not writable").arg(Quoted(folder));
        return QString();
    }
    // The nearest level that exists decides whether the rest can be made.
    QString level = info.absoluteFilePath();
    while (!QFileInfo::exists(level) && QFileInfo(level).absolutePath() != level)
        level = QFileInfo(level).absolutePath();
    const QFileInfo existing(level);
    if (!existing.isDir())
        return QStringLiteral("the save folder %1 cannot be created: %2 is a file")
            .arg(Quoted(folder), Quoted(level));
    if (!existing.isWritable())
        return QStringLiteral("the save folder %1 cannot be created: %2 is not writable")
            .arg(Quoted(folder), Quoted(level));
    return QString();
}

// A cookies.txt to import: why it cannot be read, or every line that is no cookie with its
// number (the store leaves such lines out).
bool CheckCookiesFile(const QString& path, Console& console) {
    const QFileInfo file(path);
    QString why;
    if (!file.exists())
        why = QStringLiteral("there is no such file");
    else if (file.isDir())
        why = QStringLiteral("it is a folder");
    else if (!file.isReadable())
        why = QStringLiteral("it is not readable");
    QFile in(path);
    if (why.isEmpty() && !in.open(QIODevice::ReadOnly)) why = in.errorString();
    if (!why.isEmpty()) {
        console.Error(QStringLiteral("cannot import cookies from %1: %2. Give a readable cookies.txt in the "
                                     "Netscape format, as a browser's cookie export writes it.")
                          .arg(Quoted(path), why));
        return false;
    }
    int number = 0;
    for (const QByteArray& raw : in.readAll().split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || (line.startsWith('#') && !line.startsWith("#HttpOnly_"))) continue;
        StoredCookie cookie;
        if (!CookieLines::ParseNetscapeLine(raw, cookie))
            console.Note(QStringLiteral("Note: %1 line %2 is no cookie (a cookies.txt line holds seven fields "
                                        "separated by tabs); it was left out.")
                             .arg(Quoted(path))
                             .arg(number));
    }
    return true;
}

} // namespace

// Acts on the whole process. RunCli does not call it, so the caller must do so before starting a
// run that should stop in an orderly way.
void InstallStopHandler() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a question waiting on the terminal returns, and is answered no.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    // A polite kill gets the same treatment as Ctrl-C: the first asks the engine to stop, the
    // second ends the process.
    sigaction(SIGTERM, &action, nullptr);
}

int RunCli(const CliRequest& request) {
    const bool errTerminal = isatty(STDERR_FILENO) != 0;
    const bool inTerminal = isatty(STDIN_FILENO) != 0;
    Console console(errTerminal, request.talk);

    // Refused before any request, and before any file is touched.
    const QStringList unknown = UnrecognisedAddresses(request);
    for (const QString& address : unknown)
        console.Error(QCoreApplication::translate("corvane-cli", "no supported service recognises %1; corvane-cli --help lists them.")
                          .arg(Console::Printable(address, false)));
    if (!unknown.isEmpty()) return EXIT_BAD_USAGE;
    // The window's save-path box starts as the working directory, whatever the start folder.
    QString savePath = QDir::currentPath();
    if (request.saveGiven)
        savePath = request.saveDir.trimmed().isEmpty() ? request.saveDir : AbsolutePath(request.saveDir);
    if (request.command == CliCommand::Download && !request.simulate && !request.getUrls &&
        !savePath.trimmed().isEmpty()) {
        const QString problem = SaveFolderProblem(savePath);
        if (!problem.isEmpty()) {
            console.Error(problem + QStringLiteral(". Choose a folder you can write to with --save DIR."));
            return EXIT_BAD_USAGE;
        }
    }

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
        if (!CheckCookiesFile(request.cookiesFile, console)) return EXIT_BAD_USAGE;
        const QFileInfo file(request.cookiesFile);
        if (!cookies.ImportNetscapeFile(file.absoluteFilePath())) {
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
        console.Note(QCoreApplication::translate("corvane-cli", "Demo: every request is answered by the bundled sample service."));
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
        dlg.OnFirstTimerTick();
        if (!request.caFile.isEmpty()) {
            // For this run, in place of the one the settings keep.
            QString caError;
            if (!SetExtraCaFile(AbsolutePath(request.caFile), &caError)) {
                console.Error(QStringLiteral("--cacert: %1").arg(caError));
                result = EXIT_BAD_USAGE;
            }
        }
        if (result != EXIT_BAD_USAGE && request.command != CliCommand::Settings) {
            // A file without a certificate would fail every https request naming nothing. (The
            // settings command stays open, so that the file can be changed.)
            const QString problem = TrustProblemAtStart(
                request.caFile.isEmpty() ? dlg.extra.caFile : QString(),
                QDir(configDir).filePath(QStringLiteral("corvane.ini")) + QStringLiteral(" (general/ca-file)"));
            if (!problem.isEmpty()) {
                console.Error(problem);
                result = EXIT_BAD_USAGE;
            }
        }
        if (request.command != CliCommand::Settings) {
            // This run's own choices; the settings file keeps its values.
            dlg.maxPerHostOverride = request.maxPerHost;
            dlg.pauseMsOverride = request.pauseMs;
            dlg.rateLimitOverride = request.limitRate;
            dlg.metadataOverride = request.writeMetadata;
            dlg.redownloadOverride = request.redownload;
            // --threads and --timeout of a run hold for every site of it, in memory only: outside
            // the settings command nothing writes soft.dat.
            for (DownloadParams& params : dlg.settings.down) {
                if (request.threads) params.threadCount = uint16_t(*request.threads);
                if (request.timeoutSeconds) params.timeoutSeconds = uint16_t(*request.timeoutSeconds);
            }
        }

        if (result == EXIT_BAD_USAGE)
            ; // nothing runs with a certificate file that cannot be used
        else if (request.command == CliCommand::Settings)
            result = RunSettings(request, dlg, view, console);
        else
            result = RunListAndDownload(request, dlg, view, console, savePath);
        // The controller's threads end before the view and the console they print through.
    }

    const bool cookiesImported = !request.cookiesFile.isEmpty() || request.cookiesFromBrowser;
    const QString cookiesFile = QDir(configDir).filePath(QStringLiteral("cookies.txt"));
    if (cookiesImported) {
        // Keeping them was asked for: a run done but for that has not done its job.
        if (!KeepImportedCookies(console, cookiesFile) && result == EXIT_DONE) result = EXIT_FAILED;
    } else if (request.command != CliCommand::Settings && !cookies.Save()) {
        console.Note(QStringLiteral("Note: the logins could not be saved to %1.").arg(cookiesFile));
    }
    SetMessageSink({});
    SetProxy(QString());
    return result;
}
