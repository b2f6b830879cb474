#include "workspace.h"

#include "async.h"
#include "clock.h"
#include "db/database.h"
#include "diagnostics.h"
#include "enex/enex_importer.h"
#include "documents/text_encoding.h"
#include "errors.h"
#include "json_file.h"
#include "kakao/kakao_importer.h"
#include "platform/platform.h"
#include "steps.h"
#include "text.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>

namespace quorvia {

namespace {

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

// Entries of the notes index: a file's key and its change stamp.
using IndexEntries = std::vector<std::pair<QString, std::string>>;

// The index's member that names the database it was written for. No note file's key begins with
// a dot: the walk passes over dot-named entries.
constexpr const char* databaseMember = ".database";

// What the sync knows of the database before it plans: its identity, and whether it holds notes.
struct DatabaseSeen {
    QString identity;
    QStringList sources;
};

struct Plan {
    // The stamps of the index read at the start, by key. Read into a map: an object of Json keeps
    // its members in order and checks each new one against all the others, which at 100,000 note
    // files is billions of comparisons.
    std::unordered_map<std::string, std::string> oldStamps;
    QByteArray oldText; // the index file as read, compared with the new one's text
    QString database;   // the identity the new index names
    QList<NoteFile> files;
    QStringList failures; // of files that could not even be looked at, and of folders not listed
    // Folders that could not be listed and files that could not be looked at: what lies there
    // is unknown, so its notes and index entries stay as they are.
    QStringList unknown;
};

// Does `path` lie at or beneath one of `unknown`.
bool isUnknown(const QStringList& unknown, const QString& path, const QString& current) {
    for (const QString& place : unknown) {
        if (rules().same(place, path) || rules().isWithin(place, path, current)) {
            return true;
        }
    }
    return false;
}

// The extensions of the files that can be notes.
constexpr QStringView noteExtensions[] = {u".enex", u".md", u".txt"};

QString lowerExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot).toLower() : QString();
}

// Only names that can be note files are looked at: most of a root is other files.
bool mayBeNoteFile(QStringView name) {
    return std::any_of(std::begin(noteExtensions), std::end(noteExtensions), [name](QStringView extension) {
        return name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive);
    });
}

// What kind of note file `path` is; nothing for every other file.
std::optional<NoteKind> noteKind(const QString& path, const QString& enexFolder, const QString& current) {
    const QString extension = lowerExtension(rules().basename(path));
    if (extension == u".enex") {
        return NoteKind::Enex;
    }
    if (extension == u".md") {
        return NoteKind::Markdown;
    }
    if (extension == u".txt" && rules().isWithin(enexFolder, path, current)) {
        return NoteKind::Kakao;
    }
    return std::nullopt;
}

// Note files are opened from the root one entry at a time, never through a link: a folder
// swapped for a link since the scan is refused.
FileOpener insideRoot(const ManagedWorkspace& workspace) {
    return [workspace](const QString& path) { return workspace.openFileBlocking(path); };
}

// A broken index is set aside under a free name beside it, kept for whoever wants to look; the
// sync goes on as without one. Returns the line that says so.
QString setIndexAside(const ManagedWorkspace& workspace, const QString& index, const std::exception& error) {
    qCWarning(log::sync) << "broken notes index:" << index << error.what();
    const platform::Folder metadata = platform::Folder::open(workspace.root()).folder(ManagedWorkspace::metadataName());
    const QString aside = QStringLiteral("index.broken.json");
    QString name = aside;
    for (int counter = 2;; ++counter) {
        try {
            metadata.moveNoReplace(rules().basename(index), metadata, name);
            break;
        } catch (const FileSystemError&) {
            if (metadata.entryType(name) == platform::EntryType::None || counter > 1000) {
                throw;
            }
            name = ManagedWorkspace::candidateName(aside, counter);
        }
    }
    return rules().relative(workspace.root(), index) + failureSeparator()
        + QStringLiteral("노트 색인 파일을 읽을 수 없어 %1(으)로 옮겨 두었습니다. 노트 파일을 모두 다시 읽습니다.").arg(name);
}

