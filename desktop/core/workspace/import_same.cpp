#include "workspace.h"

#include "errors.h"
#include "platform/platform.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace quorvia {

namespace {

// The counter of `entry` as a candidate name of `name` ("name (3).ext" → 3), 1 for the name
// itself, 0 for any other name.
int candidateCounter(const QString& entry, const QString& name) {
    if (entry == name) {
        return 1;
    }
    // Split as candidateName splits: the counter stands between "stem (" and ")extension".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString before = (dot > 0 ? name.left(dot) : name) + QStringLiteral(" (");
    const QString after = QStringLiteral(")") + (dot > 0 ? name.mid(dot) : QString());
    if (entry.size() <= before.size() + after.size() || !entry.startsWith(before) || !entry.endsWith(after)) {
        return 0;
    }
    const QString digits = entry.mid(before.size(), entry.size() - before.size() - after.size());
    if (digits.startsWith(u'0') || digits.size() > 9
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return 0;
    }
    const int counter = digits.toInt();
    return counter >= 2 && ManagedWorkspace::candidateName(name, counter) == entry ? counter : 0;
}

// Both files read side by side in pieces, never whole.
bool sameBytes(QFile& first, QFile& second) {
    constexpr qint64 piece = 256 * 1024;
    while (true) {
        const QByteArray x = first.read(piece);
        const QByteArray y = second.read(piece);
        if (x != y) {
            return false;
        }
        if (x.isEmpty()) {
            return !first.error() && !second.error() && first.atEnd() && second.atEnd();
        }
    }
}

} // namespace

std::optional<QString> ManagedWorkspace::sameFileBlocking(const QString& source, const platform::Folder& folder,
                                                          const QString& name) {
    // Anything but a regular file is left to the copy, which refuses it without blocking on it.
    if (!platform::isFile(source)) {
        return std::nullopt;
    }
    std::vector<std::pair<int, QString>> candidates;
    for (const platform::FolderEntry& entry : folder.list()) {
        if (entry.type != platform::EntryType::File) {
            continue;
        }
        if (const int counter = candidateCounter(entry.name, name)) {
            candidates.emplace_back(counter, entry.name);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    std::sort(candidates.begin(), candidates.end());
    QFile original(source); // outside the root: the user's file being brought in
    if (!original.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1: %2").arg(source, original.errorString()));
    }
    for (const auto& candidate : candidates) {
        try {
            const std::unique_ptr<QFile> held = folder.openFile(candidate.second);
            if (held->size() == original.size() && original.seek(0) && sameBytes(original, *held)) {
                return candidate.second;
            }
        } catch (const std::exception&) {
            // A file that can't be read holds no bytes to compare: the import takes a free name.
        }
    }
    return std::nullopt;
}

} // namespace quorvia
