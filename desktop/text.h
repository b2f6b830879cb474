#pragma once

#include <QString>

namespace quorvia {

// Unicode White_Space plus the byte-order mark U+FEFF.
bool isTrimSpace(char16_t c);
// Leading and trailing white space of that set removed.
QString trimmed(const QString& text);

} // namespace quorvia