// The stamps of the index at `index`, when it was written for this database. One that names
// another database (or none, beside a database without notes: made anew, or emptied) is no
// record of what this one holds, and every note file is read again.
void readOldIndex(const ManagedWorkspace& workspace, const QString& index, const DatabaseSeen& database, Plan& plan) {
    plan.oldText = readWholeFile(index, insideRoot(workspace));
    nlohmann::json old;
    try {
        old = nlohmann::json::parse(plan.oldText.constBegin(), plan.oldText.constEnd());
        if (!old.is_object()) {
            throw FormatError(QStringLiteral("노트 색인 파일이 JSON 객체가 아닙니다: ") + index);
        }
    } catch (const std::exception& error) {
        plan.failures << setIndexAside(workspace, index, error);
        plan.oldText.clear();
        return;
    }
    const auto named = old.find(databaseMember);
    const bool trusted = named != old.end() ? named->is_string() && !database.identity.isEmpty()
                                                 && fromUtf8(named->get<std::string>()) == database.identity
                                            : !database.sources.isEmpty();
    if (!trusted) {
        qCWarning(log::sync) << "notes index not written for this database: every note file is read again";
        return;
    }
    plan.oldStamps.reserve(old.size());
    for (const auto& [key, stamp] : old.items()) {
        if (stamp.is_string() && key != databaseMember) {
            plan.oldStamps.emplace(key, stamp.get<std::string>());
        }
    }
}

// From the caller's walk when it made one, which then lists every file; else a walk of the note files.
Plan plan(const ManagedWorkspace& workspace, std::optional<RootScan> walked, const DatabaseSeen& database) {
    Plan plan;
    plan.database = database.identity;
    const QString index = workspace.notesIndex();
    workspace.assertMetadataFile(index);
    if (platform::isFile(index)) {
        readOldIndex(workspace, index, database, plan);
    }
    const QString enexFolder = workspace.folder(QStringLiteral("ENEX"));
    const QString current = platform::currentFolder();
    const RootScan scan = walked ? std::move(*walked) : workspace.scanRootBlocking(mayBeNoteFile);
    for (const Unread& unread : scan.unread) {
        // A file that is no note file is none of the notes' business, read or not.
        if (!unread.folder && !noteKind(unread.path, enexFolder, current)) {
            continue;
        }
        plan.unknown << unread.path;
        plan.failures << (unread.folder ? unread.reason
                                        : rules().relative(workspace.root(), unread.path) + failureSeparator()
                                              + unread.reason);
    }
    for (qsizetype i = 0; i < scan.files.size(); ++i) {
        if (walked && !mayBeNoteFile(scan.files.name(i))) {
            continue;
        }
        const QString path = scan.files.path(i);
        const std::optional<NoteKind> kind = noteKind(path, enexFolder, current);
        if (!kind) {
            continue;
        }
        const QString key = rules().relative(workspace.root(), path);
        try {
            const platform::FileStatus status = platform::fileStatus(path);
            plan.files.append({path, key, QStringLiteral("%1:%2").arg(status.size).arg(status.modifiedMicros), *kind,
                               status.modifiedMicros, status.size});
        } catch (const std::exception& error) {
            // One file that can't be looked at (gone meanwhile, a name that is not UTF-8) is its own failure.
            const QString reason = key.contains(QChar::ReplacementCharacter)
                ? QStringLiteral("파일 이름을 UTF-8로 읽을 수 없습니다. 이름을 바꿔 주세요.")
                : displayForm(error);
            plan.failures << key + failureSeparator() + reason;
            plan.unknown << path;
        }
    }
    return plan;
}

// Throws when a file read whole (Markdown, chat) is too large to read.
void checkWholeFileSize(const NoteFile& file) {
    if (file.kind != NoteKind::Enex && file.size > maxWholeNoteFileBytes) {
        throw FormatError(QStringLiteral("노트로 읽기에는 파일이 너무 큽니다: %1바이트 (최대 %2바이트)")
                              .arg(file.size)
                              .arg(maxWholeNoteFileBytes));
    }
}

