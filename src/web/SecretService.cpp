#include "web/SecretService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>

#include <atomic>

namespace browsercookies {

QString SafeStorageName(Browser browser) {
    return browser == Browser::Chrome ? QStringLiteral("Chrome Safe Storage")
                                      : QStringLiteral("Chromium Safe Storage");
}

namespace {

// The secret item as the Secret Service hands it out: (session, parameters, value, content type).
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace
} // namespace browsercookies

Q_DECLARE_METATYPE(browsercookies::SecretValue)

QDBusArgument& operator<<(QDBusArgument& arg, const browsercookies::SecretValue& s) {
    arg.beginStructure();
    arg << s.session << s.parameters << s.value << s.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, browsercookies::SecretValue& s) {
    arg.beginStructure();
    arg >> s.session >> s.parameters >> s.value >> s.contentType;
    arg.endStructure();
    return arg;
}

namespace browsercookies {

SecretOutcome SafeStoragePassword(Browser browser, QByteArray& password) {
    constexpr int kTimeoutMs = 3000;
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) return SecretOutcome::Unreachable;
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("corvane-secrets-%1").arg(serial.fetch_add(1));
    SecretOutcome outcome = SecretOutcome::Unreachable;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<SecretValue>();
        const QString service = QStringLiteral("org.freedesktop.secrets");
        auto call = [&](const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
            message.setArguments(arguments);
            return bus.call(message, QDBus::Block, kTimeoutMs);
        };
        const QString root = QStringLiteral("/org/freedesktop/secrets");
        const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
        if (bus.isConnected()) {
            const QDBusMessage opened =
                call(root, serviceInterface, QStringLiteral("OpenSession"),
                     {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
            if (opened.type() == QDBusMessage::ReplyMessage && opened.arguments().size() >= 2) {
                const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
                const QMap<QString, QString> attributes{
                    {QStringLiteral("application"),
                     browser == Browser::Chrome ? QStringLiteral("chrome") : QStringLiteral("chromium")}};
                const QDBusMessage found = call(root, serviceInterface, QStringLiteral("SearchItems"),
                                                {QVariant::fromValue(attributes)});
                QList<QDBusObjectPath> unlocked, locked;
                if (found.type() == QDBusMessage::ReplyMessage && found.arguments().size() >= 2) {
                    unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
                    locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
                    // Found only once the secret itself has been read below.
                    outcome = unlocked.isEmpty() && !locked.isEmpty() ? SecretOutcome::Locked
                                                                      : SecretOutcome::Missing;
                }
                if (!unlocked.isEmpty()) {
                    const QDBusMessage secret =
                        call(unlocked.first().path(), QStringLiteral("org.freedesktop.Secret.Item"),
                             QStringLiteral("GetSecret"), {QVariant::fromValue(session)});
                    if (secret.type() == QDBusMessage::ReplyMessage && !secret.arguments().isEmpty()) {
                        password = qdbus_cast<SecretValue>(secret.arguments().at(0)).value;
                        outcome = SecretOutcome::Found;
                    }
                }
                QDBusMessage close = QDBusMessage::createMethodCall(
                    service, session.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                    QStringLiteral("Close"));
                bus.call(close, QDBus::NoBlock);
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return outcome;
}

} // namespace browsercookies
