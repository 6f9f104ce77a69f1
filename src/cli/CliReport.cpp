#include "cli/CliReport.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "cli/Console.h"
#include "cli/CliWords.h"
#include "cli/RunSummary.h"
#include "listing/AlbumList.h"
#include "listing/SiteTable.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

QString SiteLabel(int site) {
    const QStringList names = SiteDisplayNames();
    const QString display = site >= 0 && site < names.size() ? names.at(site) : QString();
    return QStringLiteral("%1 (%2, %3)").arg(site).arg(SiteOptionName(site), display);
}

QJsonArray AlbumsJson(CCorvaneDlg& dlg, const QString& owner) {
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
        o.insert(QStringLiteral("owner"), owner);
        array.append(o);
    }
    return array;
}

void PrintAlbumLines(CCorvaneDlg& dlg, Console& console, const QList<int>& chosen) {
    QString out;
    for (int i : chosen) {
        const ST_PERLISTRECORD* r = dlg.albums.GetAlbum(i);
        if (!r) continue;
        const QStringList cells = {QString::number(i + 1), Console::Printable(r->strName, false),
                                   CountText(r->nCount), RemarkText(r->nFlags)};
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    console.Out(out);
}

void PrintListJson(Console& console, const QList<OwnerResult>& owners) {
    QJsonArray albums;
    for (const OwnerResult& owner : owners)
        for (int i : owner.chosen)
            if (i >= 0 && i < owner.albums.size()) albums.append(owner.albums.at(i));
    console.Out(QString::fromUtf8(QJsonDocument(albums).toJson(QJsonDocument::Indented)));
}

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

// The counts of several owners as one.
void AddCounts(RunCounts& total, const RunCounts& more) {
    total.saved += more.saved;
    total.present += more.present;
    total.skipped += more.skipped;
    total.failed += more.failed;
    total.notTried += more.notTried;
    total.savedBytes += more.savedBytes;
    total.failures += more.failures;
    if (total.stopMessage.isEmpty()) total.stopMessage = more.stopMessage;
}

namespace {

// The chosen albums of an owner as listed, each selected one with what became of it.
QJsonArray AlbumsWithOutcomes(const OwnerResult& owner) {
    QJsonArray albums = owner.albums;
    for (const AlbumResult& a : owner.outcomes) {
        if (a.albumIndex < 0 || a.albumIndex >= albums.size()) continue;
        QJsonObject o = albums.at(a.albumIndex).toObject();
        o.insert(QStringLiteral("outcome"), AlbumOutcomeName(a.outcome));
        if (!a.reason.isEmpty()) o.insert(QStringLiteral("reason"), a.reason);
        o.insert(QStringLiteral("pictures"), a.pictures);
        // What became of them, so that a stopped run's albums add up to what is on disk.
        o.insert(QStringLiteral("saved"), a.saved);
        o.insert(QStringLiteral("present"), a.present);
        o.insert(QStringLiteral("skipped"), a.skipped);
        o.insert(QStringLiteral("failed"), a.failed);
        o.insert(QStringLiteral("not-tried"), a.notTried);
        albums.replace(a.albumIndex, o);
    }
    return albums;
}

// How many selected albums ended each way, in the order of the outcomes, those that none did
// left out: "4 downloaded, 1 empty, 2 skipped".
QList<std::pair<QString, int>> OutcomeCounts(const QList<OwnerResult>& owners) {
    QList<std::pair<QString, int>> counts;
    for (AlbumOutcome outcome : {AlbumOutcome::Downloaded, AlbumOutcome::Partly, AlbumOutcome::Empty,
                                 AlbumOutcome::Skipped, AlbumOutcome::ListFailed, AlbumOutcome::Stopped,
                                 AlbumOutcome::Listed}) {
        int n = 0;
        for (const OwnerResult& owner : owners)
            for (const AlbumResult& a : owner.outcomes)
                n += a.outcome == outcome ? 1 : 0;
        if (n > 0) counts.append({AlbumOutcomeName(outcome), n});
    }
    return counts;
}

QString OutcomeCountsText(const QList<OwnerResult>& owners) {
    QStringList parts;
    for (const auto& [name, n] : OutcomeCounts(owners))
        parts << QStringLiteral("%1 %2").arg(n).arg(OutcomeWords(name));
    return parts.join(QStringLiteral(", "));
}

} // namespace

// One line on standard error per selected album that was not downloaded whole.
int PrintIncompleteAlbums(Console& console, const QList<OwnerResult>& owners) {
    int incomplete = 0;
    for (const OwnerResult& owner : owners) {
        for (const AlbumResult& a : owner.outcomes) {
            if (a.Complete()) continue;
            ++incomplete;
            QString line = QCoreApplication::translate("corvane-cli", "album %1 %2: %3")
                               .arg(a.albumIndex + 1)
                               .arg(Console::Printable(Quoted(a.name), false), OutcomeWords(AlbumOutcomeName(a.outcome)));
            if (!a.reason.isEmpty()) line += QStringLiteral(" (%1)").arg(Console::Printable(a.reason, false));
            console.Error(line + QLatin1Char('.'));
        }
    }
    return incomplete;
}

int FinishDownloadRun(const CliRequest& request, const QList<OwnerResult>& owners, const QString& savePath,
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
        // One shape whatever the number of owners: the pictures' counts, every owner's albums in
        // one array (each naming its owner), the owners with whether they listed anything, and
        // how many albums ended each way.
        QJsonObject o = RunCountsJson(counts);
        QJsonArray albums;
        QJsonArray perOwner;
        for (const OwnerResult& owner : owners) {
            for (const QJsonValue& album : AlbumsWithOutcomes(owner))
                albums.append(album);
            QJsonObject entry;
            entry.insert(QStringLiteral("address"), owner.address);
            entry.insert(QStringLiteral("listed"), !owner.listedNothing);
            perOwner.append(entry);
        }
        o.insert(QStringLiteral("albums"), albums);
        o.insert(QStringLiteral("owners"), perOwner);
        QJsonObject outcomes;
        for (const auto& [name, n] : OutcomeCounts(owners))
            outcomes.insert(name, n);
        o.insert(QStringLiteral("albumOutcomes"), outcomes);
        o.insert(QStringLiteral("stopped"), stopped);
        console.Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
    }
    if (!anyDownloaded) return worstStatus != EXIT_DONE ? worstStatus : EXIT_FAILED;
    if (request.simulate || request.getUrls) {
        console.Note(QCoreApplication::translate("corvane-cli", "Simulated: %1 pictures of %2 albums%3 would be "
                                                                "saved under %4; nothing was downloaded.")
                         .arg(pictures)
                         .arg(selected)
                         .arg(several ? QStringLiteral(" of %1 owners").arg(owners.size()) : QString(), savePath));
        return PrintIncompleteAlbums(console, owners) > 0 ? EXIT_FAILED : worstStatus;
    }
    PrintFailures(console, counts);

    const int ownersFailed = static_cast<int>(owners.size()) - ownersListed;
    const QString ownersText =
        several ? (ownersFailed > 0 ? QStringLiteral(" of %1 owners (%2 listed, %3 listed nothing)")
                                          .arg(request.addresses.size())
                                          .arg(ownersListed)
                                          .arg(ownersFailed)
                                    : QStringLiteral(" of %1 owners").arg(request.addresses.size()))
                : QString();
    if (stopped) {
        console.Error(QCoreApplication::translate("corvane-cli", "pictures: %1.").arg(RunCountsText(counts)));
        console.Error(QCoreApplication::translate("corvane-cli", "stopped by the user; what was downloaded so far stays under %1.")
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
        console.Error(QCoreApplication::translate("corvane-cli", "%1 of %2 pictures were not saved (%3); run the "
                                                                 "same download again to fetch only the missing ones.")
                          .arg(counts.failed + counts.notTried)
                          .arg(pictures)
                          .arg(RunCountsText(counts)));
        PrintIncompleteAlbums(console, owners);
        return EXIT_FAILED;
    }
    // The albums' outcomes beside the pictures' counts: two albums skipped for a question show
    // here, not as pictures "skipped" by the size limits.
    console.Note(QCoreApplication::translate("corvane-cli", "Done: %1 pictures of %2 albums%3 (%4), saved under %5; albums: %6.")
                     .arg(pictures)
                     .arg(selected)
                     .arg(ownersText, RunCountsText(counts), savePath, OutcomeCountsText(owners)));
    return PrintIncompleteAlbums(console, owners) > 0 ? EXIT_FAILED : worstStatus;
}
