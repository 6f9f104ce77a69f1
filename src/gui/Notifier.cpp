#include "Notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

QString Notifier::Notify(const QString& title, const QString& body) {
    QDBusConnection& bus = bus_;
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        // app name, id to replace, icon, summary, body, actions, hints, timeout (-1: the server's)
        call << QStringLiteral("Corvane") << uint(0) << QStringLiteral("corvane") << title << body
             << QStringList() << QVariantMap() << int(-1);
        // Nobody waits for the answer: a slow notification server must not hold the window.
        if (bus.send(call)) return QStringLiteral("dbus");
    }
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        if (!tray_) {
            tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
            tray_->setToolTip(QStringLiteral("Corvane"));
        }
        tray_->show();
        tray_->showMessage(title, body, QSystemTrayIcon::Information);
        return QStringLiteral("tray");
    }
    return QString();
}
