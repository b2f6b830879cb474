#pragma once

#include "db/database.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace quorvia {

// A chat export's bytes as text: UTF-16 with a byte-order mark, else strict UTF-8.
// Throws FormatError with the message the user sees.
QString decodeKakaoText(const QByteArray& bytes);

// Stores one chat export as one note under its source key (`sourcePath`, else "kakao:" + the
// file's name). True when a note was inserted or updated, false when it already held this text.
QCoro::Task<bool> importKakao(AppDatabase db, QString file, std::optional<QString> sourcePath = std::nullopt);

} // namespace quorvia
