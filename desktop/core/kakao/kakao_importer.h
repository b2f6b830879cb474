#pragma once

#include "db/database.h"
#include "json_file.h"
#include "kakao/kakao_decode.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace quorvia {

// Stores one chat export as one note under its source key (`sourcePath`, else "kakao:" + the
// file's name). True when a note was inserted or updated, false when it already held this text.
// `open` opens the file, when it is to be reached in a way of its own.
QCoro::Task<bool> importKakao(AppDatabase db, QString file, std::optional<QString> sourcePath = std::nullopt,
                              FileOpener open = {});

} // namespace quorvia
