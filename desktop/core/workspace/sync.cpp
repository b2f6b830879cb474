#include "workspace.h"

#include "async.h"
#include "db/database.h"
#include "enex/enex_importer.h"
#include "errors.h"
#include "json_file.h"
#include "kakao/kakao_importer.h"
#include "platform/platform.h"
#include "text.h"

#include <QDateTime>
#include <QRegularExpression>

namespace quorvia {

namespace {

const paths::Rules& rules() { return platform::pathRules(); }

// A failure line is the file's key, this, and the error's display form.
QString failureSeparator() { return QStringLiteral(": "); }

// Markdown and chat files are read whole. Far below SQLite's own limit on a text (1,000,000,000
// bytes), so that no single file takes gigabytes of memory to read.
constexpr qint64 maxWholeNoteFileBytes = 256LL * 1024 * 1024;

enum class NoteKind { Enex, Markdown, Kakao };

struct NoteFile {
    QString path;
    QString key;   // relative to the root
    QString stamp; // size ":" modified microseconds
    NoteKind kind;
    qint64 modifiedMicros;
    qint64 size;
};

struct Plan {
    Json oldIndex;
    QList<NoteFile> files;
    QStringList failures; // of files that could not even be looked at
};

QString lowerExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot).toLower() : QString();
}

Plan plan(const ManagedWorkspace& workspace) {
    Plan plan;
    plan.oldIndex = Json::object();
    const QString index = workspace.notesIndex();
    workspace.assertMetadataFile(index);
    if (platform::isFile(index)) {
        plan.oldIndex = readJsonFile(index);
        if (!plan.oldIndex.is_object()) {
            throw FormatError(QStringLiteral("노트 색인 파일이 JSON 객체가 아닙니다: ") + index);
        }
    }
    const QString enexFolder = workspace.folder(QStringLiteral("ENEX"));
    const QString current = platform::currentFolder();
    for (const QString& path : workspace.scanBlocking()) {
        const QString extension = lowerExtension(rules().basename(path));
        NoteKind kind;
        if (extension == u".enex") {
            kind = NoteKind::Enex;
        } else if (extension == u".md") {
            kind = NoteKind::Markdown;
        } else if (extension == u".txt" && rules().isWithin(enexFolder, path, current)) {
            kind = NoteKind::Kakao;
        } else {
            continue;
        }
        const QString key = rules().relative(workspace.root(), path);
        try {
            const platform::FileStatus status = platform::fileStatus(path);
            plan.files.append({path, key, QStringLiteral("%1:%2").arg(status.size).arg(status.modifiedMicros), kind,
                               status.modifiedMicros, status.size});
        } catch (const std::exception& error) {
            // One file that can't be looked at (gone meanwhile, a name that is not UTF-8) is its own failure.
            const QString reason = key.contains(QChar::ReplacementCharacter)
                ? QStringLiteral("파일 이름을 UTF-8로 읽을 수 없습니다. 이름을 바꿔 주세요.")
                : displayForm(error);
            plan.failures << key + failureSeparator() + reason;
        }
    }
    return plan;
}

QCoro::Task<void> importMarkdown(AppDatabase tx, NoteFile file, std::optional<Note> previous) {
    auto read = [path = file.path] { return decodeUtf8Strict(readWholeFile(path)); };
    const QString text = co_await offThread(std::move(read));
    const MarkdownNote parts = splitMarkdown(text, rules().basename(file.path));
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(file.modifiedMicros / 1000);
    QList<NotesCompanion> rows;
    rows << NotesCompanion::insert(parts.title, parts.content, previous ? previous->contentHtml : QString(), file.path,
                                   previous ? previous->created : std::optional(modified), modified,
                                   previous ? previous->tags : QString());
    co_await tx.insertNotes(rows);
}

// The import of one file, inside the transaction that replaces its notes. Returns the number of
// notes the file gave; `onProgress` hears the running count of a large export.
struct FileImport {
    NoteFile file;
    std::function<void(int)> onProgress;

    QCoro::Task<int> operator()(AppDatabase tx) const {
        std::optional<Note> previous;
        if (file.kind == NoteKind::Markdown) {
            const QList<Note> notes = co_await tx.notesOfSource(file.path);
            if (!notes.isEmpty()) {
                previous = notes.constFirst();
            }
        }
        co_await tx.deleteNotesOfSource(file.path);
        switch (file.kind) {
        case NoteKind::Enex:
            co_return co_await importEnex(tx, file.path, onProgress, file.path);
        case NoteKind::Markdown:
            co_await importMarkdown(tx, file, previous);
            co_return 1;
        case NoteKind::Kakao:
            co_await importKakao(tx, file.path, file.path);
            co_return 1;
        }
        co_return 0;
    }
};

