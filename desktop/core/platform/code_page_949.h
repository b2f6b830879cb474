#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorvia::platform {

// Text in the Korean Windows code page (949, a superset of EUC-KR), decoded by the system's
// converter; an invalid sequence becomes some substitute character. Nothing when the system has
// no such converter.
std::optional<QString> decodeCodePage949(QByteArrayView bytes);

} // namespace quorvia::platform
