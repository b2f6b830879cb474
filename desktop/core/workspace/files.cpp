#include "workspace.h"

#include "async.h"
#include "diagnostics.h"
#include "errors.h"
#include "platform/platform.h"
#include "steps.h"


#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace quorvia {

namespace {

// The files that a walk keeps, those whose name is wanted (all when nothing is asked, each
// then looked at for its size and time of change), and what it could not look into.
struct FileCollector {
    const std::function<bool(const QString&)>* wanted = nullptr;
    ScannedFiles::Builder files;
    QList<Unread> unread;
    QStringList folders;

    bool wants(const QString& name) const { return !wanted || (*wanted)(name); }
};

// Depth first below `folder` (its number in the files' folders `id`): dot-named entries and links
// are left out, a folder is reported before its contents. Every folder is opened from the one
// above it and never through a link, so a folder swapped for a link after its listing is passed
// over, never followed: whatever the walk lists lies inside the root. A sub-folder or a file that
// can't be looked at is recorded as unread and the walk goes on; only `folder` itself failing to
// list fails the walk.
void walk(const platform::Folder& folder, quint32 id, FileCollector& found) {
    const bool status = !found.wanted;
    bool searchable = false; // a file of this folder could be looked at
    for (const platform::FolderEntry& entry : status ? folder.listWithStatus() : folder.list()) {
        if (entry.name.startsWith(u'.') || entry.type == platform::EntryType::Link) {
            continue;
        }
        if (entry.type == platform::EntryType::File) {
            if (!found.wants(entry.name)) {
                continue;
            }
            if (status) {
                // Each file was looked at with the listing (its stamp). A name that is gone stays,
                // so that its reader reports it.
                if (!entry.failure.isEmpty()) {
                    found.unread.append({rules().join(folder.path(), entry.name), false, entry.failure});
                } else {
                    found.files.add(id, entry.name, entry.size, entry.modifiedMicros);
                }
                continue;
            }
            if (searchable) {
                // The listing's type serves: the folder lets its files be looked at (a look per
                // file would cost the walk as much as the listing).
                found.files.add(id, entry.name, -1, 0);
                continue;
            }
            try {
                // One look: a folder that can be listed but not searched hides its files. A name
                // that is gone (or can't be encoded back) stays, so that its reader reports it.
                const platform::EntryType type = folder.entryType(entry.name);
                searchable = true;
                if (type == platform::EntryType::File || type == platform::EntryType::None) {
                    found.files.add(id, entry.name, -1, 0);
                }
            } catch (const std::exception& error) {
                found.unread.append({rules().join(folder.path(), entry.name), false, displayForm(error)});
            }
            continue;
        }
        if (entry.type != platform::EntryType::Folder) {
            continue;
        }
        const QString path = rules().join(folder.path(), entry.name);
        std::optional<platform::Folder> sub;
        QString failure;
        try {
            sub = folder.subFolder(entry.name);
            if (!sub) {
                continue; // gone, or no folder any more
            }
        } catch (const FileSystemError& error) {
            failure = displayForm(error);
        }
        found.folders.append(path);
        if (sub) {
            try {
                walk(*sub, found.files.addFolder(path), found);
            } catch (const FileSystemError& error) {
                failure = displayForm(error);
            }
        }
        if (!failure.isEmpty()) {
            found.unread.append({path, true, failure});
        }
    }
}

} // namespace

QStringList ManagedWorkspace::scanBlocking() const { return scanBlocking({}); }

QStringList ManagedWorkspace::scanBlocking(const std::function<bool(const QString& name)>& wanted) const {
    return scanRootBlocking(wanted).files.paths();
}

RootScan ManagedWorkspace::scanRootBlocking(const std::function<bool(const QString& name)>& wanted) const {
    assertInside(root_);
    FileCollector collector{wanted ? &wanted : nullptr, ScannedFiles::Builder(root_), {}, {}};
    walk(platform::Folder::open(root_), 0, collector);
    RootScan scan;
    scan.files = collector.files.finish();
    scan.unread = std::move(collector.unread);
    scan.folders = std::move(collector.folders);
    return scan;
}

