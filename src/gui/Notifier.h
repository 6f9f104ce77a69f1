#pragma once
// Tells the desktop that a long download ended while the user looked elsewhere: a
// freedesktop notification over D-Bus, else a message of a tray icon, else nothing (the
// status line says it anyway).

#include <QObject>
#include <QString>

class QSystemTrayIcon;

class Notifier : public QObject {
    Q_OBJECT
public:
    explicit Notifier(QObject* parent = nullptr) : QObject(parent) {}
    // How the message went out: "dbus", "tray" or empty when nothing could show it.
    QString Notify(const QString& title, const QString& body);

private:
    QSystemTrayIcon* tray_ = nullptr;
};
