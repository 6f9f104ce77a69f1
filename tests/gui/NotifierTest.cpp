// The end-of-run notification as a desktop's notification service receives it: a private
// message bus started by the test, with a stand-in for org.freedesktop.Notifications.

#include "Notifier.h"
#include "GuiTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received;
    QStringList actions;

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action_key);

public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        this->actions = actions;
        received << QStringList{app,
                                QString::number(replaces),
                                icon,
                                summary,
                                body,
                                QString::number(actions.size()),
                                QString::number(hints.size()),
                                QString::number(timeout)}
                        .join(QLatin1Char('|'));
        return 7;
    }
};

TEST(Notifier, SendsTheDesktopNotificationOverDBus) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess bus;
    bus.start(daemon,
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted(10000));
    ASSERT_TRUE(guitest::WaitUntil([&] { return bus.canReadLine(); }, 10000)) << "the bus gave no address";
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();

    QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("corvane-test-server"));
    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("corvane-test-client"));
    ASSERT_TRUE(server.isConnected() && client.isConnected());

    {
        Notifier nobody(nullptr, client);
        // Without the service there is no D-Bus message (a tray may or may not stand in).
        EXPECT_NE(nobody.Notify(QStringLiteral("t"), QStringLiteral("b")), QStringLiteral("dbus"));
    }

    FakeNotifications service;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    Notifier notifier(nullptr, client);
    EXPECT_EQ(
        notifier.Notify(QStringLiteral("Corvane：下载完毕"), QStringLiteral("下载完毕：保存2张，失败1张")),
        QStringLiteral("dbus"));
    ASSERT_TRUE(guitest::WaitUntil([&] { return !service.received.isEmpty(); }, 10000));
    EXPECT_EQ(
        service.received,
        QStringList{QStringLiteral("Corvane|0|corvane|Corvane：下载完毕|下载完毕：保存2张，失败1张|0|0|-1")});

    // With a folder the notification offers 打开文件夹; the server's click on it comes back.
    QStringList opened;
    QObject::connect(&notifier, &Notifier::OpenFolderRequested,
                     [&](const QString& folder) { opened << folder; });
    service.received.clear();
    EXPECT_EQ(notifier.Notify(QStringLiteral("Corvane：下载完毕"), QStringLiteral("下载完毕"),
                              QStringLiteral("/home/u/相册/")),
              QStringLiteral("dbus"));
    ASSERT_TRUE(guitest::WaitUntil([&] { return !service.received.isEmpty(); }, 10000));
    EXPECT_EQ(service.actions, (QStringList{QStringLiteral("open-folder"), QStringLiteral("打开文件夹")}));
    QTest::qWait(100); // the id of the notification comes back to the notifier
    Q_EMIT service.ActionInvoked(8, QStringLiteral("open-folder")); // somebody else's notification
    Q_EMIT service.ActionInvoked(7, QStringLiteral("open-folder"));
    ASSERT_TRUE(guitest::WaitUntil([&] { return !opened.isEmpty(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(opened, QStringList{QStringLiteral("/home/u/相册/")});

    QDBusConnection::disconnectFromBus(QStringLiteral("corvane-test-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("corvane-test-server"));
    bus.kill();
    bus.waitForFinished(5000);
}

} // namespace

#include "NotifierTest.moc"
