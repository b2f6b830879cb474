#pragma once

#include <QLoggingCategory>

#include <exception>

// Where an error that no one is shown goes: a warning in the category of the part it happened in.
// All are off by default; QT_LOGGING_RULES="quorvia.*=true" writes them to the standard error.
namespace quorvia::log {

Q_DECLARE_LOGGING_CATEGORY(db)
Q_DECLARE_LOGGING_CATEGORY(sync)
Q_DECLARE_LOGGING_CATEGORY(documents)
Q_DECLARE_LOGGING_CATEGORY(watch)
Q_DECLARE_LOGGING_CATEGORY(files)
Q_DECLARE_LOGGING_CATEGORY(video)

// Warns of `error` under `what` in `category`; a request cancelled on purpose is no error.
void unshown(const QLoggingCategory& category, const char* what, const std::exception& error);

} // namespace quorvia::log
