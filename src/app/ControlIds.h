#pragma once
// Control ids of the main window and command ids of its menu. Views and the
// controller address every control by these numbers.

#include "download/Prompter.h" // the message box styles and answers

enum ControlId : int {
    IDC_SAVEPATH = 1000,     // edit: save path
    IDC_INPUT = 1001,        // edit: user number, user name or page address
    IDC_SITE = 1002,         // drop-down: site selector
    IDC_GRID = 1003,         // album grid
    IDC_GETALBUMS = 1004,    // "获取相册" / "终止获取"
    IDC_DOWNLOAD = 1005,     // "下载" / "终止下载"
    IDC_STATUS2 = 1006,      // status line 2
    IDC_CHOOSEFOLDER = 1007, // "设置"
    IDC_OPENFOLDER = 1008,   // "打开"
    IDC_STATUS1 = 1009,      // status line 1
    IDC_LISTGROUP = 1011,    // group box "相册列表"
    IDC_SELECTALL = 1012,    // check box "全选"
    IDC_NOTICE = 1013,       // notice line
    IDC_PREVIEW = 1014,      // check box "预览图"
    IDC_SORT_SCORE = 1027,   // hidden sort links
    IDC_SORT_UNUSED = 1028,
    IDC_SORT_ORDER = 1029,
    IDC_UPDATE = 1030,       // hidden update notice
    IDC_MAKER = 1032,        // maker's link
    IDC_PAUSE = 1033,        // "暂停" / "继续", beside 下载 while a download runs
};

enum CommandId : int {
    ID_ABOUT_SYSMENU = 16,
    // The services' 登录 entries are their descriptors' (sites/SiteDescriptor.h).
    ID_LOGIN_CUSTOM = 32795,
    ID_SET_DOWNLOAD = 32778,
    ID_SET_NAMING = 32779,
    ID_FLAG_LIST_ONLY = 32802,
    ID_FLAG_NAMES_FILE = 32804,
    ID_FLAG_FIX_ORDER = 32799,
    ID_FLAG_FIX_FORMATS = 32800,
    ID_FLAG_OPEN_FOLDER = 32812,
    ID_FLAG_TAOBAO_MAIN = 32808,
    ID_WRITE_METADATA = 32813, // "写入相册信息(album.json)": kept in corvane.ini, for every site
    ID_IMPORT_AND_DOWNLOAD = 32811,
    ID_EXPORT_DOWNLOAD = 32809,
    ID_EXPORT_MANAGER_LIST = 32810,
    ID_FILE_TOOL = 32807,
    ID_HELP_FEEDBACK = 32772,
    ID_HELP_ABOUT = 32775,
};

// Thread messages from workers to the window.
inline constexpr int WM_DOWNLOADDONE = 1437;
inline constexpr int WM_OPENLOGIN = 1438;
