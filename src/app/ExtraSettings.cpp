#include "app/ExtraSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString SitePrefix(int slot) {
    return QStringLiteral("site%1/").arg(slot);
}

int InRange(const QVariant& value, int highest) {
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= 0 && n <= highest ? n : 0;
}

} // namespace

QString ExtraSettingsFileName() {
    return QStringLiteral("corvane.ini");
}

ExtraSettings LoadExtraSettings(const QString& folder) {
    ExtraSettings out;
    const QString path = QDir(folder).filePath(ExtraSettingsFileName());
    if (!QFileInfo(path).isFile()) return out;
    const QSettings file(path, QSettings::IniFormat);
    out.writeMetadata = file.value(QStringLiteral("general/write-metadata"), false).toBool();
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        out.limits[slot].maxPerHost =
            InRange(file.value(SitePrefix(slot) + QStringLiteral("max-per-host")), kMaxPerHostLimit);
        out.limits[slot].pauseMs =
            InRange(file.value(SitePrefix(slot) + QStringLiteral("pause-ms")), kPauseMsLimit);
        bool ok = false;
        const qint64 rate = file.value(SitePrefix(slot) + QStringLiteral("limit-rate")).toLongLong(&ok);
        out.rateLimit[slot] = ok && rate >= 0 && rate <= RateLimit::kHighestRate ? rate : 0;
    }
    return out;
}

bool SaveExtraSettings(const ExtraSettings& settings, const QString& folder) {
    // QSettings would create a missing folder path; the config folder is made at start-up, so a
    // missing one is a mistake to report, not a place to create.
    if (!QFileInfo(folder).isDir()) return false;
    QSettings file(QDir(folder).filePath(ExtraSettingsFileName()), QSettings::IniFormat);
    if (!file.isWritable()) return false;
    file.clear();
    file.setValue(QStringLiteral("general/write-metadata"), settings.writeMetadata);
    // Only the slots that differ from the default, so the file stays readable by eye.
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        const HostLimits& l = settings.limits[slot];
        if (l != HostLimits()) {
            file.setValue(SitePrefix(slot) + QStringLiteral("max-per-host"), l.maxPerHost);
            file.setValue(SitePrefix(slot) + QStringLiteral("pause-ms"), l.pauseMs);
        }
        // Bytes per second.
        if (settings.rateLimit[slot] != 0)
            file.setValue(SitePrefix(slot) + QStringLiteral("limit-rate"), qlonglong(settings.rateLimit[slot]));
    }
    file.sync();
    return file.status() == QSettings::NoError;
}
