#include "app/Settings.h"

#include "app/ExtraSettings.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/View.h"
#include "web/URLSource2.h"

#include <algorithm>

namespace {

// Reads an edit as the dialog platform read integers: blanks around an optional
// sign and decimal digits; anything else, or a value beyond 32 bits, reads as 0.
int32_t ReadSignedInt(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < INT32_MIN || value > INT32_MAX) return 0;
    return int32_t(value);
}

} // namespace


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
