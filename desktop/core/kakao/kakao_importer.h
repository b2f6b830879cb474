#pragma once

#include "db/database.h"
#include "kakao/kakao_decode.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace quorvia {

// Stores one chat export as one note under its source key (`sourcePath`, else "kakao:" + the
// file's name). True when a note was inserted or updated, false when it already held this text.
QCoro::Task<bool> importKakao(AppDatabase db, QString file, std::optional<QString> sourcePath = std::nullopt);

} // namespace quorvia
