// Trusting another certificate authority: the extra file (--cacert, the settings field) and the
// environment as the curl program reads it, against a TLS listener with a certificate made here.
#include "support/TlsListener.h"
#include "support/KeptAnswerClient.h"
#include "web/URLSource2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

class Trust : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "CURL_CA_BUNDLE",
                                 "SSL_CERT_FILE", "SSL_CERT_DIR"})
            qunsetenv(name);
        SetProxy(QString());
        folderA = new QTemporaryDir();
        folderB = new QTemporaryDir();
        a = new TlsListener();
        b = new TlsListener();
        ASSERT_TRUE(a->Start(folderA->path())) << a->Error().toStdString();
        ASSERT_TRUE(b->Start(folderB->path())) << b->Error().toStdString();
        QFile page(QDir(folderA->path()).filePath(QStringLiteral("page.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html>served over TLS</html>");
    }
    static void TearDownTestSuite() {
        delete a;
        delete b;
        delete folderA;
        delete folderB;
    }
    void TearDown() override {
        for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"})
            qunsetenv(name);
        ResetTrustForTests();
    }

    static bool Reaches(const TlsListener& listener, const QString& file, QString* text = nullptr) {
        ST_URLREQUEST req(listener.Url(file), QString(), 5000);
        req.nRetryDelay = 0;
        KeptAnswerClient src;
        const bool ok = src.Fetch(req);
        if (ok && text) *text = src.answer.Text(TEXT_INFLATE | TEXT_UTF8);
        if (!ok) {
            EXPECT_EQ(src.answer.failure.kind, FailureKind::Untrusted) << src.answer.failure.reason.toStdString();
        }
        return ok;
    }

    static inline QTemporaryDir* folderA = nullptr;
    static inline QTemporaryDir* folderB = nullptr;
    static inline TlsListener* a = nullptr;
    static inline TlsListener* b = nullptr;
};

TEST_F(Trust, TheExtraAuthorityIsTrustedBesideTheStore) {
    ResetTrustForTests();
    EXPECT_FALSE(Reaches(*a, QStringLiteral("page.html")));
    ASSERT_TRUE(SetExtraCaFile(a->CertificateFile()));
    QString text;
    EXPECT_TRUE(Reaches(*a, QStringLiteral("page.html"), &text));
    EXPECT_EQ(text, QStringLiteral("<html>served over TLS</html>"));
    EXPECT_FALSE(Reaches(*b, QStringLiteral("cert.pem"))) << "only the authority given";
    EXPECT_EQ(ExtraCaFile(), a->CertificateFile());
    EXPECT_TRUE(TrustedCaFiles().contains(a->CertificateFile()));

    // It adds to the store the environment names instead of replacing it.
    qputenv("SSL_CERT_FILE", b->CertificateFile().toLocal8Bit());
    ResetTrustForTests();
    ASSERT_TRUE(SetExtraCaFile(a->CertificateFile()));
    EXPECT_TRUE(Reaches(*a, QStringLiteral("page.html")));
    EXPECT_TRUE(Reaches(*b, QStringLiteral("cert.pem")));
}

TEST_F(Trust, TheEnvironmentIsReadAsCurlReadsIt) {
    struct Case {
        const char* variable;
        bool reachesA;
        bool reachesB;
    };
    // CURL_CA_BUNDLE wins over SSL_CERT_FILE when both are set.
    const Case cases[] = {
        {"SSL_CERT_FILE", true, false},
        {"CURL_CA_BUNDLE", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        qputenv(c.variable, a->CertificateFile().toLocal8Bit());
        ResetTrustForTests();
        EXPECT_EQ(Reaches(*a, QStringLiteral("page.html")), c.reachesA);
        EXPECT_EQ(Reaches(*b, QStringLiteral("cert.pem")), c.reachesB);
        EXPECT_TRUE(TrustedCaFiles().contains(a->CertificateFile()));
        qunsetenv(c.variable);
    }
    qputenv("SSL_CERT_FILE", b->CertificateFile().toLocal8Bit());
    qputenv("CURL_CA_BUNDLE", a->CertificateFile().toLocal8Bit());
    ResetTrustForTests();
    EXPECT_TRUE(Reaches(*a, QStringLiteral("page.html")));
    EXPECT_FALSE(Reaches(*b, QStringLiteral("cert.pem")));
}

TEST_F(Trust, AFileWithoutACertificateIsRefused) {
    QTemporaryDir dir;
    const QString notPem = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(notPem);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a certificate\n");
    f.close();
    QString error;
    EXPECT_FALSE(SetExtraCaFile(notPem, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("holds no PEM certificate"))) << error.toStdString();
    EXPECT_FALSE(SetExtraCaFile(dir.filePath(QStringLiteral("missing.pem")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read"))) << error.toStdString();
    EXPECT_TRUE(ExtraCaFile().isEmpty());
}

// A certificate folder as OpenSSL looks things up in it: "<subject hash>.0".
QString HashedFolder(const QTemporaryDir& dir, const QString& certificateFile) {
    QFile file(certificateFile);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray pem = file.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!certificate) return QString();
    const QString name = QString::asprintf("%08lx.0", X509_subject_name_hash(certificate));
    X509_free(certificate);
    QFile::copy(certificateFile, QDir(dir.path()).filePath(name));
    return dir.path();
}

TEST_F(Trust, WithBothSslCertDirAndFileSetTheFolderIsUsedAsCurlDoes) {
    QTemporaryDir folder;
    const QString hashed = HashedFolder(folder, a->CertificateFile());
    ASSERT_FALSE(hashed.isEmpty());
    qputenv("SSL_CERT_DIR", hashed.toLocal8Bit());
    qputenv("SSL_CERT_FILE", QDir(folder.path()).filePath(QStringLiteral("missing.pem")).toLocal8Bit());
    ResetTrustForTests();
    EXPECT_TRUE(Reaches(*a, QStringLiteral("page.html"))) << "the folder's authority, the file is not read";
    EXPECT_FALSE(Reaches(*b, QStringLiteral("cert.pem")));
    EXPECT_TRUE(TrustProblemAtStart(QString(), QString()).isEmpty());
}

TEST_F(Trust, ArmourAroundNoCertificateIsRefusedWithWhereItCameFrom) {
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.pem"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
    f.close();
    QString error;
    EXPECT_FALSE(SetExtraCaFile(empty, &error));
    EXPECT_EQ(error, empty + QStringLiteral(" holds no PEM certificate"));

    const QString from = QStringLiteral("/config/corvane.ini (general/ca-file)");
    EXPECT_EQ(TrustProblemAtStart(empty, from), from + QStringLiteral(": ") + empty +
                                                    QStringLiteral(" holds no PEM certificate"));
    EXPECT_TRUE(TrustProblemAtStart(a->CertificateFile(), from).isEmpty());
    EXPECT_TRUE(TrustProblemAtStart(dir.filePath(QStringLiteral("gone.pem")), from).isEmpty())
        << "a file that went missing is left out, as before";
    for (const char* variable : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
        SCOPED_TRACE(variable);
        qputenv(variable, empty.toLocal8Bit());
        ResetTrustForTests();
        EXPECT_EQ(TrustProblemAtStart(QString(), from),
                  QLatin1String(variable) + QStringLiteral(" (environment): ") + empty +
                      QStringLiteral(" holds no PEM certificate"));
        qunsetenv(variable);
    }
}

} // namespace
