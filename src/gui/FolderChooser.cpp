#include "FolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QString ChineseTypeNames::type(const QFileInfo& info) const {
    if (info.isRoot()) return QStringLiteral("驱动器");
    if (info.isDir()) return QStringLiteral("文件夹");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("文件") : QStringLiteral("%1 文件").arg(suffix.toUpper());
}

QString NearestExistingFolder(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return QDir::currentPath();
    QFileInfo at(QDir::cleanPath(QDir::fromNativeSeparators(text)));
    // A relative path means the working directory's, as a download would read it.
    if (at.isRelative()) at = QFileInfo(QDir::current().absoluteFilePath(at.filePath()));
    for (QString path = at.absoluteFilePath();;) {
        if (QFileInfo(path).isDir()) return path;
        const QString parent = QFileInfo(path).path();
        if (parent == path) break;
        path = parent;
    }
    return QDir::currentPath();
}

QFileDialog* MakeFolderChooser(QWidget* parent, const QString& title, const QString& typed) {
    auto* dialog = new QFileDialog(parent, title, NearestExistingFolder(typed));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // The dialog keeps the provider but does not own it.
    auto* names = new ChineseTypeNames;
    dialog->setIconProvider(names);
    QObject::connect(dialog, &QObject::destroyed, [names] { delete names; });
    return dialog;
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& typed) {
    QFileDialog* dialog = MakeFolderChooser(parent, title, typed);
    QString chosen;
    if (dialog->exec() == QDialog::Accepted) chosen = dialog->selectedFiles().value(0);
    delete dialog;
    return chosen;
}
