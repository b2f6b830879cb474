#include "workspace/notes_scope.h"

#include "async.h"
#include "platform/platform.h"

namespace quorvia {

QList<Note> NotesScope::notesIn(const ManagedWorkspace& workspace, const QList<Note>& notes, bool checkFiles) const {
    QList<Note> kept;
    const QString separator = platform::pathRules().separator();
    for (const Note& note : notes) {
        if (folder && note.sourceFile != *folder && !note.sourceFile.startsWith(*folder + u'\\')
            && !note.sourceFile.startsWith(*folder + separator)) {
            continue;
        }
        if (checkFiles && !workspace.containsFile(note.sourceFile)) {
            continue;
        }
        kept.append(note);
    }
    return kept;
}

// Not a coroutine: the work captures copies made here (see offThread).
QCoro::Task<QList<Note>> NotesScope::checkedOffThread(ManagedWorkspace workspace, QList<Note> notes) const {
    return offThread([scope = *this, workspace = std::move(workspace), notes = std::move(notes)] {
        return scope.notesIn(workspace, notes, true);
    });
}

} // namespace quorvia
