#pragma once
// A TLS server on 127.0.0.1 for tests: a certificate authority made for the test (its own
// certificate, for the address 127.0.0.1) and `openssl s_server` serving the files of a folder.

#include <QProcess>
#include <QString>
#include <memory>

class TlsListener {
public:
    TlsListener() = default;
    ~TlsListener();
    TlsListener(const TlsListener&) = delete;
    TlsListener& operator=(const TlsListener&) = delete;

    // Makes the certificate in `folder` (cert.pem, key.pem) and serves that folder's files.
    // False (see Error) when openssl is missing or does not start.
    bool Start(const QString& folder);
    quint16 Port() const { return m_port; }
    // The PEM certificate clients must trust.
    QString CertificateFile() const { return m_certificate; }
    QString Url(const QString& file) const;
    QString Error() const { return m_error; }

private:
    std::unique_ptr<QProcess> m_server;
    quint16 m_port = 0;
    QString m_certificate;
    QString m_error;
};
