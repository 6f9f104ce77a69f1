#include "cli/RunSummary.h"

#include "cli/Console.h"
#include "web/URLSource2.h"

#include <QJsonArray>

#include <QCoreApplication>

QString RunCountsText(const RunCounts& c) {
    QStringList parts{QCoreApplication::translate("corvane-cli", "%1 saved").arg(c.saved)};
    if (c.present > 0) parts << QCoreApplication::translate("corvane-cli", "%1 already there").arg(c.present);
    if (c.skipped > 0) parts << QCoreApplication::translate("corvane-cli", "%1 skipped (size limits)").arg(c.skipped);
    if (c.failed > 0) parts << QCoreApplication::translate("corvane-cli", "%1 failed").arg(c.failed);
    if (c.notTried > 0) parts << QCoreApplication::translate("corvane-cli", "%1 not tried").arg(c.notTried);
    return parts.join(QStringLiteral(", "));
}

void PrintFailures(Console& console, const RunCounts& counts) {
    // The three texts are filled in by one arg call. Chained calls would take a "%2F" inside an
    // address for place marker 2.
    for (const FailedPicture& f : counts.failures)
        console.Error(
            QStringLiteral("failed: %1: %2 (album %3)")
                .arg(Console::Printable(f.url, false), f.reason, Console::Printable(f.album, false)));
}

QJsonObject RunCountsJson(const RunCounts& c) {
    QJsonObject o;
    o.insert(QStringLiteral("saved"), c.saved);
    o.insert(QStringLiteral("present"), c.present);
    o.insert(QStringLiteral("skipped"), c.skipped);
    o.insert(QStringLiteral("failed"), c.failed);
    o.insert(QStringLiteral("notTried"), c.notTried);
    o.insert(QStringLiteral("savedBytes"), c.savedBytes);
    QJsonArray failures;
    for (const FailedPicture& f : c.failures) {
        QJsonObject p;
        p.insert(QStringLiteral("album"), f.album);
        p.insert(QStringLiteral("url"), f.url);
        p.insert(QStringLiteral("reason"), f.reason);
        p.insert(QStringLiteral("file"), f.folder + f.path);
        failures.append(p);
    }
    o.insert(QStringLiteral("failures"), failures);
    if (!c.stopMessage.isEmpty()) o.insert(QStringLiteral("stopMessage"), c.stopMessage);
    return o;
}

QString ListingFailureNote(const RequestFailure& failure) {
    // An address without a host (one the site's rule could not make into a page address) has
    // only its reason to tell.
    if (failure.host.isEmpty())
        return QStringLiteral("the first request that failed: %1").arg(failure.reason);
    return QStringLiteral("the first request that failed: %1 (%2)").arg(failure.host, failure.reason);
}
