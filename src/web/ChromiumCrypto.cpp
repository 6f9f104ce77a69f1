#include "web/ChromiumCrypto.h"

#include <openssl/evp.h>

#include <memory>

namespace BrowserCookiesDetail {

namespace {
const unsigned char kIv[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                               ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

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
