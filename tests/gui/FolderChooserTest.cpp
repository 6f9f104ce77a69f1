// The folder browser behind 设置 (save path): Chinese type names, and it opens where the save
// path field points, also at a folder typed but not made yet.

#include "FolderChooser.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"

#include "app/ControlIds.h"
#include "listing/SiteTable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using guitest::WaitUntil;

namespace {

TEST(FolderChooser, OpensAtTheNearestFolderOfWhatWasTyped) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("相册/夏天")));
    const QString albums = QDir(dir.path()).filePath(QStringLiteral("相册"));
    struct Case {
        QString typed;
        QString opens;
    };
    const Case cases[] = {
        {albums, albums},
        {albums + QStringLiteral("/"), albums},
        {albums + QStringLiteral("/还没有/更深"), albums},
        {QStringLiteral("  ") + albums + QStringLiteral("  "), albums},
        {QString(), QDir::currentPath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(QDir(NearestExistingFolder(c.typed)), QDir(c.opens));
        std::unique_ptr<QFileDialog> dialog(MakeFolderChooser(nullptr, QStringLiteral("t"), c.typed));
        EXPECT_EQ(QDir(dialog->directory()), QDir(c.opens));
    }
}

TEST(FolderChooser, NamesTypesInChinese) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("夏天")));
    for (const char* name : {"a.jpg", "README"}) {
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ChineseTypeNames names;
    EXPECT_EQ(names.type(QFileInfo(QDir(dir.path()).filePath(QStringLiteral("夏天")))),
              QStringLiteral("文件夹"));
    EXPECT_EQ(names.type(QFileInfo(QDir(dir.path()).filePath(QStringLiteral("a.jpg")))),
              QStringLiteral("JPG 文件"));
    EXPECT_EQ(names.type(QFileInfo(QDir(dir.path()).filePath(QStringLiteral("README")))),
              QStringLiteral("文件"));
}

// From the window: 设置 opens the chooser in the folder of the field, whose list says 文件夹.
TEST(FolderChooser, TheWindowsChooserStartsInTheSavePathAndSpeaksChinese) {
    QTemporaryDir config, save;
    ASSERT_TRUE(QDir(save.path()).mkdir(QStringLiteral("夏天")));
    SiteTable none;
    MainWindow::Options options;
    options.startFolder = config.path();
    options.exitOnClose = false;
    options.sites = &none;
    MainWindow window(options);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.SelectedSite() == SITE_NETEASE; }, 5000));
    window.SetControlText(IDC_SAVEPATH, QDir(save.path()).filePath(QStringLiteral("新建/")));

    QString opened, type;
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); })) return;
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        opened = dialog->directory().absolutePath();
        if (auto* model = dialog->findChild<QFileSystemModel*>()) {
            const QModelIndex folder = model->index(QDir(save.path()).filePath(QStringLiteral("夏天")));
            WaitUntil([&] { return model->data(folder.siblingAtColumn(2)).toString().size() > 0; }, 3000);
            type = model->data(folder.siblingAtColumn(2)).toString();
        }
        dialog->reject();
    });
    QTest::mouseClick(qobject_cast<QPushButton*>(window.Control(IDC_CHOOSEFOLDER)), Qt::LeftButton);
    EXPECT_EQ(QDir(opened), QDir(save.path())) << opened.toStdString();
    EXPECT_EQ(type, QStringLiteral("文件夹"));
    EXPECT_EQ(QDir::cleanPath(window.ControlText(IDC_SAVEPATH)),
              QDir::cleanPath(QDir(save.path()).filePath(QStringLiteral("新建"))))
        << "cancel keeps the field";
}

} // namespace
