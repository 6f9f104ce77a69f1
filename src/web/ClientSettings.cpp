#include "web/ClientSettings.h"

#include "web/ConnectionPool.h"
#include "web/WebLog.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

Q_LOGGING_CATEGORY(lcHttp, "corvane.web.http", QtWarningMsg)

const char* const kCorvaneUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; .NET CLR 3.0.04506.648; .NET CLR "
    "3.5.21022; .NET CLR 2.0.50727;)";

namespace {

std::mutex g_settingsMutex;
QString g_proxy;
MessageSink g_messageSink;
std::atomic<bool> g_retryPauses{true};

// The extra certificate authority and what it is applied as: the base store's file followed by
// it, as one PEM blob (libcurl has no "add to the store" option).
QString g_extraCaFile;
QByteArray g_trustBlob;
QByteArray g_baseCaFile; // as the environment or libcurl names it
QByteArray g_baseCaPath;
const char* g_baseCaFileFrom = nullptr; // the variable that named g_baseCaFile
bool g_baseRead = false;

QByteArray Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

// The store a transfer starts from, as the curl program 7.88 picks it: CURL_CA_BUNDLE, else
// SSL_CERT_DIR (libcurl's built-in file stays beside it; SSL_CERT_FILE is then not read), else
// SSL_CERT_FILE; else libcurl's built-in file and folder.
void ReadBaseStore() {
    if (g_baseRead) return;
    g_baseRead = true;
    const QByteArray bundle = Env("CURL_CA_BUNDLE");
    if (!bundle.isEmpty()) {
        g_baseCaFile = bundle;
        g_baseCaFileFrom = "CURL_CA_BUNDLE";
        return;
    }
    g_baseCaPath = Env("SSL_CERT_DIR");
    if (!g_baseCaPath.isEmpty()) return;
    g_baseCaFile = Env("SSL_CERT_FILE");
    if (!g_baseCaFile.isEmpty()) g_baseCaFileFrom = "SSL_CERT_FILE";
}

QByteArray BuiltInCaFile() {
    // Asked of a handle: libcurl knows its built-in bundle only there.
    CURL* probe = curl_easy_init();
    QByteArray path;
    if (probe) {
        char* value = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &value) == CURLE_OK && value) path = value;
        curl_easy_cleanup(probe);
    }
    return path;
}

} // namespace

void SetProxy(const QString& proxy) {
    {
        std::lock_guard lock(g_settingsMutex);
        if (g_proxy == proxy.trimmed()) return;
        g_proxy = proxy.trimmed();
    }
    // Kept connections lead to the old place.
    DropKeptConnections();
}

QString Proxy() {
    std::lock_guard lock(g_settingsMutex);
    return g_proxy;
}

QString ProxyFor(const QString& scheme) {
    const QString own = Proxy();
    if (!own.isEmpty()) return own;
    QByteArray env;
    if (scheme == QLatin1String("https")) {
        env = Env("https_proxy");
        if (env.isEmpty()) env = Env("HTTPS_PROXY");
    } else {
        env = Env("http_proxy"); // libcurl reads only the lower-case name for http
    }
    if (env.isEmpty()) env = Env("all_proxy");
    if (env.isEmpty()) env = Env("ALL_PROXY");
    return QString::fromLocal8Bit(env).trimmed();
}

QString ShownProxy(const QString& proxy) {
    QString text = proxy.trimmed();
    if (text.isEmpty()) return QString();
    if (!text.contains(QLatin1String("://"))) text.prepend(QLatin1String("http://"));
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("(unreadable proxy address)");
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 1080);
    const QString host = url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                                                 : url.host();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

namespace {

// Whether a PEM text holds a certificate: armour around nothing (or around garbage) is none.
// The first one answers it: a system bundle holds over a hundred, and reading them all cost a
// run more than its listing.
bool HoldsCertificate(const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    if (!bio) return false;
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    const bool holds = certificate != nullptr;
    X509_free(certificate);
    BIO_free(bio);
    ERR_clear_error(); // the end of the text is an "error" to OpenSSL
    return holds;
}

bool ReadCaFile(const QString& path, QByteArray& content, QString* error, bool* unreadable = nullptr) {
    if (unreadable) *unreadable = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        if (unreadable) *unreadable = true;
        return false;
    }
    content = file.readAll();
    if (!HoldsCertificate(content)) {
        if (error) *error = QStringLiteral("%1 holds no PEM certificate").arg(path);
        return false;
    }
    return true;
}

} // namespace

