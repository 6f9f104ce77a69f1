#include "app/ExtraSettings.h"

#include "web/ConfigFileLock.h"
#include "web/RateLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

namespace {

using IniValues = QMap<QString, QVariant>;

QString SitePrefix(int slot) {
    return QStringLiteral("site%1/").arg(slot);
}

int InRange(const QVariant& value, int highest) {
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= 0 && n <= highest ? n : 0;
}

QString FilePath(const QString& folder) {
    return QDir(folder).filePath(ExtraSettingsFileName());
}

// Every key of the file with its value in these settings, defaults too: two settings differ
// exactly in the keys whose values differ.
IniValues AllValues(const ExtraSettings& settings) {
    IniValues values;
    values.insert(QStringLiteral("general/write-metadata"), settings.writeMetadata);
    values.insert(QStringLiteral("general/ca-file"), settings.caFile);
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        values.insert(SitePrefix(slot) + QStringLiteral("max-per-host"), settings.limits[slot].maxPerHost);
        values.insert(SitePrefix(slot) + QStringLiteral("pause-ms"), settings.limits[slot].pauseMs);
        // Bytes per second.
        values.insert(SitePrefix(slot) + QStringLiteral("limit-rate"), qlonglong(settings.rateLimit[slot]));
    }
    return values;
}

// What the file holds of these settings: only the slots that differ from the default, so the
// file stays readable by eye.
IniValues FileValues(const ExtraSettings& settings) {
    IniValues values = AllValues(settings);
    if (settings.caFile.isEmpty()) values.remove(QStringLiteral("general/ca-file"));
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        if (settings.limits[slot] != HostLimits()) continue;
        values.remove(SitePrefix(slot) + QStringLiteral("max-per-host"));
        values.remove(SitePrefix(slot) + QStringLiteral("pause-ms"));
    }
    for (int slot = 0; slot < kSettingSlots; ++slot)
        if (settings.rateLimit[slot] == 0) values.remove(SitePrefix(slot) + QStringLiteral("limit-rate"));
    return values;
}

// Values out of range fall back to their defaults.
ExtraSettings FromValues(const IniValues& file) {
    ExtraSettings out;
    out.writeMetadata = file.value(QStringLiteral("general/write-metadata"), false).toBool();
    out.caFile = file.value(QStringLiteral("general/ca-file")).toString();
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        out.limits[slot].maxPerHost =
            InRange(file.value(SitePrefix(slot) + QStringLiteral("max-per-host")), kMaxPerHostLimit);
        out.limits[slot].pauseMs = InRange(file.value(SitePrefix(slot) + QStringLiteral("pause-ms")), kPauseMsLimit);
        bool ok = false;
        const qint64 rate = file.value(SitePrefix(slot) + QStringLiteral("limit-rate")).toLongLong(&ok);
        out.rateLimit[slot] = ok && rate >= 0 && rate <= RateLimit::kHighestRate ? rate : 0;
    }
    return out;
}

// QSettings reads and writes an INI file only by its name, and keeps what it read of a name for
// the rest of the process; a scratch file of a new name each time makes sure that the text read
// is the file's text now (another run may have written it since) and that the text written is
// only these values.
bool ParseIni(const QByteArray& content, IniValues& values) {
    values.clear();
    if (content.isEmpty()) return true;
    QTemporaryDir scratch;
    if (!scratch.isValid()) return false;
    const QString path = scratch.filePath(QStringLiteral("read.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return false;
    }
    const QSettings ini(path, QSettings::IniFormat);
    for (const QString& key : ini.allKeys()) {
        // QSettings writes the group "general" as "[%General]" and reads that back as "General":
        // the key is the program's own whichever way the file spells it.
        // A hand-written "[General]" is QSettings' own top level: its keys come without a group.
        QString name = key;
        if (name.startsWith(QLatin1String("general/"), Qt::CaseInsensitive))
            name.replace(0, 7, QStringLiteral("general"));
        else if (!name.contains(QLatin1Char('/')))
            name.prepend(QStringLiteral("general/"));
        values.insert(name, ini.value(key));
    }
    return true;
}

bool FormatIni(const IniValues& values, QByteArray& content) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) return false;
    const QString path = scratch.filePath(QStringLiteral("write.ini"));
    {
        QSettings ini(path, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            ini.setValue(it.key(), *it);
        ini.sync();
        if (ini.status() != QSettings::NoError) return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    content = file.readAll();
    return true;
}

// The file's text now; a missing file is empty. False when it is there but cannot be read.
bool ReadIniFile(const QString& path, QByteArray& content) {
    content.clear();
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    content = file.readAll();
    return true;
}

// Written under a temporary name and renamed over the file. Called with the file's lock held.
bool WriteIniFile(const QString& path, const IniValues& values) {
    QByteArray content;
    if (!FormatIni(values, content)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QString ExtraSettingsFileName() {
    return QStringLiteral("corvane.ini");
}

ExtraSettings LoadExtraSettings(const QString& folder) {
    const QString path = FilePath(folder);
    QByteArray content;
    IniValues values;
    if (!QFileInfo(path).isFile() || !ReadIniFile(path, content) || !ParseIni(content, values))
        return ExtraSettings();
    return FromValues(values);
}

bool SaveExtraSettings(const ExtraSettings& settings, const QString& folder) {
    // The config folder is made at start-up: a missing one is a mistake to report, not a place
    // to create.
    if (!QFileInfo(folder).isDir()) return false;
    const ConfigFileLock lock(FilePath(folder));
    return lock.Held() && WriteIniFile(FilePath(folder), FileValues(settings));
}

bool SaveExtraSettingsChanges(ExtraSettings& settings, ExtraSettings& asSaved, const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    const QString path = FilePath(folder);
    const ConfigFileLock lock(path);
    if (!lock.Held()) return false;
    QByteArray content;
    IniValues now;
    // A file that cannot be read now is not written over.
    if (!ReadIniFile(path, content) || !ParseIni(content, now)) return false;
    // This run's changes, key by key, over the file as it is now.
    const IniValues mine = AllValues(settings);
    const IniValues before = AllValues(asSaved);
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        if (before.value(it.key()) != *it) now.insert(it.key(), *it);
    }
    const ExtraSettings merged = FromValues(now);
    // Keys this version does not know (a newer one wrote them) stay as they are.
    IniValues written = FileValues(merged);
    const IniValues known = AllValues(ExtraSettings());
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (!known.contains(it.key())) written.insert(it.key(), *it);
    }
    if (!WriteIniFile(path, written)) return false;
    settings = merged;
    asSaved = merged;
    return true;
}