MarkdownNote readMarkdown(const ManagedWorkspace& workspace, const NoteFile& file) {
    checkWholeFileSize(file);
    // Older Korean notes come in the code page or UTF-16; bytes that read as no text stay an error.
    return splitMarkdown(decodePlainText(readWholeFile(file.path, insideRoot(workspace)), Malformed::Refuse),
                         rules().basename(file.path));
}

NotesCompanion markdownRow(const NoteFile& file, const MarkdownNote& parts, const std::optional<Note>& previous) {
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(file.modifiedMicros / 1000);
    return NotesCompanion::insert(parts.title, parts.content, previous ? previous->contentHtml : QString(), file.path,
                                  previous ? previous->created : std::optional(modified), modified,
                                  previous ? previous->tags : QString());
}

// Not coroutines themselves: the lambdas capture copies made outside any coroutine frame.
QCoro::Task<MarkdownNote> readMarkdownFile(const ManagedWorkspace& workspace, const NoteFile& file) {
    return offThread([workspace, file] { return readMarkdown(workspace, file); });
}

// A Markdown file read ahead of its import, or why it could not be read.
struct MarkdownRead {
    std::optional<MarkdownNote> note;
    QString failure;
};

QCoro::Task<QList<MarkdownRead>> readMarkdownFiles(const ManagedWorkspace& workspace, QList<NoteFile> files) {
    return offThread([workspace, files] {
        QList<MarkdownRead> reads;
        reads.reserve(files.size());
        for (const NoteFile& file : files) {
            MarkdownRead read;
            try {
                read.note = readMarkdown(workspace, file);
            } catch (const std::exception& error) {
                read.failure = displayForm(error);
            }
            reads << read;
        }
        return reads;
    });
}

// Whether the stored note holds every field of the row (dates as stored, in whole seconds).
bool holds(const Note& stored, const NotesCompanion& row) {
    const auto sameDate = [](const std::optional<QDateTime>& a, const std::optional<std::optional<QDateTime>>& b) {
        const std::optional<QDateTime> other = b.value_or(std::nullopt);
        return a.has_value() == other.has_value() && (!a || a->toSecsSinceEpoch() == other->toSecsSinceEpoch());
    };
    return row.title == stored.title && row.content == stored.content && row.contentHtml == stored.contentHtml
        && row.tags == stored.tags && row.sourceFile == stored.sourceFile && sameDate(stored.created, row.created)
        && sameDate(stored.updated, row.updated);
}

// The job that replaces a Markdown file's note with what the file gives, in one transaction.
// A file whose note already holds it (its record was lost, or it was touched without a change)
// costs no write: the index's text stays as it is.
void storeMarkdown(Connection& c, const NoteFile& file, const MarkdownNote& parts) {
    Transaction tx(c);
    const QList<Note> notes = c.notesOfSource(file.path);
    const std::optional<Note> previous = notes.isEmpty() ? std::nullopt : std::optional(notes.constFirst());
    const NotesCompanion row = markdownRow(file, parts, previous);
    if (notes.size() == 1 && holds(*previous, row)) {
        return;
    }
    c.deleteNotesOfSource(file.path);
    c.insertNotes({row});
    tx.commit();
}

