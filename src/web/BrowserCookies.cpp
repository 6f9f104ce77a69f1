#include "web/BrowserCookies.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString CookieCount(int n) {
    return n == 1 ? QStringLiteral("1 cookie") : QStringLiteral("%1 cookies").arg(n);
}

// ~ and ~/... as the shell reads them.
QString ExpandHome(const QString& path) {
    if (path == QLatin1String("~")) return QDir::homePath();
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

bool LooksLikePath(const QString& profile) {
    return profile.contains(QLatin1Char('/')) || profile.startsWith(QLatin1Char('~'));
}

// --- the databases ---

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// The browser's database and what belongs to it (a write-ahead log that may still hold the newest
// cookies) copied into a folder only the user can enter, so a browser holding its file locked
// does not stand in the way and nothing of the browser's is ever written.
class PrivateCopy {
public:
    bool Make(const QString& database, QString& error) {
        if (!m_dir.isValid()) {
            error = QStringLiteral("no private temporary folder could be made");
            return false;
        }
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
        const QString name = QFileInfo(database).fileName();
        m_path = QDir(m_dir.path()).filePath(name);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString from = database + QLatin1String(suffix);
            if (*suffix && !QFileInfo::exists(from)) continue;
            const QString to = m_path + QLatin1String(suffix);
            if (!QFile::copy(from, to)) {
                error = QStringLiteral("%1 cannot be read").arg(Quoted(from));
                return false;
            }
            QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        return true;
    }
    const QString& Path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

Db OpenReadOnly(const QString& path, QString& error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        error = QStringLiteral("it is not a database SQLite can open (%1)")
                    .arg(QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
        return nullptr;
    }
    sqlite3_busy_timeout(db.get(), 2000);
    return db;
}

Stmt Prepare(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) return nullptr;
    return Stmt(raw);
}

QStringList Columns(sqlite3* db, const char* table) {
    QStringList out;
    Stmt s = Prepare(db, QByteArray("PRAGMA table_info(") + table + ")");
    while (s && sqlite3_step(s.get()) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
    return out;
}

QByteArray Bytes(sqlite3_stmt* s, int column) {
    const void* data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

// The first of `names` the table has, else "0" (the column's value is then false).
QByteArray ColumnOr0(const QStringList& columns, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (columns.contains(QLatin1String(name))) return QByteArray(name);
    return QByteArrayLiteral("0");
}

// --- one cookie as a Netscape line ---

struct Cookie {
    QByteArray host;
    QByteArray path;
    QByteArray name;
    QByteArray value;
    qint64 expires = 0; // seconds since the epoch; 0: for this session
    bool secure = false;
    bool httpOnly = false;
};

bool Usable(const QByteArray& field) {
    for (const char c : field)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

// False when a field cannot stand in a cookies.txt line.
bool ToLine(const Cookie& c, QByteArray& line) {
    if (c.host.isEmpty() || c.name.isEmpty() || c.host.startsWith("..") || c.host.startsWith('#') ||
        !Usable(c.host) || !Usable(c.path) || !Usable(c.name) || !Usable(c.value))
        return false;
    line.clear();
    if (c.httpOnly) line += "#HttpOnly_";
    line += c.host;
    line += c.host.startsWith('.') ? "\tTRUE\t" : "\tFALSE\t";
    line += c.path.isEmpty() ? QByteArray("/") : c.path;
    line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += QByteArray::number(c.expires);
    line += '\t';
    line += c.name;
    line += '\t';
    line += c.value;
    return true;
}

void Keep(const Cookie& c, BrowserCookieRead& out) {
    QByteArray line;
    if (ToLine(c, line)) out.lines.append(line);
}

// --- Firefox ---

QString FirefoxRoot() {
    return QDir::homePath() + QStringLiteral("/.mozilla/firefox");
}

// The profile folder profiles.ini names: an install's default wins, else the profile marked
// Default=1, else the only profile there is.
QString FirefoxDefaultProfile(QString& error) {
    const QString root = FirefoxRoot();
    const QString ini = QDir(root).filePath(QStringLiteral("profiles.ini"));
    if (!QFileInfo(ini).isFile()) {
        error = QStringLiteral("Firefox has no profiles.ini in %1: name the profile folder, e.g. "
                               "firefox:~/.mozilla/firefox/abcd1234.default-release")
                    .arg(Quoted(root));
        return {};
    }
    QSettings settings(ini, QSettings::IniFormat);
    auto resolve = [&root](const QString& path, bool relative) {
        return relative ? QDir(root).filePath(path) : path;
    };
    for (const QString& group : settings.childGroups()) {
        if (!group.startsWith(QLatin1String("Install"))) continue;
        const QString path = settings.value(group + QStringLiteral("/Default")).toString();
        if (!path.isEmpty()) return resolve(path, !QDir::isAbsolutePath(path));
    }
    QString only;
    int profiles = 0;
    for (const QString& group : settings.childGroups()) {
        if (!group.startsWith(QLatin1String("Profile"))) continue;
        const QString path = settings.value(group + QStringLiteral("/Path")).toString();
        if (path.isEmpty()) continue;
        const bool relative = settings.value(group + QStringLiteral("/IsRelative"), 1).toInt() != 0;
        if (settings.value(group + QStringLiteral("/Default")).toInt() == 1) return resolve(path, relative);
        ++profiles;
        only = resolve(path, relative);
    }
    if (profiles == 1) return only;
    error = QStringLiteral("%1 names no default profile: name one, e.g. firefox:PROFILE").arg(Quoted(ini));
    return {};
}

// A profile by its name in profiles.ini, or its folder's name under the Firefox folder.
QString FirefoxNamedProfile(const QString& name) {
    const QString root = FirefoxRoot();
    const QString ini = QDir(root).filePath(QStringLiteral("profiles.ini"));
    if (QFileInfo(ini).isFile()) {
        QSettings settings(ini, QSettings::IniFormat);
        for (const QString& group : settings.childGroups()) {
            if (!group.startsWith(QLatin1String("Profile"))) continue;
            if (settings.value(group + QStringLiteral("/Name")).toString() != name) continue;
            const QString path = settings.value(group + QStringLiteral("/Path")).toString();
            const bool relative = settings.value(group + QStringLiteral("/IsRelative"), 1).toInt() != 0;
            return relative ? QDir(root).filePath(path) : path;
        }
    }
    return QDir(root).filePath(name);
}

void ReadFirefox(sqlite3* db, const QStringList& domains, BrowserCookieRead& out) {
    const QStringList columns = Columns(db, "moz_cookies");
    if (!columns.contains(QLatin1String("host")) || !columns.contains(QLatin1String("value"))) {
        out.error = QStringLiteral("%1 holds no Firefox cookie table").arg(Quoted(out.database));
        return;
    }
    const QByteArray origin =
        columns.contains(QLatin1String("originAttributes")) ? QByteArray("originAttributes") : QByteArray("''");
    Stmt s = Prepare(db, "SELECT host, path, name, value, expiry, " + ColumnOr0(columns, {"isSecure"}) + ", " +
                             ColumnOr0(columns, {"isHttpOnly"}) + ", " + origin + " FROM moz_cookies");
    if (!s) {
        out.error = QStringLiteral("the cookies of %1 cannot be read (%2)")
                        .arg(Quoted(out.database), QString::fromUtf8(sqlite3_errmsg(db)));
        return;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        Cookie c;
        c.host = Bytes(s.get(), 0);
        if (!CookieHostInDomains(QString::fromUtf8(c.host), domains)) continue;
        // Cookies of container tabs belong to those tabs, not to the user's plain browsing.
        if (Bytes(s.get(), 7).contains("userContextId=")) continue;
        c.path = Bytes(s.get(), 1);
        c.name = Bytes(s.get(), 2);
        c.value = Bytes(s.get(), 3);
        qint64 expiry = sqlite3_column_int64(s.get(), 4);
        // Newer profiles keep the expiry in milliseconds: no date in seconds comes near 10^11.
        if (expiry > 100000000000LL) expiry /= 1000;
        if (expiry > 0 && expiry <= now) continue;
        c.expires = std::max<qint64>(expiry, 0);
        c.secure = sqlite3_column_int(s.get(), 5) != 0;
        c.httpOnly = sqlite3_column_int(s.get(), 6) != 0;
        Keep(c, out);
    }
}

// --- Chromium and Chrome ---

QString ChromiumRoot(Browser browser) {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return QDir(config).filePath(browser == Browser::Chrome ? QStringLiteral("google-chrome")
                                                            : QStringLiteral("chromium"));
}

// The cookie database of a profile folder: Network/Cookies in newer versions, Cookies in older
// ones (the newer file when both are there). A browser's data folder stands for its Default.
QString ChromiumCookieFile(const QString& folder) {
    QString best;
    for (const QString& candidate :
         {QDir(folder).filePath(QStringLiteral("Network/Cookies")), QDir(folder).filePath(QStringLiteral("Cookies"))}) {
        const QFileInfo info(candidate);
        if (!info.isFile()) continue;
        if (best.isEmpty() || info.lastModified() > QFileInfo(best).lastModified()) best = candidate;
    }
    if (best.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("Default"))).isDir())
        return ChromiumCookieFile(QDir(folder).filePath(QStringLiteral("Default")));
    return best;
}

QString SafeStorageName(Browser browser) {
    return browser == Browser::Chrome ? QStringLiteral("Chrome Safe Storage") : QStringLiteral("Chromium Safe Storage");
}

// The secret item as the Secret Service hands it out: (session, parameters, value, content type).
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

Q_DECLARE_METATYPE(SecretValue)

QDBusArgument& operator<<(QDBusArgument& arg, const SecretValue& s) {
    arg.beginStructure();
    arg << s.session << s.parameters << s.value << s.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SecretValue& s) {
    arg.beginStructure();
    arg >> s.session >> s.parameters >> s.value >> s.contentType;
    arg.endStructure();
    return arg;
}

namespace {

enum class SecretOutcome { Found, Unreachable, Missing, Locked };

// The password the browser keeps in the desktop's secret store (Secret Service over D-Bus),
// asked on a private connection with a short timeout, never shown.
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
            const QDBusMessage opened = call(root, serviceInterface, QStringLiteral("OpenSession"),
                                             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
            if (opened.type() == QDBusMessage::ReplyMessage && opened.arguments().size() >= 2) {
                const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
                const QMap<QString, QString> attributes{
                    {QStringLiteral("application"),
                     browser == Browser::Chrome ? QStringLiteral("chrome") : QStringLiteral("chromium")}};
                const QDBusMessage found =
                    call(root, serviceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
                QList<QDBusObjectPath> unlocked, locked;
                if (found.type() == QDBusMessage::ReplyMessage && found.arguments().size() >= 2) {
                    unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
                    locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
                    // Found only once the secret itself has been read below.
                    outcome = unlocked.isEmpty() && !locked.isEmpty() ? SecretOutcome::Locked : SecretOutcome::Missing;
                }
                if (!unlocked.isEmpty()) {
                    const QDBusMessage secret = call(unlocked.first().path(), QStringLiteral("org.freedesktop.Secret.Item"),
                                                     QStringLiteral("GetSecret"), {QVariant::fromValue(session)});
                    if (secret.type() == QDBusMessage::ReplyMessage && !secret.arguments().isEmpty()) {
                        password = qdbus_cast<SecretValue>(secret.arguments().at(0)).value;
                        outcome = SecretOutcome::Found;
                    }
                }
                QDBusMessage close = QDBusMessage::createMethodCall(
                    service, session.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"));
                bus.call(close, QDBus::NoBlock);
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return outcome;
}

void ReadChromium(sqlite3* db, Browser browser, const QStringList& domains, BrowserCookieRead& out) {
    using namespace BrowserCookiesDetail;
    const QStringList columns = Columns(db, "cookies");
    if (!columns.contains(QLatin1String("host_key")) || !columns.contains(QLatin1String("encrypted_value"))) {
        out.error = QStringLiteral("%1 holds no Chromium cookie table").arg(Quoted(out.database));
        return;
    }
    int version = 0;
    if (Stmt v = Prepare(db, "SELECT value FROM meta WHERE key = 'version'"); v && sqlite3_step(v.get()) == SQLITE_ROW)
        version = sqlite3_column_int(v.get(), 0);
    // From version 24 on, a value starts with the SHA-256 of its cookie's host.
    const int hostHashBytes = version >= 24 ? 32 : 0;

    Stmt s = Prepare(db, "SELECT host_key, path, name, value, encrypted_value, expires_utc, " +
                             ColumnOr0(columns, {"is_secure", "secure"}) + ", " +
                             ColumnOr0(columns, {"is_httponly", "httponly"}) + ", " +
                             ColumnOr0(columns, {"is_persistent", "persistent", "has_expires"}) + " FROM cookies");
    if (!s) {
        out.error = QStringLiteral("the cookies of %1 cannot be read (%2)")
                        .arg(Quoted(out.database), QString::fromUtf8(sqlite3_errmsg(db)));
        return;
    }
    const QByteArray v10Key = ChromiumKey(QByteArrayLiteral("peanuts"));
    std::optional<QByteArray> v11Key;
    SecretOutcome secret = SecretOutcome::Found;
    int v11Missing = 0, broken = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Chromium counts microseconds since 1601-01-01.
    constexpr qint64 kEpochFrom1601 = 11644473600LL;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        Cookie c;
        c.host = Bytes(s.get(), 0);
        if (!CookieHostInDomains(QString::fromUtf8(c.host), domains)) continue;
        c.path = Bytes(s.get(), 1);
        c.name = Bytes(s.get(), 2);
        const bool persistent = sqlite3_column_int(s.get(), 8) != 0;
        if (persistent) {
            c.expires = sqlite3_column_int64(s.get(), 5) / 1000000 - kEpochFrom1601;
            if (c.expires <= now) continue;
        }
        c.secure = sqlite3_column_int(s.get(), 6) != 0;
        c.httpOnly = sqlite3_column_int(s.get(), 7) != 0;
        const QByteArray encrypted = Bytes(s.get(), 4);
        if (encrypted.isEmpty()) {
            c.value = Bytes(s.get(), 3);
            Keep(c, out);
            continue;
        }
        QByteArray key;
        if (encrypted.startsWith("v10")) {
            key = v10Key;
        } else if (encrypted.startsWith("v11")) {
            if (!v11Key) {
                QByteArray password;
                secret = SafeStoragePassword(browser, password);
                v11Key = secret == SecretOutcome::Found ? ChromiumKey(password) : QByteArray();
            }
            if (v11Key->isEmpty()) {
                ++v11Missing;
                continue;
            }
            key = *v11Key;
        }
        QByteArray plain;
        if (key.isEmpty() || !ChromiumDecrypt(key, encrypted.mid(3), plain) || plain.size() < hostHashBytes) {
            ++broken;
            continue;
        }
        c.value = plain.mid(hostHashBytes);
        Keep(c, out);
    }
    out.notDecrypted = v11Missing + broken;
    QStringList notes;
    if (v11Missing > 0) {
        const QString what = QStringLiteral("%1 could not be read: their values are locked with the %2 "
                                            "password of the desktop's secret store")
                                 .arg(CookieCount(v11Missing), Quoted(SafeStorageName(browser)));
        switch (secret) {
        case SecretOutcome::Locked:
            notes << QStringLiteral("the desktop's secret store is locked: %1; unlock it and try again").arg(what);
            break;
        case SecretOutcome::Missing:
            notes << QStringLiteral("the desktop's secret store holds no %1 password: %2")
                         .arg(Quoted(SafeStorageName(browser)), what);
            break;
        default:
            notes << QStringLiteral("the desktop's secret store (Secret Service over D-Bus) could not be reached: %1")
                         .arg(what);
        }
    }
    if (broken > 0) notes << QStringLiteral("%1 could not be decrypted").arg(CookieCount(broken));
    out.note = notes.join(QStringLiteral("; "));
}

} // namespace

QString BrowserOptionName(Browser browser) {
    switch (browser) {
    case Browser::Firefox:
        return QStringLiteral("firefox");
    case Browser::Chromium:
        return QStringLiteral("chromium");
    case Browser::Chrome:
        return QStringLiteral("chrome");
    }
    return {};
}

bool ParseBrowserSource(const QString& spec, BrowserSource& source, QString& error) {
    const QString text = spec.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString name = (colon < 0 ? text : text.left(colon)).trimmed().toLower();
    source = BrowserSource();
    source.profile = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    for (Browser b : {Browser::Firefox, Browser::Chromium, Browser::Chrome}) {
        if (name == BrowserOptionName(b)) {
            source.browser = b;
            return true;
        }
    }
    error = QStringLiteral("unknown browser %1: give firefox, chromium or chrome, optionally followed by "
                           ":PROFILE (a profile name or folder).")
                .arg(Quoted(name));
    return false;
}

bool CookieHostInDomains(const QString& host, const QStringList& domains) {
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1Char('.'))) h.remove(0, 1);
    if (h.isEmpty()) return false;
    for (const QString& domain : domains) {
        const QString d = domain.toLower();
        if (h == d || h.endsWith(QLatin1Char('.') + d)) return true;
    }
    return false;
}

BrowserCookieRead ReadBrowserCookies(const BrowserSource& source, const QStringList& domains) {
    BrowserCookieRead out;
    const QString browserName = BrowserOptionName(source.browser);
    QString folder;
    const QString profile = ExpandHome(source.profile);
    if (source.browser == Browser::Firefox) {
        if (profile.isEmpty())
            folder = FirefoxDefaultProfile(out.error);
        else
            folder = LooksLikePath(source.profile) ? profile : FirefoxNamedProfile(profile);
        if (!out.error.isEmpty()) return out;
        out.database = QDir(folder).filePath(QStringLiteral("cookies.sqlite"));
        if (!QFileInfo(out.database).isFile()) {
            out.error = QStringLiteral("the Firefox profile %1 holds no cookies.sqlite: name a profile folder, "
                                       "e.g. firefox:~/.mozilla/firefox/abcd1234.default-release")
                            .arg(Quoted(folder));
            return out;
        }
    } else {
        const QString root = ChromiumRoot(source.browser);
        if (profile.isEmpty())
            folder = QDir(root).filePath(QStringLiteral("Default"));
        else
            folder = LooksLikePath(source.profile) ? profile : QDir(root).filePath(profile);
        out.database = ChromiumCookieFile(folder);
        if (out.database.isEmpty()) {
            out.error = QStringLiteral("the %1 profile %2 holds no Cookies database: name a profile folder, e.g. "
                                       "%3:%4/Default")
                            .arg(browserName, Quoted(folder), browserName, root);
            return out;
        }
    }

    PrivateCopy copy;
    QString why;
    if (!copy.Make(out.database, why)) {
        out.error = QStringLiteral("the cookies of %1 cannot be copied: %2").arg(browserName, why);
        return out;
    }
    Db db = OpenReadOnly(copy.Path(), why);
    if (!db) {
        out.error = QStringLiteral("%1 cannot be read: %2").arg(Quoted(out.database), why);
        return out;
    }
    if (source.browser == Browser::Firefox)
        ReadFirefox(db.get(), domains, out);
    else
        ReadChromium(db.get(), source.browser, domains, out);
    if (!out.error.isEmpty()) out.lines.clear();
    return out;
}

namespace BrowserCookiesDetail {

namespace {
const unsigned char kIv[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

struct CipherCloser {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

bool Run(bool encrypt, const QByteArray& key, const QByteArray& in, QByteArray& out) {
    if (key.size() != 16) return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCloser> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, kIv, encrypt ? 1 : 0) != 1) return false;
    out.resize(in.size() + 16);
    int written = 0, last = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(in.constData()),
                         int(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1) {
        out.clear();
        return false;
    }
    out.resize(written + last);
    return true;
}
} // namespace

QByteArray ChromiumKey(const QByteArray& password) {
    static const char kSalt[] = "saltysalt";
    QByteArray key(16, '\0');
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(kSalt), int(sizeof kSalt - 1), 1, 16,
                               reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

bool ChromiumDecrypt(const QByteArray& key, const QByteArray& cipher, QByteArray& plain) {
    if (cipher.isEmpty() || cipher.size() % 16 != 0) return false;
    return Run(false, key, cipher, plain);
}

QByteArray ChromiumEncrypt(const QByteArray& key, const QByteArray& plain) {
    QByteArray out;
    Run(true, key, plain, out);
    return out;
}

} // namespace BrowserCookiesDetail
