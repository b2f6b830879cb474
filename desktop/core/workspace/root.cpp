#include "workspace.h"

#include "async.h"
#include "db/database.h"
#include "errors.h"
#include "json_file.h"
#include "platform/platform.h"
#include "steps.h"
#include "text.h"

#include <QRegularExpression>

#include <QHash>

#include <mutex>

namespace quorvia {

namespace {

// The current folder is asked for only when a path is relative: a scan checks every entry.
QString absolute(const QString& path) {
    return rules().isAbsolute(path) ? path : rules().absolute(path, platform::currentFolder());
}

QString requiredFolder(std::optional<QString> value, const char* variable) {
    if (!value) {
        throw StateError(QStringLiteral("환경 변수 %1이(가) 설정되어 있지 않습니다.").arg(QLatin1String(variable)));
    }
    return *value;
}

} // namespace

const QStringList& ManagedWorkspace::categories() {
    static const QStringList names{QStringLiteral("MP4"), QStringLiteral("MP3"), QStringLiteral("ENEX"),
                                   QStringLiteral("PDF"), QStringLiteral("HWP"), QStringLiteral("DOC"),
                                   QStringLiteral("MD")};
    return names;
}

QString ManagedWorkspace::documents() {
    return rules().join(requiredFolder(platform::profileFolder(), "USERPROFILE"), QStringLiteral("Documents"));
}

std::optional<QString> ManagedWorkspace::validateName(const QString& name) {
    static const QString rulesMessage =
        QStringLiteral("경로 없이 사용할 폴더 이름만 입력하세요. 특수문자·예약 이름은 사용할 수 없습니다.");
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\\.|$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (name.isEmpty() || isTrimSpace(name.front().unicode()) || isTrimSpace(name.back().unicode())
        || name.size() > 100 || !platform::nameFitsFolderEntry(name) || name.endsWith(u'.')) {
        return rulesMessage;
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c)) {
            return rulesMessage;
        }
    }
    if (reserved.match(name).hasMatch()) {
        return rulesMessage;
    }
    return std::nullopt;
}

bool ManagedWorkspace::_same(const QString& a, const QString& b) { return rules().same(a, b); }

QString ManagedWorkspace::settings() {
    const QString base = requiredFolder(platform::localAppData(), "LOCALAPPDATA");
    return rules().join(rules().join(base, QStringLiteral("Quorvia")), QStringLiteral("workspace.json"));
}

QString ManagedWorkspace::folder(const QString& name) const { return rules().join(root_, name); }

QString ManagedWorkspace::metadata() const { return rules().join(root_, metadataName()); }

ManagedWorkspace ManagedWorkspace::createBlocking(const QString& name) {
    if (auto message = validateName(name)) {
        throw ArgumentError(*message);
    }
    const QString docs = documents();
    platform::createFolders(docs);
    if (!_same(platform::realPath(docs), absolute(docs))) {
        throw StateError(
            QStringLiteral("Documents가 다른 위치로 연결되어 있습니다. 로컬 Documents 연결을 확인하세요."));
    }
    const QString target = rules().join(docs, name);
    if (platform::entryType(target) != platform::EntryType::None) {
        throw StateError(QStringLiteral("같은 이름의 폴더가 이미 있습니다. 다른 이름을 입력하세요."));
    }
    platform::createFolder(target);
    ManagedWorkspace workspace(absolute(target));
    workspace.ensureFoldersBlocking();
    return workspace;
}

QCoro::Task<ManagedWorkspace> ManagedWorkspace::create(QString name) {
    return offThread([name] { return createBlocking(name); });
}

