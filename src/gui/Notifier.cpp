#include "Notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

Notifier::Notifier(QObject* parent, QDBusConnection bus) : QObject(parent), bus_(std::move(bus)) {
    if (bus_.isConnected())
        bus_.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                     SLOT(OnActionInvoked(uint, QString)));
}

QString Notifier::Notify(const QString& title, const QString& body, const QString& folder) {
    QDBusConnection& bus = bus_;
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        // Actions come in pairs: the key the server hands back, the label it shows.
        const QStringList actions =
            folder.isEmpty() ? QStringList() : QStringList{OpenFolderAction(), QStringLiteral("打开文件夹")};
        // app name, id to replace, icon, summary, body, actions, hints, timeout (-1: the server's)
        call << QStringLiteral("Corvane") << uint(0) << QStringLiteral("corvane") << title << body << actions
             << QVariantMap() << int(-1);
        // Nobody waits for the answer: a slow notification server must not hold the window. The
        // id it gives comes later and ties a click on the action to its folder.
        if (folder.isEmpty()) {
            if (bus.send(call)) return QStringLiteral("dbus");
        } else {
            QDBusPendingCallWatcher* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isValid()) folders_.insert(reply.value(), folder);
                watcher->deleteLater();
            });
            return QStringLiteral("dbus");
        }
    }
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        if (!tray_) {
            tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
            tray_->setToolTip(QStringLiteral("Corvane"));
            connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
                if (!trayFolder_.isEmpty()) Q_EMIT OpenFolderRequested(trayFolder_);
            });
        }
        trayFolder_ = folder;
        tray_->show();
        tray_->showMessage(title, body, QSystemTrayIcon::Information);
        return QStringLiteral("tray");
    }
    return QString();
}

void Notifier::OnActionInvoked(uint id, const QString& action) {
    const auto it = folders_.constFind(id);
    if (it == folders_.cend() || action != OpenFolderAction()) return;
    Q_EMIT OpenFolderRequested(*it);
}
