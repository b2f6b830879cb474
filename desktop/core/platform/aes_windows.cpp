#include "platform/aes.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace quorvia::platform {

namespace {

[[noreturn]] void fail(const char* step, NTSTATUS status) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: NTSTATUS 0x%08lX", step, static_cast<unsigned long>(status));
    throw std::runtime_error(text);
}

struct Algorithm {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~Algorithm() {
        if (handle) {
            BCryptCloseAlgorithmProvider(handle, 0);
        }
    }
};

struct Key {
    BCRYPT_KEY_HANDLE handle = nullptr;
    ~Key() {
        if (handle) {
            BCryptDestroyKey(handle);
        }
    }
};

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
    Algorithm algorithm;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm.handle, BCRYPT_AES_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) {
        fail("BCryptOpenAlgorithmProvider", status);
    }
    status = BCryptSetProperty(algorithm.handle, BCRYPT_CHAINING_MODE,
                               reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                               sizeof BCRYPT_CHAIN_MODE_ECB, 0);
    if (!BCRYPT_SUCCESS(status)) {
        fail("BCryptSetProperty", status);
    }
    Key handle;
    status = BCryptGenerateSymmetricKey(algorithm.handle, &handle.handle, nullptr, 0,
                                        reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())), 16, 0);
    if (!BCRYPT_SUCCESS(status)) {
        fail("BCryptGenerateSymmetricKey", status);
    }
    // The library counts in ULONG: long data goes in pieces of whole blocks (ECB keeps no state).
    constexpr qsizetype piece = qsizetype{1} << 30;
    for (qsizetype at = 0; at < length; at += piece) {
        const ULONG n = static_cast<ULONG>(qMin(piece, length - at));
        ULONG written = 0;
        status = BCryptDecrypt(handle.handle, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + at)), n,
                               nullptr, nullptr, 0, reinterpret_cast<PUCHAR>(out.data() + at), n, &written, 0);
        if (!BCRYPT_SUCCESS(status) || written != n) {
            fail("BCryptDecrypt", status);
        }
    }
    return out;
}

} // namespace quorvia::platform
