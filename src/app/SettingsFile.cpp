#include "app/SettingsFile.h"

#include "app/Settings.h"
#include "web/ConfigFileLock.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace {

const QString kSettingsFileName = QStringLiteral("soft.dat");

constexpr int kDownOffset = 0;
constexpr int kDownSize = 8;
constexpr int kNamingOffset = kSettingSlots * kDownSize; // 192
constexpr int kNamingSize = 484;
constexpr int kNamingTextBytes = kNamingTextUnits * 2;
constexpr int kFlagsOffset = 6 * kNamingTextBytes; // 480

// The file is little-endian whatever the machine is, so every field is laid out by
// hand instead of copying the structures.
void PutU16(char* at, uint16_t value) {
    at[0] = char(value & 0xff);
    at[1] = char(value >> 8);
}

uint16_t GetU16(const char* at) {
    return uint16_t(uint8_t(at[0]) | (uint16_t(uint8_t(at[1])) << 8));
}

void PutText(char* at, const char16_t (&field)[kNamingTextUnits]) {
    for (int i = 0; i < kNamingTextUnits; ++i)
        PutU16(at + 2 * i, field[i]);
}

void GetText(const char* at, char16_t (&field)[kNamingTextUnits]) {
    for (int i = 0; i < kNamingTextUnits; ++i)
        field[i] = GetU16(at + 2 * i);
}

QString SettingsPath(const QString& startFolder) {
    return startFolder + kSettingsFileName;
}

} // namespace

QByteArray SettingsToBytes(const SettingsBlock& block) {
    QByteArray bytes(kSettingsFileSize, '\0');
    char* out = bytes.data();
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        const DownloadParams& p = block.down[slot];
        char* at = out + kDownOffset + slot * kDownSize;
        PutU16(at + 0, p.minKB);
        PutU16(at + 2, p.maxKB);
        PutU16(at + 4, p.threadCount);
        PutU16(at + 6, p.timeoutSeconds);
    }
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        const NamingRecord& n = block.naming[slot];
        char* at = out + kNamingOffset + slot * kNamingSize;
        PutText(at + 0 * kNamingTextBytes, n.filePrefix);
        PutText(at + 1 * kNamingTextBytes, n.fileSuffix);
        PutText(at + 2 * kNamingTextBytes, n.replaceFrom);
        PutText(at + 3 * kNamingTextBytes, n.replaceTo);
        PutText(at + 4 * kNamingTextBytes, n.folderPrefix);
        PutText(at + 5 * kNamingTextBytes, n.folderSuffix);
        PutU16(at + kFlagsOffset, n.flags);
        at[kFlagsOffset + 2] = char(n.fileMode);
        at[kFlagsOffset + 3] = char(n.folderMode);
    }
    return bytes;
}

void SettingsFromBytes(SettingsBlock& block, const QByteArray& bytes) {
    // A short file leaves the rest zero; a longer one (another version) is cut.
    QByteArray full = bytes.left(kSettingsFileSize);
    full.append(QByteArray(kSettingsFileSize - full.size(), '\0'));
    const char* in = full.constData();
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        DownloadParams& p = block.down[slot];
        const char* at = in + kDownOffset + slot * kDownSize;
        p.minKB = GetU16(at + 0);
        p.maxKB = GetU16(at + 2);
        p.threadCount = GetU16(at + 4);
        p.timeoutSeconds = GetU16(at + 6);
    }
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        NamingRecord& n = block.naming[slot];
        const char* at = in + kNamingOffset + slot * kNamingSize;
        GetText(at + 0 * kNamingTextBytes, n.filePrefix);
        GetText(at + 1 * kNamingTextBytes, n.fileSuffix);
        GetText(at + 2 * kNamingTextBytes, n.replaceFrom);
        GetText(at + 3 * kNamingTextBytes, n.replaceTo);
        GetText(at + 4 * kNamingTextBytes, n.folderPrefix);
        GetText(at + 5 * kNamingTextBytes, n.folderSuffix);
        n.flags = GetU16(at + kFlagsOffset);
        n.fileMode = uint8_t(at[kFlagsOffset + 2]);
        n.folderMode = uint8_t(at[kFlagsOffset + 3]);
    }
}

