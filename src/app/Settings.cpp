#include "app/Settings.h"

#include "app/ExtraSettings.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/View.h"
#include "web/ConfigFileLock.h"
#include "web/URLSource2.h"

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

// Reads an edit as the dialog platform read integers: blanks around an optional
// sign and decimal digits; anything else, or a value beyond 32 bits, reads as 0.
int32_t ReadSignedInt(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < INT32_MIN || value > INT32_MAX) return 0;
    return int32_t(value);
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

SettingsRepair LoadSettings(SettingsBlock& block, const QString& startFolder) {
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

// --- dialog 131 ---

namespace {
int DownEditSlot(int editId) {
    switch (editId) {
    case CDlgDownSet::EDIT_MIN_KB:
        return 0;
    case CDlgDownSet::EDIT_MAX_KB:
        return 1;
    case CDlgDownSet::EDIT_THREADS:
        return 2;
    case CDlgDownSet::EDIT_TIMEOUT:
        return 3;
    case CDlgDownSet::EDIT_MAX_PER_HOST:
        return 4;
    case CDlgDownSet::EDIT_PAUSE_MS:
        return 5;
    case CDlgDownSet::EDIT_CA_FILE:
        return 6;
    case CDlgDownSet::EDIT_LIMIT_RATE:
        return 7;
    default:
        return -1;
    }
}

int SaveEditSlot(int editId) {
    switch (editId) {
    case CDlgSaveSet::EDIT_FILE_PREFIX:
        return 0;
    case CDlgSaveSet::EDIT_FILE_SUFFIX:
        return 1;
    case CDlgSaveSet::EDIT_REPLACE_FROM:
        return 2;
    case CDlgSaveSet::EDIT_REPLACE_TO:
        return 3;
    case CDlgSaveSet::EDIT_FOLDER_PREFIX:
        return 4;
    case CDlgSaveSet::EDIT_FOLDER_SUFFIX:
        return 5;
    default:
        return -1;
    }
}
} // namespace

CDlgDownSet::CDlgDownSet(DownloadParams& params) : params_(params) {
    texts_[0] = QString::number(params.minKB);
    texts_[1] = QString::number(params.maxKB);
    texts_[2] = QString::number(params.threadCount);
    texts_[3] = QString::number(params.timeoutSeconds);
    texts_[4] = QStringLiteral("0");
    texts_[5] = QStringLiteral("0");
    texts_[7] = QStringLiteral("0");
}

QString CDlgDownSet::Text(int editId) const {
    const int slot = DownEditSlot(editId);
    return slot < 0 ? QString() : texts_[slot];
}

void CDlgDownSet::SetText(int editId, const QString& text) {
    const int slot = DownEditSlot(editId);
    if (slot >= 0) texts_[slot] = text;
}

bool CDlgDownSet::OnOK(IMainView* view) {
    uint16_t values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = uint16_t(uint32_t(ReadSignedInt(texts_[i])) & 0xffff);
    const uint16_t threads = values[2];
    const uint16_t timeout = values[3];
    // The host limits are plain numbers in range; an empty edit means none.
    int limits[2] = {0, 0};
    bool limitsOk = true;
    for (int i = 0; i < 2; ++i) {
        const QString text = texts_[4 + i].trimmed();
        bool ok = true;
        if (!text.isEmpty()) limits[i] = text.toInt(&ok, 10);
        limitsOk = limitsOk && ok && limits[i] >= 0;
    }
    limitsOk = limitsOk && limits[0] <= kMaxPerHostLimit && limits[1] <= kPauseMsLimit;
    // The rate cap: an empty edit means none.
    const std::optional<int64_t> rate =
        texts_[7].trimmed().isEmpty() ? std::optional<int64_t>(0) : RateLimit::ParseRate(texts_[7]);
    limitsOk = limitsOk && rate.has_value();
    if (threads < 1 || threads > 15 || timeout < 10 || !limitsOk) {
        if (view) view->MessageBox(QStringLiteral("参数错误"), QStringLiteral("Corvane"), MB_OK);
        return false;
    }
    const QString caFile = texts_[6].trimmed();
    QString caError;
    if (caFile_ && !caFile.isEmpty() && !CheckCaFile(caFile, &caError)) {
        if (view) view->MessageBox(QStringLiteral("证书文件不可用：%1").arg(caError), QStringLiteral("Corvane"), MB_OK);
        return false;
    }
    if (caFile_) *caFile_ = caFile;
    if (limits_) {
        limits_->maxPerHost = limits[0];
        limits_->pauseMs = limits[1];
    }
    if (rateLimit_) *rateLimit_ = *rate;
    params_.minKB = values[0];
    params_.maxKB = values[1];
    params_.threadCount = threads;
    params_.timeoutSeconds = timeout;
    if (flags_)
        *flags_ = redownload ? uint16_t(*flags_ | FLAG_REDOWNLOAD) : uint16_t(*flags_ & ~FLAG_REDOWNLOAD);
    return true;
}

void CDlgDownSet::AttachLimits(HostLimits& limits) {
    limits_ = &limits;
    texts_[4] = QString::number(limits.maxPerHost);
    texts_[5] = QString::number(limits.pauseMs);
}

void CDlgDownSet::AttachCaFile(QString& caFile) {
    caFile_ = &caFile;
    texts_[6] = caFile;
}

void CDlgDownSet::AttachRateLimit(int64_t& bytesPerSecond) {
    rateLimit_ = &bytesPerSecond;
    texts_[7] = RateLimit::RateText(bytesPerSecond);
}

void CDlgDownSet::AttachFlags(uint16_t& flags) {
    flags_ = &flags;
    redownload = (flags & FLAG_REDOWNLOAD) != 0;
}

// --- dialog 130 ---

CDlgSaveSet::CDlgSaveSet(NamingRecord& record) : record_(record) {
    texts_[0] = NamingText(record.filePrefix);
    texts_[1] = NamingText(record.fileSuffix);
    texts_[2] = NamingText(record.replaceFrom);
    texts_[3] = NamingText(record.replaceTo);
    texts_[4] = NamingText(record.folderPrefix);
    texts_[5] = NamingText(record.folderSuffix);
    fileMode = record.fileMode;
    folderMode = record.folderMode;
}

QString CDlgSaveSet::Text(int editId) const {
    const int slot = SaveEditSlot(editId);
    return slot < 0 ? QString() : texts_[slot];
}

void CDlgSaveSet::SetText(int editId, const QString& text) {
    const int slot = SaveEditSlot(editId);
    if (slot >= 0) texts_[slot] = text;
}

void CDlgSaveSet::OnOK() {
    SetNamingText(record_.filePrefix, texts_[0]);
    SetNamingText(record_.fileSuffix, texts_[1]);
    SetNamingText(record_.replaceFrom, texts_[2]);
    SetNamingText(record_.replaceTo, texts_[3]);
    SetNamingText(record_.folderPrefix, texts_[4]);
    SetNamingText(record_.folderSuffix, texts_[5]);
    record_.fileMode = fileMode;
    record_.folderMode = folderMode;
}

// --- the main window's settings of the current site ---

namespace {
int SettingsSlot(int siteIndex) {
    return std::clamp(siteIndex, 0, kSettingSlots - 1);
}
} // namespace

bool CCorvaneDlg::SaveSettings() {
    return SaveSettingsChanges(settings, settingsAsSaved, startFolder);
}

DownloadParams& CCorvaneDlg::CurrentDownloadParams() {
    return settings.down[SettingsSlot(siteIndex.load())];
}

bool CCorvaneDlg::SaveExtraSettings() {
    return SaveExtraSettingsChanges(extra, extraAsSaved, startFolder);
}

HostLimits& CCorvaneDlg::CurrentHostLimits() {
    return extra.limits[SettingsSlot(siteIndex.load())];
}

HostLimits CCorvaneDlg::EffectiveHostLimits() {
    HostLimits limits = CurrentHostLimits();
    if (maxPerHostOverride) limits.maxPerHost = *maxPerHostOverride;
    if (pauseMsOverride) limits.pauseMs = *pauseMsOverride;
    return limits;
}

void CCorvaneDlg::ApplyHostLimits() {
    HostGate::SetLimits(EffectiveHostLimits());
    RateLimit::SetBytesPerSecond(rateLimitOverride ? *rateLimitOverride : CurrentRateLimit());
}

int64_t& CCorvaneDlg::CurrentRateLimit() {
    return extra.rateLimit[SettingsSlot(siteIndex.load())];
}

NamingRecord& CCorvaneDlg::CurrentNaming() {
    return settings.naming[SettingsSlot(siteIndex.load())];
}
