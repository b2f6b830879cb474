#include "platform/aes.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace quorvia::platform {

namespace {

[[noreturn]] void fail(const char* step) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throw std::runtime_error(std::string(step) + ": " + text);
}

} // namespace

QByteArray decryptAes128Ecb(QByteArrayView key, QByteArrayView data) {
    if (key.size() != 16) {
        throw std::invalid_argument("AES-128 key of " + std::to_string(key.size()) + " bytes");
    }
    const qsizetype length = data.size() - data.size() % 16;
    QByteArray out(length, Qt::Uninitialized);
    if (length == 0) {
        return out;
    }
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                    EVP_CIPHER_CTX_free);
    if (!context) {
        fail("EVP_CIPHER_CTX_new");
    }
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1) {
        fail("EVP_DecryptInit_ex");
    }
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // The library counts in int: long data goes in pieces of whole blocks.
    constexpr qsizetype piece = qsizetype{1} << 30;
    for (qsizetype at = 0; at < length; at += piece) {
        const int n = static_cast<int>(qMin(piece, length - at));
        int written = 0;
        if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data() + at), &written,
                              reinterpret_cast<const unsigned char*>(data.data() + at), n) != 1 ||
            written != n) {
            fail("EVP_DecryptUpdate");
        }
    }
    int tail = 0;
    unsigned char rest[16];
    if (EVP_DecryptFinal_ex(context.get(), rest, &tail) != 1) {
        fail("EVP_DecryptFinal_ex");
    }
    return out;
}

} // namespace quorvia::platform
