#pragma once

#include "platform/platform.h"

#include <QString>

#include <memory>

class QProcess;

namespace quorvia::platform {

// Files that our child processes read, held open by us for as long as the object lives, so that
// what a child reads is what we opened, wherever the files' paths lead meanwhile. A file created
// here is also for a child to write.
// POSIX: open descriptors that only the children told to (passTo) inherit, read as /dev/fd/N.
// Windows: each file, and for a file of the root every folder on its way from the root, held
// without delete sharing, so that none of them can be renamed, removed or replaced; a child reads
// the path that the system reports for the held file.
class HeldInputs {
public:
    HeldInputs();
    ~HeldInputs();
    HeldInputs(const HeldInputs&) = delete;
    HeldInputs& operator=(const HeldInputs&) = delete;

    // Holds the regular file `relative` (names separated by '/') below `root`, reached one name
    // at a time; a link on the way is refused with a StateError.
    void holdInside(const Folder& root, const QString& relative);
    // Holds the regular file the user chose at `path`, opened as the system resolves the path:
    // with no root to keep to, the user's own links are the user's choice.
    void holdChosen(const QString& path);

    // Creates the new regular file `name` in `folder` (refused when anything has that name, a
    // link too) and holds it, open for a child to write through its childPath; returns its index.
    qsizetype createIn(const Folder& folder, const QString& name);
    // The created file `index` on disk: its data written out.
    void flush(qsizetype index) const;
    // Lets go of the file `index` (a created one, before it is renamed or removed); its childPath
    // then names nothing, and children started from now on no longer inherit it.
    void release(qsizetype index);

    qsizetype size() const;
    // The path under which a child of `passTo` reads the input `index`.
    QString childPath(qsizetype index) const;
    // The child that `process` starts inherits the inputs; no other child does. Call right before
    // starting it: a child-process modifier set earlier (bindChildToProcess) still runs first.
    void passTo(QProcess& process) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace quorvia::platform
