#pragma once
// Tells the desktop that a long download ended while the user looked elsewhere: a
// freedesktop notification over D-Bus, else a message of a tray icon, else nothing (the
// status line says it anyway). A notification that names a folder offers 打开文件夹.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

class Notifier : public QObject {
    Q_OBJECT
public:
    // bus: where the desktop's notification service is looked for (the session bus).
    explicit Notifier(QObject* parent = nullptr, QDBusConnection bus = QDBusConnection::sessionBus());
    // How the message went out: "dbus", "tray" or empty when nothing could show it. With a
    // folder, the notification carries the action 打开文件夹 (a click on the tray's message
    // does the same), which comes back as OpenFolderRequested.
    QString Notify(const QString& title, const QString& body, const QString& folder = QString());
    // The key of the action on the bus.
    static QString OpenFolderAction() { return QStringLiteral("open-folder"); }

Q_SIGNALS:
    void OpenFolderRequested(const QString& folder);

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);

private:
    QDBusConnection bus_;
    QSystemTrayIcon* tray_ = nullptr;
    QString trayFolder_;           // the folder of the tray's last message
    QHash<uint, QString> folders_; // notification id -> its folder
};
