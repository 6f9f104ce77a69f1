/*
 * Verifies a server's certificate chain against a store that starts empty and takes only the files
 * listed by TrustedCaFiles. The chain's first certificate is the one verified; the others only
 * help to build the path to an authority. Empty input, no loadable file or an unparsable first
 * certificate gives false.
 */
#include "ExtraTrust.h"

#include "web/URLSource2.h"

#include <QFile>
#include <QHostAddress>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace {

X509* FromDer(const QByteArray& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 moves the pointer it is given, hence the local p. The caller owns the result, which
    // is null for unparsable data.
    return d2i_X509(nullptr, &p, long(der.size()));
}

} // namespace

bool ChainTrustedByUserAuthorities(const QList<QSslCertificate>& chain, const QString& host) {
    const QStringList files = TrustedCaFiles();
    if (files.isEmpty() || chain.isEmpty() || host.isEmpty()) return false;

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    if (!store) return false;
    bool loaded = false;
    // The load stands left of the ||, so later files are still read after a success; one loadable
    // file is enough.
    for (const QString& file : files)
        loaded = X509_STORE_load_file(store.get(), QFile::encodeName(file).constData()) == 1 || loaded;
    if (!loaded) return false;

    std::unique_ptr<X509, decltype(&X509_free)> leaf(FromDer(chain.first().toDer()), X509_free);
    if (!leaf) return false;
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); });
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (X509* c = FromDer(chain.at(i).toDer())) sk_X509_push(untrusted.get(), c);

    // Declared last and so freed first: the context only points to the store, the leaf and the
    // list.
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1) return false;
    // The certificate must also be the host's.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    const QByteArray name = host.toUtf8();
    if (!QHostAddress(host).isNull())
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    else
        X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
    return X509_verify_cert(ctx.get()) == 1;
}