// The import of one file; the file's notes change together, or its failure leaves them as they
// were. Returns the number of notes the file gave; `onProgress` hears the running count of a
// large export.
QCoro::Task<int> importFile(ManagedWorkspace workspace, AppDatabase db, NoteFile file, std::function<void(int)> onProgress) {
    checkWholeFileSize(file);
    if (file.kind == NoteKind::Enex) {
        co_return co_await importEnex(db, file.path, onProgress, file.path, insideRoot(workspace));
    }
    if (file.kind == NoteKind::Markdown) {
        const MarkdownNote parts = co_await readMarkdownFile(workspace, file);
        auto store = [file, parts](Connection& c) { storeMarkdown(c, file, parts); };
        co_await db.write(std::move(store));
        co_return 1;
    }
    auto read = [file, opener = insideRoot(workspace)] { return readKakao(file.path, file.path, opener); };
    const KakaoChat chat = co_await offThread(std::move(read));
    auto store = [chat, now = clock::now()](Connection& c) {
        Transaction tx(c);
        c.deleteNotesOfSource(chat.key);
        storeKakao(c, chat, now);
        tx.commit();
    };
    co_await db.write(std::move(store));
    co_return 1;
}

bool unchanged(const Plan& plan, const NoteFile& file) {
    const auto old = plan.oldStamps.find(utf8(file.key));
    return old != plan.oldStamps.end() && old->second == utf8(file.stamp);
}

// The progress of one file's import as the running count of the whole run.
std::function<void(int)> progressAfter(const std::function<void(int)>& report, int before) {
    if (!report) {
        return {};
    }
    return [report, before](int count) { report(before + count); };
}

QCoro::Task<Plan> planSync(const ManagedWorkspace& workspace, std::optional<RootScan> walked, DatabaseSeen database) {
    return offThread([workspace, walked = std::move(walked), database = std::move(database)]() mutable {
        return plan(workspace, std::move(walked), database);
    });
}

// The database's identity first, then the entries in their order. The keys are unique: added as
// they are, without the object's check against every earlier one.
QByteArray indexText(const QString& database, const IndexEntries& entries) {
    Json index = Json::object();
    auto& members = static_cast<Json::object_t::Container&>(index.get_ref<Json::object_t&>());
    members.reserve(entries.size() + 1);
    if (!database.isEmpty()) {
        members.emplace_back(databaseMember, utf8(database));
    }
    for (const auto& [key, stamp] : entries) {
        members.emplace_back(utf8(key), stamp);
    }
    return encodeJson(index);
}

QCoro::Task<void> writeIndex(const ManagedWorkspace& workspace, const QByteArray& index) {
    return offThread([workspace, index] {
        const QString path = workspace.notesIndex();
        workspace.assertMetadataFile(path);
        steps::reached("sync.index");
        // Written in the metadata folder held open, wherever its path leads by now.
        const platform::Folder metadata = platform::Folder::open(workspace.root()).folder(ManagedWorkspace::metadataName());
        metadata.replaceFile(rules().basename(path), index);
    });
}

QCoro::Task<void> deleteSources(const AppDatabase& db, const QStringList& sources) {
    return db.write([sources](Connection& c) {
        Transaction tx(c);
        for (const QString& source : sources) {
            c.deleteNotesOfSource(source);
        }
        tx.commit();
    });
}

// One run of syncNotes. Every changed file is imported in jobs of its own (a run of new Markdown
// files in one, 200 at a time), so that a file's notes change together, its failure undoes only
// its own writes, and no other request waits behind more than one of them. The index is written
// only after the commits that it describes.
class SyncPass {
public:
    SyncPass(ManagedWorkspace workspace, AppDatabase db, std::function<void(int)> onImported,
             std::optional<RootScan> walked = std::nullopt)
        : workspace_(std::move(workspace)), db_(std::move(db)), onImported_(std::move(onImported)),
          walked_(std::move(walked)) {}

    QCoro::Task<QStringList> run();

private:
    static constexpr qsizetype markdownBatch = 200;

    QCoro::Task<void> importAll(QStringList sources);
    QCoro::Task<void> importNewMarkdown(qsizetype count);
    QCoro::Task<QList<MarkdownRead>> readRun(qsizetype count);
    void readAhead();
    QCoro::Task<void> importOne();
    QCoro::Task<QStringList> staleSources(const QStringList& sources) const;
    qsizetype newMarkdownRun() const;
    void succeeded(const NoteFile& file, int notes);
    void failed(const NoteFile& file, const QString& reason);
    IndexEntries newIndex() const;

