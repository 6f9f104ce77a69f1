#include "cli/CliApp.h"

#include "app/ConfigFolder.h"
#include "app/ExtraSettings.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/RunEvents.h"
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
#include <condition_variable>
#include <mutex>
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

// Hears the end of the listing or download the engine runs.
class RunWaiter : public RunObserver {
public:
    explicit RunWaiter(CCorvaneDlg& dlg) : dlg_(dlg) { dlg_.AddObserver(this); }
    ~RunWaiter() override { dlg_.RemoveObserver(this); }
    RunWaiter(const RunWaiter&) = delete;
    RunWaiter& operator=(const RunWaiter&) = delete;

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
                console.Note(QStringLiteral(
                    "Stopping after the current step (press Ctrl-C again to quit at once)..."));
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
    bool ended_ = false;
    ListingResult listing_;
    RunResult run_;
};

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
    if (json) {
        console.Out(QString::fromUtf8(QJsonDocument(AlbumsJson(dlg)).toJson(QJsonDocument::Indented)));
        return;
    }
    // Serial, name, count and remark, in the words the window's list uses.
    QString out;
    const int count = dlg.albums.Count();
    for (int i = 0; i < count; ++i) {
        const ST_PERLISTRECORD* r = dlg.albums.GetAlbum(i);
        if (!r) continue;
        const QStringList cells = {QString::number(i + 1), Console::Printable(r->strName, false),
                                   CountText(r->nCount), RemarkText(r->nFlags)};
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
        if (!dlg.SaveExtraSettings()) {
            console.Error(QStringLiteral("could not write %1: make that folder writable or choose another "
                                         "with --config-dir. The host limits were not kept.")
                              .arg(QDir(dlg.startFolder).filePath(ExtraSettingsFileName())));
            return EXIT_FAILED;
        }
    }

    if (!changes.IsEmpty() && !dlg.SaveSettings()) {
        console.Error(QStringLiteral("could not write %1: make that folder writable or choose another "
                                     "with --config-dir. The settings were not kept.")
                          .arg(QDir(dlg.startFolder).filePath(QStringLiteral("soft.dat"))));
        return EXIT_FAILED;
    }
    PrintSlot(dlg, console, site, request.json);
    return EXIT_DONE;
}

