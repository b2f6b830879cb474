#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quorvia::platform {

// AES-128 in ECB mode by the system's library (libcrypto, CNG): each whole 16-byte block of
// `data` decrypted with `key` (16 bytes), without padding; a tail short of a block is left out.
// Raises std::runtime_error with the library's own text when it refuses.
QByteArray decryptAes128Ecb(QByteArrayView key, QByteArrayView data);

} // namespace quorvia::platform
