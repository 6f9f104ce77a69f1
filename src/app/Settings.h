#pragma once
// The settings block: the exact content of "soft.dat" (11,808 bytes, little-endian),
// 24 slots of download parameters followed by 24 naming records. Slot n belongs to
// site index n.

#include "download/SettingsBlock.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// Reading, repairing and writing soft.dat.
#include "app/SettingsFile.h"

class IMainView;
struct HostLimits;

inline constexpr qsizetype kSettingsFileSize = 11808;

// Dialog 131 "下载参数设置" as logic: the texts of its four edits and the 确 定 rule.
class CDlgDownSet {
public:
    enum Edit {
        EDIT_MIN_KB = 1000,
        EDIT_MAX_KB = 1001,
        EDIT_THREADS = 1002,
        EDIT_TIMEOUT = 1003,
        // Host limits (kept in corvane.ini, see ExtraSettings.h): simultaneous requests to one
        // host (0..64, 0 = no limit) and the pause between requests to one host (0..60000 ms).
        EDIT_MAX_PER_HOST = 1004,
        EDIT_PAUSE_MS = 1005,
        // A certificate authority (PEM file) trusted beside the system's, for every site (corvane.ini).
        EDIT_CA_FILE = 1006,
        // The site's cap on the bytes per second of a run (kept in corvane.ini): "0" (none),
        // "500k", "2M" (1024-based).
        EDIT_LIMIT_RATE = 1007,
    };
    explicit CDlgDownSet(DownloadParams& params);
    QString Text(int editId) const;
    void SetText(int editId, const QString& text);
    // 确 定: stores the values and returns true, or shows "参数错误" through the view and
    // returns false (the dialog stays open, the slot unchanged).
    bool OnOK(IMainView* view);

    // The check box "重新下载已有图片": bit FLAG_REDOWNLOAD of the site's flags word, read here
    // and stored by a successful OnOK.
    void AttachFlags(uint16_t& flags);
    bool redownload = false;
    // The site's host limits, read into their two edits here and stored by a successful OnOK.
    void AttachLimits(HostLimits& limits);
    // The extra certificate authority's file, read into its edit here and stored by a successful
    // OnOK (a file that cannot be read or holds no certificate is refused with the reason).
    void AttachCaFile(QString& caFile);
    // The site's rate cap, read into its edit here and stored by a successful OnOK.
    void AttachRateLimit(int64_t& bytesPerSecond);

private:
    DownloadParams& params_;
    QString texts_[8];
    uint16_t* flags_ = nullptr;
    HostLimits* limits_ = nullptr;
    QString* caFile_ = nullptr;
    int64_t* rateLimit_ = nullptr;
};

// Dialog 130 "文件名" / "相册路径(相册名)" as logic.
class CDlgSaveSet {
public:
    enum Edit {
        EDIT_FILE_PREFIX = 1000,
        EDIT_FILE_SUFFIX = 1001,
        EDIT_FOLDER_PREFIX = 1002,
        EDIT_FOLDER_SUFFIX = 1003,
        EDIT_REPLACE_FROM = 1021,
        EDIT_REPLACE_TO = 1022,
    };
    enum Radio {
        RADIO_DESCRIPTION = 1016,
        RADIO_SERIAL = 1017,
        RADIO_ADDRESS = 1018,
        RADIO_ALBUM = 1019,
        RADIO_NONE = 1020
    };
    explicit CDlgSaveSet(NamingRecord& record);
    QString Text(int editId) const;
    void SetText(int editId, const QString& text);
    uint8_t fileMode = FILE_MODE_DESCRIPTION;
    uint8_t folderMode = FOLDER_MODE_ALBUM;
    // 确 定: stores texts (38 characters at most) and modes.
    void OnOK();

private:
    NamingRecord& record_;
    QString texts_[6];
};