// The album indices the requested serials name (all albums when none were asked for); false
// when a serial is beyond the list.
bool ChosenAlbums(const CliRequest& request, CCorvaneDlg& dlg, Console& console, QList<int>& chosen) {
    const int count = dlg.albums.Count();
    chosen.clear();
    if (request.albums.isEmpty()) {
        for (int i = 0; i < count; ++i)
            chosen.append(i);
        return true;
    }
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
    // In list order, each once, as a selection in the window's list gives them.
    for (int i = 0; i < count; ++i) {
        for (const AlbumRange& range : request.albums) {
            if (i + 1 >= range.first && i + 1 <= range.last) {
                chosen.append(i);
                break;
            }
        }
    }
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
    QList<AlbumResult> outcomes;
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
    result.albums = AlbumsJson(dlg);
    if (printAlbums) PrintAlbums(dlg, console, request.json);
    if (request.command == CliCommand::List && listing.refusal.isEmpty())
        console.Note(QStringLiteral("获取相册列表完成，共%1个").arg(count));
    if (listing.failure.Failed() && count > 0)
        console.Note(QStringLiteral("Note: some requests failed; %1.").arg(ListingFailureNote(listing.failure)));
    if (listingStopped) {
        console.Error(QStringLiteral("stopped by the user after %1 albums.").arg(count));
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
    if (count == 0) {
        if (!listing.hasLister)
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

    dlg.job.forceRedownload = request.redownload;
    waiter.Expect();
    if (!dlg.StartDownload(chosen, view.ControlText(IDC_SAVEPATH))) {
        console.Error(QStringLiteral("the download could not start."));
        result.status = EXIT_FAILED;
        return result;
    }
    result.stopped = waiter.Wait(console);
    console.EndLiveLine();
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
    result.albums = AlbumsJson(dlg);
    return result;
}

// The albums of a run as listed, each selected one with what became of it.
QJsonArray AlbumsWithOutcomes(const OwnerResult& owner) {
    QJsonArray albums = owner.albums;
    for (const AlbumResult& a : owner.outcomes) {
        if (a.albumIndex < 0 || a.albumIndex >= albums.size()) continue;
        QJsonObject o = albums.at(a.albumIndex).toObject();
        o.insert(QStringLiteral("outcome"), AlbumOutcomeName(a.outcome));
        if (!a.reason.isEmpty()) o.insert(QStringLiteral("reason"), a.reason);
        o.insert(QStringLiteral("pictures"), a.pictures);
        albums.replace(a.albumIndex, o);
    }
    return albums;
}

// One line on standard error per selected album that was not downloaded whole.
int PrintIncompleteAlbums(Console& console, const QList<OwnerResult>& owners) {
    int incomplete = 0;
    for (const OwnerResult& owner : owners) {
        for (const AlbumResult& a : owner.outcomes) {
            if (a.Complete()) continue;
            ++incomplete;
            QString line = QStringLiteral("album %1 %2: %3")
                               .arg(a.albumIndex + 1)
                               .arg(Console::Printable(Quoted(a.name), false), AlbumOutcomeName(a.outcome));
            if (!a.reason.isEmpty()) line += QStringLiteral(" (%1)").arg(Console::Printable(a.reason, false));
            console.Error(line + QLatin1Char('.'));
        }
    }
    return incomplete;
}

// The end of a download run over every owner: the failed pictures, the JSON, one summary, the
// albums not downloaded whole, and one exit status.
int FinishDownloadRun(const CliRequest& request, const QList<OwnerResult>& owners, CliView& view,
                      Console& console, int worstStatus) {
    RunCounts counts;
    qint64 pictures = 0;
    int selected = 0;
    int ownersListed = 0;
    bool anyDownloaded = false;
    bool allListOnly = true;
    bool stopped = false;
    for (const OwnerResult& o : owners) {
        stopped = stopped || o.stopped;
        if (!o.listedNothing) ++ownersListed;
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
                owner.insert(QStringLiteral("albums"), AlbumsWithOutcomes(owners[i]));
                owner.insert(QStringLiteral("listed"), !owners[i].listedNothing);
                perOwner.append(owner);
            }
            o.insert(QStringLiteral("owners"), perOwner);
        } else if (!owners.isEmpty()) {
            o.insert(QStringLiteral("albums"), AlbumsWithOutcomes(owners.front()));
        }
        o.insert(QStringLiteral("stopped"), stopped);
        // One listing that gave nothing, alone: an empty array as before.
        if (several || anyDownloaded)
            console.Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
        else if (!owners.isEmpty() && owners.front().listedNothing)
            console.Out(QString::fromUtf8(QJsonDocument(QJsonArray()).toJson()));
    }
    if (!anyDownloaded) return worstStatus != EXIT_DONE ? worstStatus : EXIT_FAILED;
    PrintFailures(console, counts);

    const QString savePath = view.ControlText(IDC_SAVEPATH).trimmed();
    const int ownersFailed = static_cast<int>(owners.size()) - ownersListed;
    const QString ownersText =
        several ? (ownersFailed > 0 ? QStringLiteral(" of %1 owners (%2 listed, %3 listed nothing)")
                                          .arg(request.addresses.size())
                                          .arg(ownersListed)
                                          .arg(ownersFailed)
                                    : QStringLiteral(" of %1 owners").arg(request.addresses.size()))
                : QString();
    if (stopped) {
        console.Error(QStringLiteral("pictures: %1.").arg(RunCountsText(counts)));
        console.Error(QStringLiteral("stopped by the user; what was downloaded so far stays under %1.")
                          .arg(Quoted(savePath)));
        PrintIncompleteAlbums(console, owners);
        return EXIT_FAILED;
    }
    // Any picture not saved (a network failure, a full disk) or album left out (a question
    // declined, a photo list that failed) makes the run a failure: a script must not take an
    // incomplete album for a complete one.
    const bool picturesComplete = counts.failed == 0 && counts.notTried == 0 && counts.stopMessage.isEmpty();
    if (allListOnly) {
        console.Note(QStringLiteral(
                         "Done: download lists (.lst) of %1 albums%2 written under %3 (flag list-only is on, "
                         "nothing was downloaded).")
                         .arg(selected)
                         .arg(ownersText, savePath));
        return PrintIncompleteAlbums(console, owners) > 0 ? EXIT_FAILED : worstStatus;
    }
    if (pictures == 0) {
        console.Error(
            QStringLiteral("no picture was found in the %1 selected albums. Albums only friends may see, "
                           "and password albums, need a login: log in with a browser and import its "
                           "cookies with --cookies FILE.")
                .arg(selected));
        PrintIncompleteAlbums(console, owners);
        return EXIT_FAILED;
    }
    if (!picturesComplete) {
        console.Error(QStringLiteral("%1 of %2 pictures were not saved (%3); run the same download again to "
                                     "fetch only the missing ones.")
                          .arg(counts.failed + counts.notTried)
                          .arg(pictures)
                          .arg(RunCountsText(counts)));
        PrintIncompleteAlbums(console, owners);
        return EXIT_FAILED;
    }
    console.Note(QStringLiteral("Done: %1 pictures of %2 albums%3 (%4), saved under %5.")
                     .arg(pictures)
                     .arg(selected)
                     .arg(ownersText, RunCountsText(counts), savePath));
    return PrintIncompleteAlbums(console, owners) > 0 ? EXIT_FAILED : worstStatus;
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
        }

        if (result == EXIT_BAD_USAGE)
            ; // nothing runs with a certificate file that cannot be used
        else if (request.command == CliCommand::Settings)
            result = RunSettings(request, dlg, view, console);
        else
            result = RunListAndDownload(request, dlg, view, console);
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