namespace {

bool HasTerminator(const char16_t (&field)[kNamingTextUnits]) {
    return std::find(std::begin(field), std::end(field), char16_t(0)) != std::end(field);
}

// Brings every field into the range the program works with; returns what had to change.
QStringList RepairBlock(SettingsBlock& block) {
    bool threads = false, timeout = false, modes = false, texts = false;
    for (DownloadParams& p : block.down) {
        if (p.threadCount == 0 || p.threadCount > 15) {
            p.threadCount = 5;
            threads = true;
        }
        if (p.timeoutSeconds < 10) {
            p.timeoutSeconds = 30;
            timeout = true;
        }
    }
    for (NamingRecord& n : block.naming) {
        if (n.fileMode > FILE_MODE_ADDRESS) {
            n.fileMode = FILE_MODE_DESCRIPTION;
            modes = true;
        }
        if (n.folderMode > FOLDER_MODE_NONE) {
            n.folderMode = FOLDER_MODE_ALBUM;
            modes = true;
        }
        for (char16_t(*field)[kNamingTextUnits] :
             {&n.filePrefix, &n.fileSuffix, &n.replaceFrom, &n.replaceTo, &n.folderPrefix, &n.folderSuffix}) {
            if (!HasTerminator(*field)) {
                SetNamingText(*field, NamingText(*field));
                texts = true;
            }
        }
    }
    QStringList problems;
    if (threads) problems << QStringLiteral("thread count out of range");
    if (timeout) problems << QStringLiteral("timeout out of range");
    if (modes) problems << QStringLiteral("file or folder mode out of range");
    if (texts) problems << QStringLiteral("text without its terminator");
    return problems;
}

} // namespace

namespace {

// Reads the file as it is now (missing or short: zeros) and brings it into range. A file that
// had to be repaired is first copied to soft.dat.bak. Called with the file's lock held.
SettingsRepair ReadRepaired(SettingsBlock& block, const QString& startFolder) {
    SettingsRepair repair;
    QByteArray bytes;
    QFile file(SettingsPath(startFolder));
    const bool present = file.open(QIODevice::ReadOnly);
    qint64 size = 0;
    if (present) {
        size = file.size();
        bytes = file.read(kSettingsFileSize);
        file.close();
    }
    SettingsFromBytes(block, bytes);
    const QStringList problems = RepairBlock(block);
    if (present) {
        if (size != kSettingsFileSize)
            repair.problems << QStringLiteral("%1 bytes instead of %2").arg(size).arg(kSettingsFileSize);
        repair.problems << problems;
        repair.repaired = !repair.problems.isEmpty();
    }
    if (repair.repaired) {
        // The user's file as it was, before anything of it is rewritten: a repair must never be
        // the only record of what the file held.
        const QString backup = SettingsPath(startFolder) + QStringLiteral(".bak");
        QFile::remove(backup);
        if (QFile::copy(SettingsPath(startFolder), backup)) repair.backupPath = backup;
    }
    return repair;
}

// Written beside the old file and renamed over it, so a crash or a full disk in the middle
// never leaves a torn soft.dat behind. Called with the file's lock held.
bool WriteBlock(const SettingsBlock& block, const QString& startFolder) {
    QSaveFile file(SettingsPath(startFolder));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = SettingsToBytes(block);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The fields of the file that change one at a time: a run that changed one field leaves every
// other as the file holds it. The flags word goes bit by bit, as the menu toggles it.
struct FileField {
    int offset;
    int size;
    bool bits;
};

QList<FileField> FileFields() {
    QList<FileField> fields;
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        for (int at = 0; at < kDownSize; at += 2)
            fields.append({kDownOffset + slot * kDownSize + at, 2, false});
    }
    for (int slot = 0; slot < kSettingSlots; ++slot) {
        const int record = kNamingOffset + slot * kNamingSize;
        for (int text = 0; text < 6; ++text)
            fields.append({record + text * kNamingTextBytes, kNamingTextBytes, false});
        fields.append({record + kFlagsOffset, 2, true});
        fields.append({record + kFlagsOffset + 2, 1, false}); // file-name mode
        fields.append({record + kFlagsOffset + 3, 1, false}); // folder mode
    }
    return fields;
}

// `now` with every field (or flag bit) that differs between `before` and `mine` taken from `mine`.
QByteArray MergeFields(QByteArray now, const QByteArray& before, const QByteArray& mine) {
    static const QList<FileField> fields = FileFields();
    for (const FileField& f : fields) {
        if (std::memcmp(before.constData() + f.offset, mine.constData() + f.offset, size_t(f.size)) == 0)
            continue;
        for (int i = 0; i < f.size; ++i) {
            const int at = f.offset + i;
            if (f.bits) {
                const char changed = char(before[at] ^ mine[at]);
                now[at] = char((now[at] & ~changed) | (mine[at] & changed));
            } else {
                now[at] = mine[at];
            }
        }
    }
    return now;
}

} // namespace

