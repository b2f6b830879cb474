#pragma once

#include "db/database.h"
#include "json_file.h"
#include "kakao/kakao_decode.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvia {

// One chat export as read, off the database thread: its text as it came, composed, and the
// note's key and title.
struct KakaoChat {
    QString key;
    QString title;
    QString text;
    QString composed;
};
// Throws FormatError for an empty or binary file.
KakaoChat readKakao(const QString& file, const std::optional<QString>& sourcePath, const FileOpener& open);
// In a job on the database thread: the chat's note inserted, or updated where the key has one.
// True when a note was written (changed at `now`), false when it already held this text.
bool storeKakao(Connection& c, const KakaoChat& chat, const QDateTime& now);

// Stores one chat export as one note under its source key (`sourcePath`, else "kakao:" + the
// file's name). True when a note was inserted or updated, false when it already held this text.
// `open` opens the file, when it is to be reached in a way of its own.
QCoro::Task<bool> importKakao(AppDatabase db, QString file, std::optional<QString> sourcePath = std::nullopt,
                              FileOpener open = {});

} // namespace quorvia
