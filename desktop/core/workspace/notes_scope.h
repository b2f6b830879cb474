#pragma once

#include "db/note.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace quorvia {

// Which notes the notes page shows: those whose source file is the chosen folder under ENEX or
// lies below it (the folder followed by a separator; exact text comparison), all of them with no
// folder chosen, and with `checkFiles` only those whose source file is a regular file inside the
// root. The order stays the search's (newest first).
struct NotesScope {
    std::optional<QString> folder;

    QList<Note> notesIn(const ManagedWorkspace& workspace, const QList<Note>& notes, bool checkFiles) const;
    // The same with the file test, on a worker thread: a large archive asks the file system about every note.
    QCoro::Task<QList<Note>> checkedOffThread(ManagedWorkspace workspace, QList<Note> notes) const;
};

} // namespace quorvia
