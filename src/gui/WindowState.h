#pragma once
// What the window brings back at the next start, kept in "window.ini" in the config folder
// beside soft.dat: the service, the last address listed, the save folder, the window's size
// and place and the list or thumbnail view. soft.dat's layout is fixed and corvane.ini is
// rewritten whole by the engine's settings, so the window keeps a file of its own.

#include <QByteArray>
#include <QString>

struct WindowState {
    int site = -1;       // -1: none kept (the start-up default)
    QString address;     // the input of the last listing
    QString savePath;    // empty: the start-up default
    QByteArray geometry; // QWidget::saveGeometry
    bool thumbnails = false;
    bool watchClipboard = false; // 设置 → 监视剪贴板中的网址
};

QString WindowStateFileName(); // "window.ini"
// A missing or unreadable file gives the defaults.
WindowState LoadWindowState(const QString& folder);
// False when the file could not be written (the folder is missing or read-only).
bool SaveWindowState(const WindowState& state, const QString& folder);
