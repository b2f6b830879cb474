#pragma once

#include "db/database.h"
#include "enex/enex_parser.h"
#include "json_file.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvia {

// Streams one ENEX export into notes, 200 rows per batch, each a job of its own under a hidden
// key; at the end they replace the source's earlier notes in one job, or on a failure they go and
// the earlier notes stay. `onProgress` hears the running count after every batch and once more at
// the end. Rows get `sourcePath`, or the file's name.
// Returns the number of notes imported. `open` opens the file, when it is to be reached in a way
// of its own.
QCoro::Task<int> importEnex(AppDatabase db, QString file, std::function<void(int)> onProgress = {},
                            std::optional<QString> sourcePath = std::nullopt, FileOpener open = {});

} // namespace quorvia
