#include "cli/CliValues.h"

#include "app/Settings.h"
#include "listing/SiteTable.h"
#include "sites/SiteDescriptor.h"

#include <QFile>

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

int ParseSiteName(const QString& text) {
    const QString value = text.trimmed();
    if (const SiteDescriptor* site = SiteByName(value)) return site->index;
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    return ok && n >= 0 && n < kSiteCount ? n : -1;
}

QString SiteOptionName(int site) {
    const SiteDescriptor* descriptor = SiteByIndex(site);
    return descriptor ? QLatin1String(descriptor->name) : QString();
}

bool ParseAlbumList(const QString& text, QList<AlbumRange>& ranges, QString& error) {
    ranges.clear();
    const QString hint = QStringLiteral("give album serials as printed by list, e.g. --albums 1,3-5.");
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& rawPart : parts) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty()) {
            error = QStringLiteral("--albums %1 has an empty entry: %2").arg(Quoted(text), hint);
            return false;
        }
        const QStringList bounds = part.split(QLatin1Char('-'));
        if (bounds.size() > 2) {
            error = QStringLiteral("--albums: %1 is not a serial or a range: %2").arg(Quoted(part), hint);
            return false;
        }
        AlbumRange range;
        bool okFirst = false, okLast = false;
        range.first = bounds.front().trimmed().toInt(&okFirst, 10);
        range.last = bounds.back().trimmed().toInt(&okLast, 10);
        if (!okFirst || !okLast) {
            error = QStringLiteral("--albums: %1 is not a serial or a range: %2").arg(Quoted(part), hint);
            return false;
        }
        if (range.first < 1 || range.last < 1) {
            error = QStringLiteral("--albums: serials start at 1, %1 is not one: %2").arg(Quoted(part), hint);
            return false;
        }
        if (range.first > range.last) {
            error =
                QStringLiteral("--albums: the range %1 runs backwards: write it low-high.").arg(Quoted(part));
            return false;
        }
        ranges.append(range);
    }
    return true;
}

bool ReadAddressFile(const QString& path, QStringList& addresses, QString& error) {
    QFile file;
    const bool standardInput = path == QLatin1String("-");
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error =
            QStringLiteral("--input-file %1 cannot be read (%2): give a text file with one address per line.")
                .arg(Quoted(path), file.errorString());
        return false;
    }
    for (const QByteArray& raw : file.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed(); // a byte order mark
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        addresses << line;
    }
    return true;
}

// One check for every whole-number option, so a host limit and a run's thread count refuse a
// value in the same words.
bool CheckWholeNumber(const QString& option, const QString& value, int lowest, int highest,
                      const QString& meaning, std::optional<int>& out, QString& error) {
    bool ok = false;
    const int n = value.trimmed().toInt(&ok, 10);
    if (!ok || n < lowest || n > highest) {
        error = QStringLiteral("--%1 %2: give a whole number from %3 to %4 (%5).")
                    .arg(option, Quoted(value))
                    .arg(lowest)
                    .arg(highest)
                    .arg(meaning);
        return false;
    }
    out = n;
    return true;
}

const QList<FlagName>& FlagNames() {
    static const QList<FlagName> names = {
        {"fix-formats", FLAG_FIX_FORMATS}, {"fix-order", FLAG_FIX_ORDER},
        {"names-file", FLAG_NAMES_FILE},   {"list-only", FLAG_LIST_ONLY},
        {"open-folder", FLAG_OPEN_FOLDER}, {"taobao-main-only", FLAG_TAOBAO_MAIN},
        {"redownload", FLAG_REDOWNLOAD},
    };
    return names;
}
