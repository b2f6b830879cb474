/*
 * Brings files in one after another, finishing each import and its callback before the next file
 * starts.
 */
#include "workspace/import_flow.h"

#include "platform/platform.h"

namespace quorvia {

// All parameters are taken by value, so the coroutine frame owns them across each suspension.
QCoro::Task<void> importEach(ManagedWorkspace workspace, QStringList files,
                             std::function<QString(const QString& file)> categoryOf, WorkScope::Token token,
                             std::function<void(const ImportedFile& imported, const QString& category)> brought) {
    for (const QString& file : std::as_const(files)) {
        if (!platform::isFile(file)) {
            continue; // not a local file
        }
        const QString category = categoryOf(file);
        const ImportedFile imported = co_await workspace.importFile(file, category);
        // Tested after the await because the owner may go while `importFile` is suspended.
        if (token.ended()) {
            co_return;
        }
        brought(imported, category);
    }
}

} // namespace quorvia
