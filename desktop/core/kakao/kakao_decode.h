#pragma once

#include <QByteArray>
#include <QString>

namespace quorvia {

// A chat export's bytes as text: UTF-16 with a byte-order mark, else strict UTF-8.
// Throws FormatError with the message the user sees.
QString decodeKakaoText(const QByteArray& bytes);

} // namespace quorvia