    ManagedWorkspace workspace_;
    AppDatabase db_;
    std::function<void(int)> onImported_;
    std::optional<RootScan> walked_;
    ScannedFiles walkedFiles_; // of the caller's walk, once it went into the plan
    Plan plan_;
    QList<NoteFile> changed_;
    QSet<QString> seen_;      // the note files that the scan found
    QSet<QString> withNotes_; // sources with notes, as the pass began
    QSet<QString> done_;      // keys imported and committed
    qsizetype next_ = 0; // the next file of changed_
    // The run of new Markdown files read while the one before it is inserted.
    struct ReadAhead {
        qsizetype from;
        qsizetype count;
        QCoro::Task<QList<MarkdownRead>> reads;
    };
    std::optional<ReadAhead> ahead_;
    QStringList errors_;
    int imported_ = 0;
};

QCoro::Task<QStringList> SyncPass::run() {
    DatabaseSeen database;
    database.identity = co_await db_.identity();
    database.sources = co_await db_.sourceFiles();
    // With nothing to import, the sources read now serve the deletion pass as well.
    QStringList sources = database.sources;
    if (walked_) {
        walkedFiles_ = walked_->files;
    }
    plan_ = co_await planSync(workspace_, std::exchange(walked_, std::nullopt), std::move(database));
    errors_ = plan_.failures;
    for (const NoteFile& file : std::as_const(plan_.files)) {
        seen_.insert(file.path);
        if (!unchanged(plan_, file)) {
            changed_ << file;
        }
    }
    co_await importAll(sources);
    if (ahead_) {
        co_await std::move(ahead_->reads); // a read ahead that a failure left unused
        ahead_.reset();
    }
    if (!changed_.isEmpty()) {
        sources = co_await db_.sourceFiles();
    }
    const QStringList stale = co_await staleSources(sources);
    if (!stale.isEmpty()) {
        co_await deleteSources(db_, stale);
    }
    // Rewritten when any entry or their order differs.
    const QByteArray index = indexText(plan_.database, newIndex());
    if (index != plan_.oldText) {
        co_await writeIndex(workspace_, index);
    }
    co_return errors_;
}

QCoro::Task<void> SyncPass::importAll(QStringList sources) {
    withNotes_ = QSet<QString>(sources.begin(), sources.end());
    while (next_ < changed_.size()) {
        if (const qsizetype count = newMarkdownRun(); count > 0) {
            co_await importNewMarkdown(count);
        } else {
            co_await importOne();
        }
    }
}

// How many files from next_ on are Markdown files without notes yet (at most one batch): their
// rows are inserted together, a failure of the batch being retried file by file.
qsizetype SyncPass::newMarkdownRun() const {
    qsizetype end = next_;
    while (end < changed_.size() && end - next_ < markdownBatch && changed_[end].kind == NoteKind::Markdown
           && !withNotes_.contains(changed_[end].path)) {
        ++end;
    }
    return end - next_;
}

QCoro::Task<void> SyncPass::importNewMarkdown(qsizetype count) {
    const QList<NoteFile> files = changed_.mid(next_, count);
    const QList<MarkdownRead> reads = co_await readRun(count);
    next_ += count;
    readAhead();
    QList<NotesCompanion> rows;
    QList<qsizetype> readable;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (reads[i].note) {
            rows << markdownRow(files[i], *reads[i].note, std::nullopt);
            readable << i;
        } else {
            failed(files[i], reads[i].failure);
        }
    }
    // Together, or when that fails file by file: the failures, by row.
    auto insert = [rows](Connection& c) {
        QList<std::optional<QString>> failures(rows.size());
        try {
            c.insertNotes(rows);
        } catch (const std::exception&) {
            for (qsizetype r = 0; r < rows.size(); ++r) {
                try {
                    c.insertNotes({rows[r]});
                } catch (const std::exception& error) {
                    failures[r] = displayForm(error);
                }
            }
        }
        return failures;
    };
    QList<std::optional<QString>> failures;
    try {
        failures = co_await db_.write(std::move(insert));
    } catch (const std::exception& error) {
        failures = QList<std::optional<QString>>(rows.size(), displayForm(error));
    }
    for (qsizetype r = 0; r < readable.size(); ++r) {
        if (failures[r]) {
            failed(files[readable[r]], *failures[r]);
        } else {
            succeeded(files[readable[r]], 1);
        }
    }
}

