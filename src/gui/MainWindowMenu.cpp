// The window's menu bar: 登录, 设置 and 帮助, each entry turned into the controller's command.

#include "MainWindow.h"

#include "BatchDialog.h"
#include "BrowserCookieDialog.h"
#include "WindowTexts.h"
#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "sites/SiteDescriptor.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

QAction* MainWindow::AddCommand(QMenu* menu, int commandId, const QString& text, bool checkable) {
    QAction* action = menu->addAction(text);
    action->setCheckable(checkable);
    action->setData(commandId);
    actions_.insert(commandId, action);
    connect(action, &QAction::triggered, this, [this, commandId, checkable] {
        versionAsked_ = commandId == ID_HELP_ABOUT; // 版本信息 shows the build, 关于 the program
        dlg_->OnMenuCommand(commandId);
        versionAsked_ = false;
        // Qt ticks a checkable entry by itself; the site's flags word decides.
        if (checkable) dlg_->OnInitMenuPopup();
    });
    return action;
}

void MainWindow::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->installEventFilter(this);

    loginMenu_ = bar->addMenu(QStringLiteral("登录"));
    // One entry per service that has a login page, as its descriptor gives it.
    for (const LoginEntry& entry : LoginEntries())
        AddCommand(loginMenu_, entry.command, entry.label);
    loginMenu_->addSeparator();
    AddCommand(loginMenu_, ID_LOGIN_CUSTOM, QStringLiteral("自定义登录"));
    loginMenu_->addSeparator();
    // The logins of the user's own browser, without the login window.
    QAction* fromBrowser = loginMenu_->addAction(QStringLiteral("从浏览器导入Cookie…"));
    connect(fromBrowser, &QAction::triggered, this, [this] {
        BrowserCookieDialog dialog(this);
        if (dialog.exec() == QDialog::Accepted) SetControlText(IDC_STATUS1, dialog.Summary());
    });

    settingsMenu_ = bar->addMenu(QStringLiteral("设置"));
    AddCommand(settingsMenu_, ID_SET_DOWNLOAD, QStringLiteral("下载参数设置"));
    AddCommand(settingsMenu_, ID_SET_NAMING, QStringLiteral("文件名设置"));
    settingsMenu_->addSeparator();
    AddCommand(settingsMenu_, ID_FLAG_LIST_ONLY, QStringLiteral("只生成迅雷下载列表"), true);
    AddCommand(settingsMenu_, ID_FLAG_NAMES_FILE, QStringLiteral("生成图片原始名文件"), true);
    AddCommand(settingsMenu_, ID_FLAG_FIX_ORDER, QStringLiteral("修正图片顺序"), true);
    // 修正图片格式 has no command behind it in this version: not offered.
    AddCommand(settingsMenu_, ID_FLAG_OPEN_FOLDER, QStringLiteral("下载完成后打开保存路径"), true);
    AddCommand(settingsMenu_, ID_FLAG_TAOBAO_MAIN, QStringLiteral("只下载淘宝宝贝主图"), true)
        ->setEnabled(false);
    settingsMenu_->addSeparator();
    AddCommand(settingsMenu_, ID_WRITE_METADATA, QStringLiteral("写入相册信息(album.json)"), true);
    // The window's own switch (window.ini): addresses copied elsewhere are offered for listing.
    clipboardWatch_ = settingsMenu_->addAction(QStringLiteral("监视剪贴板中的网址"));
    clipboardWatch_->setCheckable(true);
    connect(clipboardWatch_, &QAction::triggered, this, [this](bool on) { SetClipboardWatch(on); });
    connect(settingsMenu_, &QMenu::aboutToShow, this, [this] { dlg_->OnInitMenuPopup(); });
    settingsMenu_->addSeparator();
    batchAction_ = settingsMenu_->addAction(QStringLiteral("批量下载…"));
    connect(batchAction_, &QAction::triggered, this, &MainWindow::OpenBatchDialog);

    // 导入/导出 has no action and 辅助功能's file tool would start an outside program: neither
    // menu is offered, so no entry of the window stays grayed for good.

    helpMenu_ = bar->addMenu(QStringLiteral("帮助"));
    AddCommand(helpMenu_, ID_HELP_FEEDBACK, QStringLiteral("问题反馈"));
    AddCommand(helpMenu_, ID_HELP_ABOUT, QStringLiteral("版本信息"));
    helpMenu_->addSeparator();
    // The window menu of other desktops has no room for entries of the program, so
    // its "关于" lives here.
    QAction* about = helpMenu_->addAction(QStringLiteral("关于"));
    about->setData(int(ID_ABOUT_SYSMENU));
    actions_.insert(ID_ABOUT_SYSMENU, about);
    connect(about, &QAction::triggered, this, [this] { dlg_->OnSysCommand(ID_ABOUT_SYSMENU); });
}

void MainWindow::OpenBatchDialog() {
    // The batch lists and downloads on the window's engine: not beside a run of its own.
    if (dlg_->IsBusy()) {
        ShowMessageBox(QStringLiteral("正在获取相册或下载，请稍后再试"), MessageBoxTitle(), MB_OK | MB_ICONINFORMATION,
                       QString());
        return;
    }
    BatchDialog dialog(*dlg_, albumStates_, savePath_->text(), this);
    batchDialog_ = &dialog;
    dialog.exec();
    batchDialog_ = nullptr;
}