bool CheckCaFile(const QString& path, QString* error, bool* unreadable) {
    QByteArray content;
    return ReadCaFile(path, content, error, unreadable);
}

QString TrustProblemAtStart(const QString& configuredFile, const QString& from) {
    QByteArray file;
    const char* variable = nullptr;
    {
        std::lock_guard lock(g_settingsMutex);
        ReadBaseStore();
        file = g_baseCaFile;
        variable = g_baseCaFileFrom;
    }
    QString error;
    bool unreadable = false;
    if (!file.isEmpty() && variable && !CheckCaFile(QString::fromLocal8Bit(file), &error, &unreadable) &&
        !unreadable)
        return QStringLiteral("%1 (environment): %2").arg(QLatin1String(variable), error);
    if (!configuredFile.isEmpty() && !CheckCaFile(configuredFile, &error, &unreadable) && !unreadable)
        return QStringLiteral("%1: %2").arg(from, error);
    return QString();
}

bool SetExtraCaFile(const QString& path, QString* error) {
    QByteArray extra;
    if (!path.isEmpty() && !ReadCaFile(path, extra, error)) return false;
    {
        std::lock_guard lock(g_settingsMutex);
        ReadBaseStore();
        g_extraCaFile = path;
        g_trustBlob.clear();
        if (!extra.isEmpty()) {
            QByteArray baseFile = g_baseCaFile;
            // libcurl's built-in file is part of the store also beside an SSL_CERT_DIR.
            if (baseFile.isEmpty()) baseFile = BuiltInCaFile();
            if (!baseFile.isEmpty()) {
                QFile base(QString::fromLocal8Bit(baseFile));
                if (base.open(QIODevice::ReadOnly)) g_trustBlob = base.readAll();
            }
            if (!g_trustBlob.isEmpty() && !g_trustBlob.endsWith('\n')) g_trustBlob += '\n';
            g_trustBlob += extra;
        }
    }
    // TLS sessions of the kept connections were judged with the old store.
    DropKeptConnections();
    return true;
}

QString ExtraCaFile() {
    std::lock_guard lock(g_settingsMutex);
    return g_extraCaFile;
}

QStringList TrustedCaFiles() {
    std::lock_guard lock(g_settingsMutex);
    ReadBaseStore();
    QStringList files;
    if (!g_baseCaFile.isEmpty()) files << QString::fromLocal8Bit(g_baseCaFile);
    if (!g_extraCaFile.isEmpty()) files << g_extraCaFile;
    return files;
}

void ApplyTrust(CURL* easy) {
    std::lock_guard lock(g_settingsMutex);
    ReadBaseStore();
    if (!g_baseCaPath.isEmpty()) curl_easy_setopt(easy, CURLOPT_CAPATH, g_baseCaPath.constData());
    if (!g_trustBlob.isEmpty()) {
        curl_blob blob{const_cast<char*>(g_trustBlob.constData()), size_t(g_trustBlob.size()), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    } else if (!g_baseCaFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, g_baseCaFile.constData());
    }
}

void ResetTrustForTests() {
    {
        std::lock_guard lock(g_settingsMutex);
        g_baseRead = false;
        g_baseCaFile.clear();
        g_baseCaPath.clear();
        g_baseCaFileFrom = nullptr;
        g_extraCaFile.clear();
        g_trustBlob.clear();
    }
    DropKeptConnections();
}

void SetRetryPauses(bool on) {
    g_retryPauses.store(on, std::memory_order_relaxed);
}

bool RetryPausesOn() {
    return g_retryPauses.load(std::memory_order_relaxed);
}

void SetMessageSink(MessageSink sink) {
    std::lock_guard lock(g_settingsMutex);
    g_messageSink = std::move(sink);
}

void ShowClientMessage(const QString& text, const QString& caption) {
    MessageSink sink;
    {
        std::lock_guard lock(g_settingsMutex);
        sink = g_messageSink;
    }
    if (sink)
        sink(text, caption);
    else
        qCWarning(lcHttp).noquote() << caption << text;
}