namespace {

// A sound file of the full size holds exactly what the start would write back: it is taken as
// it is, without the lock and the synced rewrite that every start of every run would pay. A
// whole-file read needs no lock, since every writer renames a complete file into place.
bool ReadIfSound(SettingsBlock& block, const QString& startFolder) {
    QFile file(SettingsPath(startFolder));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.read(kSettingsFileSize + 1);
    if (bytes.size() != kSettingsFileSize || !file.atEnd()) return false;
    SettingsBlock read{};
    SettingsFromBytes(read, bytes);
    if (!RepairBlock(read).isEmpty() || SettingsToBytes(read) != bytes) return false;
    block = read;
    return true;
}

} // namespace

SettingsRepair LoadSettings(SettingsBlock& block, const QString& startFolder) {
    if (ReadIfSound(block, startFolder)) return SettingsRepair();
    // Read, repaired and written back in one hold of the lock, so that a repair never goes over
    // what another run wrote meanwhile.
    const ConfigFileLock lock(SettingsPath(startFolder));
    const SettingsRepair repair = ReadRepaired(block, startFolder);
    if (lock.Held()) WriteBlock(block, startFolder);
    return repair;
}

QString SettingsRepairStatusText(const SettingsRepair& repair) {
    if (!repair.repaired) return QString();
    if (repair.backupPath.isEmpty()) return QStringLiteral("设置文件 soft.dat 有误，已修复");
    return QStringLiteral("设置文件 soft.dat 有误，已修复，原文件已存为 soft.dat.bak");
}

bool SaveSettings(const SettingsBlock& block, const QString& startFolder) {
    const ConfigFileLock lock(SettingsPath(startFolder));
    return lock.Held() && WriteBlock(block, startFolder);
}

bool SaveSettingsChanges(SettingsBlock& block, SettingsBlock& asSaved, const QString& startFolder) {
    const ConfigFileLock lock(SettingsPath(startFolder));
    if (!lock.Held()) return false;
    // A file that cannot be read now is not written over.
    const QFileInfo file(SettingsPath(startFolder));
    if (file.exists() && !file.isReadable()) return false;
    SettingsBlock now{};
    ReadRepaired(now, startFolder);
    SettingsBlock merged{};
    SettingsFromBytes(merged,
                      MergeFields(SettingsToBytes(now), SettingsToBytes(asSaved), SettingsToBytes(block)));
    if (!WriteBlock(merged, startFolder)) return false;
    // The download thread may be reading the block: it is written only when another run changed
    // something.
    if (std::memcmp(&block, &merged, sizeof block) != 0) block = merged;
    asSaved = merged;
    return true;
}
