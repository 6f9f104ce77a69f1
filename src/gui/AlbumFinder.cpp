// Finding and opening albums in the window: the name filter above the album list and the menu
// of an album's row (its folder once a download has made it, its address).

#include "MainWindow.h"

#include "app/CorvaneDlg.h"
#include "listing/AlbumList.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

void MainWindow::BuildAlbumFinder(QVBoxLayout* groupLayout) {
    filter_ = new QLineEdit(listGroup_);
    filter_->setObjectName(QStringLiteral("albumFilter"));
    filter_->setPlaceholderText(QStringLiteral("按名称筛选相册（Ctrl+F）"));
    filter_->setClearButtonEnabled(true);
    // Out of the Tab walk through the window's controls; Ctrl+F goes there.
    filter_->setFocusPolicy(Qt::ClickFocus);
    groupLayout->insertWidget(0, filter_);
    connect(filter_, &QLineEdit::textChanged, gridView_, &GridView::SetNameFilter);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });

    gridView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int album = gridView_->AlbumAt(gridView_->indexAt(pos));
        if (album < 0) return;
        QMenu* menu = AlbumMenu(album);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(gridView_->viewport()->mapToGlobal(pos));
    });
}

QString MainWindow::AlbumFolder(int album) {
    const ST_PERLISTRECORD* record = dlg_->albums.GetAlbum(album);
    const QString save = savePath_->text().trimmed();
    if (!record || save.isEmpty()) return {};
    // Where a download with the site's naming put it (a name too long for the disk, cut by the
    // download, is not found: the entry then stays disabled).
    const NamingRecord& naming = dlg_->CurrentNaming();
    QString folder = naming.folderMode == FOLDER_MODE_ALBUM ? record->strName : QString();
    folder = NamingText(naming.folderPrefix) + folder + NamingText(naming.folderSuffix);
    folder.replace(QStringLiteral("?1"), record->strName);
    folder.replace(QStringLiteral("?2"), QString::number(album + 1));
    CleanName(folder, 0xffff, false);
    const QString path =
        QDir(QDir(save).filePath(dlg_->GetEngine().memo.userFolder + dlg_->GetEngine().memo.subFolder)).filePath(folder);
    return QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

QMenu* MainWindow::AlbumMenu(int album) {
    auto* menu = new QMenu(gridView_);
    const QString folder = AlbumFolder(album);
    QAction* open = menu->addAction(QStringLiteral("打开文件夹"));
    open->setObjectName(QStringLiteral("openAlbumFolder"));
    open->setEnabled(!folder.isEmpty());
    if (folder.isEmpty()) open->setToolTip(QStringLiteral("下载后才有相册文件夹"));
    connect(open, &QAction::triggered, this, [this, folder] { OpenFolder(folder); });

    // The address the lister keeps for the album, when it is a web address (some services keep
    // only a number).
    const ST_PERLISTRECORD* record = dlg_->albums.GetAlbum(album);
    const QString key = record ? record->strKey : QString();
    const bool address =
        key.startsWith(QLatin1String("http://")) || key.startsWith(QLatin1String("https://"));
    QAction* copy = menu->addAction(QStringLiteral("复制相册地址"));
    copy->setObjectName(QStringLiteral("copyAlbumAddress"));
    copy->setEnabled(address);
    connect(copy, &QAction::triggered, this, [key] { QGuiApplication::clipboard()->setText(key); });
    return menu;
}