namespace {

// What a check of a root folder says, in the words of whoever asked for it.
struct RootMessages {
    QString notInDocuments;
    QString missing; // followed by the path
};

// The checks of a folder that is to be opened as the root: directly in Documents, a folder, not
// reached through a link. Then its fixed folders are ensured and ended runs' debris removed.
ManagedWorkspace openRootBlocking(const QString& path, const RootMessages& messages,
                                         const std::function<void(const QString& root)>& beforeFolders = {}) {
    if (!rules().same(rules().dirname(absolute(path)), absolute(ManagedWorkspace::documents()))) {
        throw StateError(messages.notInDocuments);
    }
    if (!platform::isFolder(path)) {
        throw StateError(messages.missing + path);
    }
    if (!rules().same(platform::realPath(path), absolute(path))) {
        throw StateError(QStringLiteral("루트 폴더의 외부 연결은 허용되지 않습니다."));
    }
    if (beforeFolders) {
        beforeFolders(absolute(path));
    }
    ManagedWorkspace workspace(absolute(path));
    workspace.ensureFoldersBlocking();
    workspace.removeEndedTemporariesBlocking();
    return workspace;
}

} // namespace

std::optional<ManagedWorkspace> ManagedWorkspace::restoreBlocking() {
    const QString file = settings();
    if (!platform::isFile(file)) {
        return std::nullopt;
    }
    const Json json = readJsonFile(file);
    const QString saved = fromUtf8(json.at("root").get<std::string>());
    return openRootBlocking(saved, {QStringLiteral("저장된 루트가 로컬 Documents 아래에 없습니다."),
                                    QStringLiteral("저장된 루트 폴더를 찾을 수 없습니다: ")});
}

ManagedWorkspace ManagedWorkspace::takeUpBlocking(const QString& folder) {
    // Only a root of ours: its notes database where this program keeps it, no link on the way.
    const auto holdsNotes = [](const QString& root) {
        const platform::Folder opened = platform::Folder::open(root);
        const std::optional<platform::Folder> metadata = opened.entryType(metadataName()) == platform::EntryType::Folder
            ? opened.subFolder(metadataName())
            : std::nullopt;
        if (!metadata || metadata->entryType(QStringLiteral("notes.sqlite")) != platform::EntryType::File) {
            throw StateError(QStringLiteral("Quorvia 루트 폴더가 아닙니다 (.quorvia/notes.sqlite가 없습니다): ") + root);
        }
    };
    return openRootBlocking(folder, {QStringLiteral("Documents 바로 아래의 폴더만 루트로 사용할 수 있습니다."),
                                     QStringLiteral("폴더를 찾을 수 없습니다: ")},
                            holdsNotes);
}

QCoro::Task<ManagedWorkspace> ManagedWorkspace::takeUp(QString folder) {
    return offThread([folder] { return takeUpBlocking(folder); });
}

QCoro::Task<std::optional<ManagedWorkspace>> ManagedWorkspace::restore() {
    return offThread([] { return restoreBlocking(); });
}

void ManagedWorkspace::updateSettingsBlocking(const std::function<void(Json&)>& change) {
    // Writers of different keys, on workers: one at a time, each keeping the others' keys.
    static std::mutex writing;
    const std::lock_guard lock(writing);
    const QString file = settings();
    platform::createFolders(rules().dirname(file));
    Json json = Json::object();
    if (platform::isFile(file)) {
        try {
            json = readJsonFile(file);
        } catch (const std::exception&) {
            // A broken file is replaced whole, as before.
        }
        if (!json.is_object()) {
            json = Json::object();
        }
    }
    change(json);
    writeJsonFile(file, json);
}

void ManagedWorkspace::rememberBlocking() const {
    updateSettingsBlocking([this](Json& json) { json["root"] = utf8(root_); });
}

QCoro::Task<void> ManagedWorkspace::remember() const {
    return offThread([workspace = *this] { workspace.rememberBlocking(); });
}

