#include "platform/code_page_949.h"

#include <QStringDecoder>

namespace quorvia::platform {

std::optional<QString> decodeCodePage949(QByteArrayView bytes) {
    // ICU's "CP949" is IBM's variant without the extended syllables; "windows-949" is the one.
    QStringDecoder decode("windows-949");
    if (!decode.isValid()) {
        return std::nullopt;
    }
    return QString(decode(bytes));
}

} // namespace quorvia::platform
