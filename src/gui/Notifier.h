#pragma once
// Tells the desktop that a long download ended while the user looked elsewhere: a
// freedesktop notification over D-Bus, else a message of a tray icon, else nothing (the
// status line says it anyway).

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

class Notifier : public QObject {
    Q_OBJECT
public:
    // bus: where the desktop's notification service is looked for (the session bus).
    explicit Notifier(QObject* parent = nullptr, QDBusConnection bus = QDBusConnection::sessionBus())
        : QObject(parent), bus_(std::move(bus)) {}
    // How the message went out: "dbus", "tray" or empty when nothing could show it.
    QString Notify(const QString& title, const QString& body);

private:
    QDBusConnection bus_;
    QSystemTrayIcon* tray_ = nullptr;
};
