#include "WindowState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

QString WindowStateFileName() {
    return QStringLiteral("window.ini");
}

WindowState LoadWindowState(const QString& folder) {
    WindowState state;
    const QString path = QDir(folder).filePath(WindowStateFileName());
    if (!QFileInfo(path).isFile()) return state;
    const QSettings file(path, QSettings::IniFormat);
    bool ok = false;
    const int site = file.value(QStringLiteral("window/site"), -1).toInt(&ok);
    state.site = ok ? site : -1;
    state.address = file.value(QStringLiteral("window/address")).toString();
    state.savePath = file.value(QStringLiteral("window/save-path")).toString();
    state.geometry = file.value(QStringLiteral("window/geometry")).toByteArray();
    state.thumbnails = file.value(QStringLiteral("window/thumbnails"), false).toBool();
    state.watchClipboard = file.value(QStringLiteral("window/watch-clipboard"), false).toBool();
    return state;
}

bool SaveWindowState(const WindowState& state, const QString& folder) {
    // The config folder is made at start-up; a missing one is not created here.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    QSettings file(QDir(folder).filePath(WindowStateFileName()), QSettings::IniFormat);
    if (!file.isWritable()) return false;
    file.setValue(QStringLiteral("window/site"), state.site);
    file.setValue(QStringLiteral("window/address"), state.address);
    file.setValue(QStringLiteral("window/save-path"), state.savePath);
    file.setValue(QStringLiteral("window/geometry"), state.geometry);
    file.setValue(QStringLiteral("window/thumbnails"), state.thumbnails);
    file.setValue(QStringLiteral("window/watch-clipboard"), state.watchClipboard);
    file.sync();
    return file.status() == QSettings::NoError;
}
