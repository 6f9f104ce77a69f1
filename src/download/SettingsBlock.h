#pragma once
// The records of the settings block that a run reads: per site, the download parameters
// and the naming record, exactly as "soft.dat" holds them (app/Settings.h reads and writes
// the file and carries the dialogs' logic).

#include <QString>
#include <cstdint>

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

// The slot of a site's settings: its place in the site table, kept within the block.
inline int SettingsSlot(int siteIndex) {
    return siteIndex < 0 ? 0 : siteIndex >= kSettingSlots ? kSettingSlots - 1 : siteIndex;
}
static_assert(sizeof(SettingsBlock) == 11808);