// The reads of the run at next_, started ahead or now.
QCoro::Task<QList<MarkdownRead>> SyncPass::readRun(qsizetype count) {
    std::optional<ReadAhead> ahead = std::exchange(ahead_, std::nullopt);
    if (ahead && ahead->from == next_ && ahead->count == count) {
        co_return co_await std::move(ahead->reads);
    }
    if (ahead) {
        co_await std::move(ahead->reads); // never left running unowned
    }
    co_return co_await readMarkdownFiles(workspace_, changed_.mid(next_, count));
}

// Reading the next run overlaps with inserting this one: the two use different cores.
void SyncPass::readAhead() {
    if (const qsizetype count = newMarkdownRun(); count > 0) {
        ahead_.emplace(ReadAhead{next_, count, readMarkdownFiles(workspace_, changed_.mid(next_, count))});
    }
}

QCoro::Task<void> SyncPass::importOne() {
    const NoteFile file = std::as_const(changed_)[next_++];
    try {
        const int notes = co_await importFile(workspace_, db_, file, progressAfter(onImported_, imported_));
        succeeded(file, notes);
    } catch (const std::exception& error) {
        failed(file, displayForm(error));
    }
}

// The sources of notes whose file is gone or no longer lies inside the root. A file that this
// pass's scan found needs no second look; one where the scan could not look is not gone.
QCoro::Task<QStringList> SyncPass::staleSources(const QStringList& sources) const {
    // The caller's walk found every file: one it found is there (a note of a file of another kind too).
    return offThread([workspace = workspace_, sources, seen = seen_, unknown = plan_.unknown, walked = walkedFiles_] {
        const QString current = platform::currentFolder();
        QStringList stale;
        for (const QString& source : sources) {
            if (!seen.contains(source) && walked.indexOf(source) < 0 && !isUnknown(unknown, source, current) &&
                !workspace.containsFile(source)) {
                stale << source;
            }
        }
        return stale;
    });
}

void SyncPass::succeeded(const NoteFile& file, int notes) {
    done_.insert(file.key);
    imported_ += notes;
    if (onImported_) {
        onImported_(imported_);
    }
}

void SyncPass::failed(const NoteFile& file, const QString& reason) {
    errors_ << file.key + failureSeparator() + reason;
}

// Unchanged files and those imported by this pass, in the scan's order, and the earlier entries
// of files where the scan could not look.
IndexEntries SyncPass::newIndex() const {
    IndexEntries entries;
    for (const NoteFile& file : plan_.files) {
        if (done_.contains(file.key) || unchanged(plan_, file)) {
            entries.emplace_back(file.key, utf8(file.stamp));
        }
    }
    if (!plan_.unknown.isEmpty()) {
        const QString current = platform::currentFolder();
        for (const auto& [key, stamp] : plan_.oldStamps) {
            const QString relative = fromUtf8(key);
            if (isUnknown(plan_.unknown, rules().join(workspace_.root(), relative), current)) {
                entries.emplace_back(relative, stamp);
            }
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first.toLower() < b.first.toLower(); });
    }
    return entries;
}

// Taken by value: the pass lives in this frame while its member coroutines run.
QCoro::Task<QStringList> synchronize(SyncPass pass) { co_return co_await pass.run(); }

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
    return synchronize(SyncPass(*this, std::move(db), std::move(onImported)));
}

QCoro::Task<QStringList> ManagedWorkspace::syncNotes(AppDatabase db, RootScan scan, std::function<void(int)> onImported) const {
    return synchronize(SyncPass(*this, std::move(db), std::move(onImported), std::move(scan)));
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
