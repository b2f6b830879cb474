#include "diagnostics.h"

#include "errors.h"

namespace quorvia::log {

// Critical as the threshold: warnings are written only when the rules ask for them.
Q_LOGGING_CATEGORY(db, "quorvia.db", QtCriticalMsg)
Q_LOGGING_CATEGORY(sync, "quorvia.sync", QtCriticalMsg)
Q_LOGGING_CATEGORY(documents, "quorvia.documents", QtCriticalMsg)
Q_LOGGING_CATEGORY(watch, "quorvia.watch", QtCriticalMsg)
Q_LOGGING_CATEGORY(files, "quorvia.files", QtCriticalMsg)
Q_LOGGING_CATEGORY(video, "quorvia.video", QtCriticalMsg)

void unshown(const QLoggingCategory& category, const char* what, const std::exception& error) {
    if (dynamic_cast<const CancelledError*>(&error) == nullptr) {
        qCWarning(category) << what << displayForm(error);
    }
}

} // namespace quorvia::log
