#include "workspace.h"

#include "async.h"
#include "db/database.h"
#include "platform/platform.h"

#include <QHash>

namespace quorvia {

// A note names its file by its absolute path. Of a source outside the root, the shortest folder
// above it below which the rest of its path is a file of this root is where the root was; the
// folder that most sources name that way wins, and its sources are not tested one by one again.
std::optional<QString> ManagedWorkspace::formerRootBlocking(const QStringList& sources) const {
    const QChar separator = rules().separator();
    const std::function<bool(const QString&)> inRoot = containsFileTest();
    QHash<QString, int> found;
    for (const QString& source : sources) {
        if (source.isEmpty() || source.startsWith(root_ + separator)) {
            continue;
        }
        bool counted = false;
        for (auto known = found.begin(); known != found.end() && !counted; ++known) {
            if (source.startsWith(known.key() + separator)) {
                ++known.value();
                counted = true;
            }
        }
        for (qsizetype at = source.indexOf(separator, 1); !counted && at > 0; at = source.indexOf(separator, at + 1)) {
            const QString rest = source.mid(at + 1);
            if (!rest.isEmpty() && inRoot(rules().join(root_, rest))) {
                found[source.left(at)] += 1;
                counted = true;
            }
        }
    }
    std::optional<QString> former;
    int most = 0;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (it.value() > most) {
            former = it.key();
            most = it.value();
        }
    }
    return former;
}

QCoro::Task<void> ManagedWorkspace::followMovedRoot(AppDatabase db) const {
    const QStringList sources = co_await db.sourceFiles();
    // A local, not a temporary of the co_await: with g++ 12 such a temporary lambda corrupted the heap.
    auto find = [workspace = *this, sources] { return workspace.formerRootBlocking(sources); };
    const std::optional<QString> former = co_await offThread(std::move(find));
    if (former) {
        co_await db.moveSources(*former, root_, QString(rules().separator()));
    }
}

} // namespace quorvia