QCoro::Task<int> importNoteFile(AppDatabase db, FileImport request) {
    if (request.file.kind != NoteKind::Enex && request.file.size > maxWholeNoteFileBytes) {
        throw FormatError(QStringLiteral("노트로 읽기에는 파일이 너무 큽니다: %1바이트 (최대 %2바이트)")
                              .arg(request.file.size)
                              .arg(maxWholeNoteFileBytes));
    }
    co_return co_await db.transaction(std::move(request));
}

// One run of syncNotes; taken by value, so that the run owns what it works with.
struct NotesSync {
    ManagedWorkspace workspace;
    AppDatabase db;
    std::function<void(int)> onImported;
};

bool unchanged(const Json& oldIndex, const NoteFile& file) {
    const auto old = oldIndex.find(utf8(file.key));
    return old != oldIndex.end() && old->is_string() && old->get<std::string>() == utf8(file.stamp);
}

// The progress of one file's import as the running count of the whole run.
std::function<void(int)> progressAfter(const std::function<void(int)>& report, int before) {
    if (!report) {
        return {};
    }
    return [report, before](int count) { report(before + count); };
}

QCoro::Task<Plan> planSync(const ManagedWorkspace& workspace) {
    return offThread([workspace] { return plan(workspace); });
}

// The notes whose file is gone or no longer lies inside the root.
QCoro::Task<QList<qint64>> staleNotes(const ManagedWorkspace& workspace, const QList<Note>& notes) {
    return offThread([workspace, notes] {
        QList<qint64> ids;
        for (const Note& note : notes) {
            if (!workspace.containsFile(note.sourceFile)) {
                ids << note.id;
            }
        }
        return ids;
    });
}

QCoro::Task<void> writeIndex(const ManagedWorkspace& workspace, const Json& index) {
    return offThread([workspace, index] {
        workspace.assertMetadataFile(workspace.notesIndex());
        writeJsonFile(workspace.notesIndex(), index);
    });
}

QCoro::Task<QStringList> synchronize(NotesSync sync) {
    const Plan current = co_await planSync(sync.workspace);
    QStringList errors = current.failures;
    Json newIndex = Json::object();
    int imported = 0;
    for (const NoteFile& file : current.files) {
        if (!unchanged(current.oldIndex, file)) {
            try {
                FileImport request{file, progressAfter(sync.onImported, imported)};
                imported += co_await importNoteFile(sync.db, std::move(request));
                if (sync.onImported) {
                    sync.onImported(imported);
                }
            } catch (const std::exception& error) {
                errors << file.key + failureSeparator() + displayForm(error);
                continue;
            }
        }
        newIndex[utf8(file.key)] = utf8(file.stamp);
    }
    const QList<Note> notes = co_await sync.db.allNotes();
    const QList<qint64> staleIds = co_await staleNotes(sync.workspace, notes);
    for (const qint64 id : staleIds) {
        co_await sync.db.deleteNote(id);
    }
    if (encodeJson(newIndex) != encodeJson(current.oldIndex)) {
        co_await writeIndex(sync.workspace, newIndex);
    }
    co_return errors;
}

} // namespace

MarkdownNote splitMarkdown(const QString& text, const QString& fileName) {
    // "^#\s+([^\r\n]+)" at the start of the text, \s as in ECMAScript.
    static const QRegularExpression heading(QStringLiteral(
        "^#[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+"
        "([^\\r\\n]+)"));
    const QRegularExpressionMatch match = heading.match(text);
    if (!match.hasMatch()) {
        const qsizetype dot = fileName.lastIndexOf(u'.');
        return {dot > 0 ? fileName.left(dot) : fileName, text};
    }
    return {match.captured(1), trimmedLeft(text.mid(match.capturedEnd(0)))};
}

QString ManagedWorkspace::notesIndex() const { return rules().join(metadata(), QStringLiteral("index.json")); }

QCoro::Task<QStringList> ManagedWorkspace::syncNotes(AppDatabase db, std::function<void(int)> onImported) const {
    return synchronize(NotesSync{*this, std::move(db), std::move(onImported)});
}

std::optional<QString> ManagedWorkspace::noteFailure(const QStringList& failures, const QString& file) const {
    const QString prefix = rules().relative(root_, file) + failureSeparator();
    for (const QString& line : failures) {
        if (line.startsWith(prefix)) {
            return line;
        }
    }
    return std::nullopt;
}

} // namespace quorvia
