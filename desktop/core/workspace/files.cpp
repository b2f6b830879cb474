#include "workspace.h"

#include "async.h"
#include "errors.h"
#include "platform/platform.h"


#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace quorvia {

namespace {

// The files that a walk keeps: those whose name is wanted.
struct FileCollector {
    const std::function<bool(const QString&)>* wanted = nullptr;
    QStringList files;

    bool wants(const QString& name) const { return !wanted || (*wanted)(name); }
    void take(const QString& path) { files.append(path); }
};

// Depth first below `folder`: dot-named entries, links, folders that the confinement check refuses
// or that can't be read are left out with everything beneath them; a folder is reported before its
// contents. Only `folder` itself failing to list fails the walk.
// The walk never follows a link, so a regular file (by its lstat) lies inside the root already;
// only a folder, which is opened next, gets the full check (it may have become a link since its
// own listing). A file that is opened later is checked when it is opened.
template <typename OnFolder>
void walk(const ManagedWorkspace& workspace, const QString& folder, OnFolder onFolder, FileCollector& onFile) {
    for (const platform::FolderEntry& entry : platform::listFolder(folder)) {
        if (entry.name.startsWith(u'.') || entry.type == platform::EntryType::Link) {
            continue;
        }
        if (entry.type == platform::EntryType::File && !onFile.wants(entry.name)) {
            continue;
        }
        const QString path = rules().join(folder, entry.name);
        if (entry.type == platform::EntryType::File) {
            try {
                // One lstat: a folder that can be listed but not searched hides its files. A name
                // that is gone (or can't be encoded back) stays, so that its reader reports it.
                const platform::EntryType type = platform::entryType(path);
                if (type == platform::EntryType::File || type == platform::EntryType::None) {
                    onFile.take(path);
                }
            } catch (const std::exception&) {
                // Refused, left out as the folder's other entries are.
            }
            continue;
        }
        if (entry.type != platform::EntryType::Folder) {
            continue;
        }
        try {
            workspace.assertInside(path);
        } catch (const std::exception&) {
            continue; // refused, or gone since the listing
        }
        onFolder(path);
        try {
            walk(workspace, path, onFolder, onFile);
        } catch (const FileSystemError&) {
            // A folder without permission to list it: the rest of the root goes on.
        }
    }
}

QStringList collect(const ManagedWorkspace& workspace, const std::function<bool(const QString&)>* wanted) {
    FileCollector collector{wanted, {}};
    walk(workspace, workspace.root(), [](const QString&) {}, collector);
    return std::move(collector.files);
}

} // namespace

QStringList ManagedWorkspace::scanBlocking() const { return scanBlocking({}); }

QStringList ManagedWorkspace::scanBlocking(const std::function<bool(const QString& name)>& wanted) const {
    assertInside(root_);
    const QStringList files = collect(*this, wanted ? &wanted : nullptr);
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        keys.emplace_back(files[i].toLower(), i);
    }
    // QString's ordering is by UTF-16 code units.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(files.size());
    for (const auto& key : keys) {
        sorted.append(files[key.second]);
    }
    return sorted;
}

QStringList ManagedWorkspace::foldersBlocking() const {
    QStringList folders;
    try {
        assertInside(root_);
    } catch (const std::exception&) {
        // Every folder of a refused root is refused; only a root that can't be listed fails.
        platform::listFolder(root_);
        return folders;
    }
    const std::function<bool(const QString&)> nothing = [](const QString&) { return false; };
    FileCollector none{&nothing, {}};
    walk(*this, root_, [&folders](const QString& path) { folders.append(path); }, none);
    return folders;
}

QCoro::Task<QStringList> ManagedWorkspace::scan() const {
    auto work = [workspace = *this] { return workspace.scanBlocking(); };
    return offThread(std::move(work));
}

QString ManagedWorkspace::candidateName(const QString& name, int counter) {
    if (counter < 2) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(stem).arg(counter).arg(extension);
}

ImportedFile ManagedWorkspace::importFileBlocking(const QString& given, const QString& category) const {
    if (!categories().contains(category)) {
        throw ArgumentError(QStringLiteral("지원하지 않는 형식"));
    }
    const QString source = rules().native(given);
    if (containsFile(source)) {
        return {rules().absolute(source, platform::currentFolder()), ImportedFile::How::Inside};
    }
    ensureFoldersBlocking();
    const QString name = rules().basename(source);
    const QString folderPath = folder(category);
    if (std::optional<QString> same = sameFileBlocking(source, folderPath, name)) {
        return {*same, ImportedFile::How::SameBytes};
    }
    QString target = rules().join(folderPath, name);
    for (int counter = 2; platform::entryType(target) != platform::EntryType::None; ++counter) {
        target = rules().join(folderPath, candidateName(name, counter));
    }
    assertInside(target);
    // Unique and created exclusively; the process id lets a later run tell debris from work in progress.
    const QString temporary = rules().join(
        metadata(), QStringLiteral("import-%1-%2.tmp")
                        .arg(QCoreApplication::applicationPid())
                        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
    assertMetadataFile(temporary);
    try {
        platform::copyToNewFile(source, temporary);
        assertInside(target);
        // The copy is complete and on disk before it takes the target's name, and the rename
        // refuses a name taken meanwhile: the target appears whole or not at all.
        platform::moveNoReplace(temporary, target);
    } catch (...) {
        try {
            platform::removeFile(temporary);
        } catch (...) {
            // The import's own error is the one to report.
        }
        throw;
    }
    return {target, ImportedFile::How::Copied};
}

QString ManagedWorkspace::writeNewFileBlocking(const QString& path, const QByteArray& content) const {
    const QString folderPath = rules().dirname(path);
    const QString name = rules().basename(path);
    QString target = path;
    for (int counter = 2;; ++counter) {
        assertInside(target);
        if (platform::writeNewFile(target, content)) {
            return target;
        }
        target = rules().join(folderPath, candidateName(name, counter));
    }
}

QCoro::Task<ImportedFile> ManagedWorkspace::importFile(QString source, QString category) const {
    auto work = [workspace = *this, source, category] { return workspace.importFileBlocking(source, category); };
    return offThread(std::move(work));
}

void ManagedWorkspace::removeStaleImportsBlocking() const {
    static const QRegularExpression ours(QStringLiteral("^import-(\\d+)(?:-([0-9a-f]+))?\\.tmp$"));
    for (const platform::FolderEntry& entry : platform::listFolder(metadata())) {
        const QRegularExpressionMatch match = ours.match(entry.name);
        if (!match.hasMatch() || entry.type != platform::EntryType::File) {
            continue;
        }
        // Without a process id (an earlier version's name) the copy can't be in progress any more.
        if (match.hasCaptured(2) && platform::processExists(match.captured(1).toLongLong())) {
            continue;
        }
        try {
            platform::removeFile(rules().join(metadata(), entry.name));
        } catch (const FileSystemError&) {
            // Tried again at the next opening.
        }
    }
}

} // namespace quorvia