void ManagedWorkspace::ensureFoldersBlocking() const {
    // Each folder is made in its parent held open: a parent swapped for a link meanwhile is
    // refused, never followed.
    const platform::Folder root = platform::Folder::open(root_);
    auto ensure = [](const platform::Folder& parent, const QString& name) {
        const QString path = rules().join(parent.path(), name);
        if (parent.entryType(name) == platform::EntryType::Link) {
            throw StateError(QStringLiteral("관리 폴더에서 외부 연결을 사용할 수 없습니다: ") + path);
        }
        return parent.ensureFolder(name);
    };
    for (const QString& category : categories()) {
        const platform::Folder made = ensure(root, category);
        if (category == u"MP4") {
            steps::reached("workspace.output");
            ensure(made, outputName());
        }
    }
    ensure(root, metadataName());
}

QCoro::Task<void> ManagedWorkspace::ensureFolders() const {
    return offThread([workspace = *this] { workspace.ensureFoldersBlocking(); });
}

void ManagedWorkspace::assertInside(const QString& path) const {
    const QString target = absolute(path);
    const QString realRoot = rules().foldCase(platform::realPath(root_));
    // Both sides are absolute here, so no current folder is needed.
    if (rules().foldCase(target) != realRoot && !rules().isWithin(realRoot, rules().foldCase(target), QString())) {
        throw StateError(QStringLiteral("루트 폴더 밖에는 접근할 수 없습니다: ") + path);
    }
    QString existing = target;
    platform::EntryType type;
    while ((type = platform::entryType(existing)) == platform::EntryType::None) {
        const QString parent = rules().dirname(existing);
        if (parent == existing) {
            break;
        }
        existing = parent;
    }
    if (type == platform::EntryType::Link) {
        throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다."));
    }
    const QString real = rules().foldCase(platform::realPath(existing));
    if (real != realRoot && !rules().isWithin(realRoot, real, QString())) {
        throw StateError(QStringLiteral("루트 외부로 연결된 경로입니다."));
    }
}

void ManagedWorkspace::assertMetadataFile(const QString& path) const {
    if (platform::entryType(path) == platform::EntryType::Link) {
        throw StateError(QStringLiteral("메타데이터 폴더에는 외부 연결을 둘 수 없습니다: ") + path);
    }
    assertInside(path);
}

AppDatabase ManagedWorkspace::openNotesDatabase() const {
    const QString file = notesDatabase();
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        assertMetadataFile(file + suffix);
    }
    return AppDatabase::atPath(file);
}

std::function<bool(const QString&)> ManagedWorkspace::containsFileTest() const {
    return [look = fileLookTest()](const QString& path) mutable { return look(path) == FileLook::Inside; };
}

std::function<ManagedWorkspace::FileLook(const QString&)> ManagedWorkspace::fileLookTest() const {
    // A regular file (no link) is inside when its folder's real path is: each folder is resolved once.
    struct Resolved {
        std::optional<QString> root;
        QHash<QString, QString> folders;
    };
    return [root = root_, resolved = Resolved{}](const QString& path) mutable {
        QString target;
        try {
            target = absolute(path);
            if (!resolved.root) {
                resolved.root = rules().foldCase(platform::realPath(root));
            }
        } catch (...) {
            return FileLook::Outside;
        }
        const QString& realRoot = *resolved.root;
        const auto inside = [&realRoot](const QString& folded) {
            return folded == realRoot || rules().isWithin(realRoot, folded, QString());
        };
        if (!inside(rules().foldCase(target))) {
            return FileLook::Outside;
        }
        try {
            if (platform::entryType(target) != platform::EntryType::File) {
                return FileLook::Outside;
            }
            const QString folder = rules().dirname(target);
            auto real = resolved.folders.constFind(folder);
            if (real == resolved.folders.cend()) {
                real = resolved.folders.insert(folder, rules().foldCase(platform::realPath(folder)));
            }
            return inside(*real) ? FileLook::Inside : FileLook::Outside;
        } catch (...) {
            // Below the root by its path, in a folder that can't be read now.
            return FileLook::NotReadable;
        }
    };
}

bool ManagedWorkspace::containsFile(const QString& path) const {
    try {
        assertInside(path);
        return platform::entryType(path) == platform::EntryType::File;
    } catch (...) {
        return false;
    }
}

} // namespace quorvia
