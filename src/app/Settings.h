#pragma once
// The settings block: the exact content of "soft.dat" (11,808 bytes, little-endian),
// 24 slots of download parameters followed by 24 naming records. Slot n belongs to
// site index n.

#include <QString>
#include <QStringList>
#include <cstdint>

// Reading, repairing and writing soft.dat.
#include "app/SettingsFile.h"

class IMainView;
struct HostLimits;

inline constexpr int kSettingSlots = 24;
inline constexpr int kNamingTextUnits = 40; // UTF-16 units, zero-terminated
inline constexpr int kNamingTextMax = 38;   // characters a dialog keeps

enum SiteFlag : uint16_t {
    FLAG_FIX_FORMATS = 0x01, // "修正图片格式"
    FLAG_FIX_ORDER = 0x02,   // "修正图片顺序"
    FLAG_NAMES_FILE = 0x04,  // "生成图片原始名文件"
    FLAG_LIST_ONLY = 0x08,   // "只生成迅雷下载列表"
    FLAG_OPEN_FOLDER = 0x10, // "下载完成后打开保存路径"
    FLAG_TAOBAO_MAIN = 0x20, // "只下载淘宝宝贝主图"
    FLAG_REDOWNLOAD = 0x40,  // "重新下载已有图片": fetch pictures the album folder already holds
};

enum FileNameMode : uint8_t { FILE_MODE_DESCRIPTION = 0, FILE_MODE_SERIAL = 1, FILE_MODE_ADDRESS = 2 };
enum FolderMode : uint8_t { FOLDER_MODE_ALBUM = 0, FOLDER_MODE_NONE = 1 };

struct DownloadParams {
    uint16_t minKB = 0;
    uint16_t maxKB = 0;
    uint16_t threadCount = 0;
    uint16_t timeoutSeconds = 0;
};
static_assert(sizeof(DownloadParams) == 8);

struct NamingRecord {
    char16_t filePrefix[kNamingTextUnits] = {};
    char16_t fileSuffix[kNamingTextUnits] = {};
    char16_t replaceFrom[kNamingTextUnits] = {};
    char16_t replaceTo[kNamingTextUnits] = {};
    char16_t folderPrefix[kNamingTextUnits] = {};
    char16_t folderSuffix[kNamingTextUnits] = {};
    uint16_t flags = 0;
    uint8_t fileMode = FILE_MODE_DESCRIPTION;
    uint8_t folderMode = FOLDER_MODE_ALBUM;
};
static_assert(sizeof(NamingRecord) == 484);

// Reads a zero-terminated naming text.
QString NamingText(const char16_t (&field)[kNamingTextUnits]);
// Stores at most kNamingTextMax characters, zero-terminated.
void SetNamingText(char16_t (&field)[kNamingTextUnits], const QString& text);

struct SettingsBlock {
    DownloadParams down[kSettingSlots];
    NamingRecord naming[kSettingSlots];
};
static_assert(sizeof(SettingsBlock) == 11808);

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
