#include "workspace/notes_scope.h"

#include "async.h"
#include "platform/platform.h"

#include <QHash>

namespace quorvia {

QList<Note> NotesScope::notesIn(const ManagedWorkspace& workspace, const QList<Note>& notes, bool checkFiles) const {
    if (!folder && !checkFiles) {
        return notes; // shared, not copied
    }
    QList<Note> kept;
    const QString separator = platform::pathRules().separator();
    // One export holds many notes: ask the file system once per file.
    QHash<QString, bool> fileIsInside;
    for (const Note& note : notes) {
        if (folder && note.sourceFile != *folder && !note.sourceFile.startsWith(*folder + u'\\')
            && !note.sourceFile.startsWith(*folder + separator)) {
            continue;
        }
        if (checkFiles) {
            auto known = fileIsInside.constFind(note.sourceFile);
            if (known == fileIsInside.cend()) {
                known = fileIsInside.insert(note.sourceFile, workspace.containsFile(note.sourceFile));
            }
            if (!*known) {
                continue;
            }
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