std::unique_ptr<QFile> ManagedWorkspace::openFileBlocking(const QString& path) const {
    const QString current = platform::currentFolder();
    if (!rules().isWithin(root_, path, current)) {
        throw StateError(QStringLiteral("루트 폴더 밖에는 접근할 수 없습니다: ") + path);
    }
    return platform::Folder::open(root_).openFile(rules().relative(root_, rules().absolute(path, current)));
}

QCoro::Task<RootScan> ManagedWorkspace::walkRoot() const {
    return offThread([workspace = *this] { return workspace.scanRootBlocking({}); });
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
    // Both folders are held open from here on, reached from the root without following a link:
    // a folder swapped for a link meanwhile is neither read nor written through.
    const platform::Folder root = platform::Folder::open(root_);
    const platform::Folder targetFolder = root.folder(category);
    const platform::Folder metadataFolder = root.folder(metadataName());
    if (std::optional<QString> same = sameFileBlocking(source, targetFolder, name)) {
        return {rules().join(folder(category), *same), ImportedFile::How::SameBytes};
    }
    QString targetName = name;
    for (int counter = 2; targetFolder.entryType(targetName) != platform::EntryType::None; ++counter) {
        targetName = candidateName(name, counter);
    }
    // Unique and created exclusively; its name lets a later run tell debris from work in progress.
    const QString temporary = platform::temporaryName(QStringLiteral("import"));
    const QString target = rules().join(folder(category), targetName);
    try {
        // A failure names the file the user will look for, not our temporary.
        metadataFolder.copyToNewFile(source, temporary, target);
        // The copy is complete and on disk before it takes the target's name, and the rename
        // refuses a name taken meanwhile: the target appears whole or not at all.
        metadataFolder.moveNoReplace(temporary, targetFolder, targetName);
    } catch (...) {
        try {
            metadataFolder.removeFile(temporary);
        } catch (...) {
            // The import's own error is the one to report.
        }
        throw;
    }
    return {target, ImportedFile::How::Copied};
}

QString ManagedWorkspace::writeNewFileBlocking(const QString& path, const QByteArray& content) const {
    assertInside(path);
    steps::reached("workspace.newFile");
    const QString folderPath = rules().dirname(path);
    const QString name = rules().basename(path);
    // Written in its folder held open, reached from the root without following a link: a folder
    // swapped for a link since the look above is refused.
    const platform::Folder root = platform::Folder::open(root_);
    const QString relative = rules().relative(root_, rules().absolute(folderPath, platform::currentFolder()));
    const platform::Folder folder = relative.isEmpty() ? root : root.folder(relative);
    QString targetName = name;
    for (int counter = 2; !folder.writeNewFile(targetName, content); ++counter) {
        targetName = candidateName(name, counter);
    }
    return rules().join(folderPath, targetName);
}

QCoro::Task<ImportedFile> ManagedWorkspace::importFile(QString source, QString category) const {
    auto work = [workspace = *this, source, category] { return workspace.importFileBlocking(source, category); };
    return offThread(std::move(work));
}

void ManagedWorkspace::removeEndedTemporariesBlocking() const {
    platform::removeEndedTemporaries(metadata());
    // Names of earlier versions: imports without a process id or a dot, and files replaced
    // under a random suffix. Each was made by a process that has ended since.
    static const QRegularExpression earlier(
        QStringLiteral("^(?:import-(\\d+)(?:-[0-9a-f]+)?\\.tmp|\\.(?:index\\.json|legacy-imported\\.json)\\.[A-Za-z0-9]{6})$"));
    std::optional<platform::Folder> held;
    std::vector<platform::FolderEntry> entries;
    try {
        held = platform::Folder::open(root_).folder(metadataName());
        entries = held->list();
    } catch (const std::exception& error) {
        qCWarning(log::files) << "metadata folder not listed:" << displayForm(error);
        return; // tried again at the next opening
    }
    for (const platform::FolderEntry& entry : entries) {
        const QRegularExpressionMatch match = earlier.match(entry.name);
        if (!match.hasMatch() || entry.type != platform::EntryType::File) {
            continue;
        }
        if (match.hasCaptured(1) && !platform::temporaryOwnerEnded(*held, entry.name, match.captured(1).toLongLong())) {
            continue;
        }
        try {
            held->removeFile(entry.name);
        } catch (const FileSystemError& error) {
            // Tried again at the next opening.
            qCWarning(log::files) << "temporary not removed:" << displayForm(error);
        }
    }
}

} // namespace quorvia
