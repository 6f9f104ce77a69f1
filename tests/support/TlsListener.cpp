/*
 * Makes a self-signed certificate with the openssl command, then runs `openssl s_server` as a
 * child process that serves the same folder over HTTPS on loopback. Start reads the child's output
 * until it names the port the system picked, and Url builds addresses from that port, so Url is of
 * use once Start has returned true. A failed step leaves its text in m_error.
 */
#include "support/TlsListener.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

// m_server is null when Start failed before the server step. s_server runs until it is ended, so
// it is killed and then waited for.
TlsListener::~TlsListener() {
    if (m_server) {
        m_server->kill();
        m_server->waitForFinished(3000);
    }
}

bool TlsListener::Start(const QString& folder) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        m_error = QStringLiteral("openssl not found");
        return false;
    }
    const QDir dir(folder);
    m_certificate = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess make;
    // -nodes leaves the key without a passphrase, which s_server would otherwise ask for. Clients
    // check the address against subjectAltName, so it names the IP.
    make.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-keyout"), key, QStringLiteral("-out"), m_certificate,
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=Corvane test authority"), QStringLiteral("-addext"),
                         QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!make.waitForFinished(30000) || make.exitCode() != 0) {
        m_error = QStringLiteral("openssl req failed: ") + QString::fromLocal8Bit(make.readAllStandardError());
        return false;
    }
    m_server = std::make_unique<QProcess>();
    m_server->setWorkingDirectory(folder);
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system choose a free port. -WWW serves files relative to the working
    // directory set above.
    m_server->start(openssl, {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("-cert"), m_certificate, QStringLiteral("-key"), key,
                              QStringLiteral("-WWW")});
    if (!m_server->waitForStarted(10000)) {
        m_error = QStringLiteral("openssl s_server did not start");
        return false;
    }
    // It says where it listens: "ACCEPT 127.0.0.1:41234".
    static const QRegularExpression accept(QStringLiteral("ACCEPT [^\\n]*:(\\d+)"));
    QByteArray said;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // A 200 ms wait without output is no failure while the process still runs.
        if (!m_server->waitForReadyRead(200) && m_server->state() != QProcess::Running) break;
        said += m_server->readAll();
        const QRegularExpressionMatch m = accept.match(QString::fromLatin1(said));
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            return m_port != 0;
        }
    }
    m_error = QStringLiteral("openssl s_server said: ") + QString::fromLocal8Bit(said);
    return false;
}

QString TlsListener::Url(const QString& file) const {
    return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(file);
}
