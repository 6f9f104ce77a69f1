#pragma once
// The folder browser of the window: it names file types in Chinese like the rest of the window
// (Qt's own dialog says "Folder" and "File" otherwise) and opens where the field points.

#include <QFileIconProvider>
#include <QString>

class QFileDialog;
class QWidget;

// Type names as the file list shows them: "文件夹", "JPG 文件", "文件".
class ChineseTypeNames : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override;
};

// The folder a chooser opens in for what a field holds: the folder itself, else the nearest of
// its parents that exists (a folder typed but not made yet), else the working directory.
QString NearestExistingFolder(const QString& typed);

// A folder chooser titled `title` that opens at NearestExistingFolder(typed); the caller runs it.
QFileDialog* MakeFolderChooser(QWidget* parent, const QString& title, const QString& typed);

// Runs such a chooser; the chosen folder, empty on cancel.
QString ChooseFolder(QWidget* parent, const QString& title, const QString& typed);
