#pragma once

#include <QString>

namespace quorvia {

// For end-to-end tests: while the environment names a file in QUORVIA_UI_DUMP, the texts of
// every visible label, button, field and list row, with their screen rectangles, are written
// there twice a second. Nothing happens without the variable.
void startUiDumpFromEnvironment();

} // namespace quorvia
