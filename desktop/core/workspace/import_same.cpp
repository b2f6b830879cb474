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

void openForReading(QFile& file) {
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1: %2").arg(file.fileName(), file.errorString()));
    }
}

// Both files read side by side in pieces, never whole.
bool sameBytes(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    openForReading(first);
    openForReading(second);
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

std::optional<QString> ManagedWorkspace::sameFileBlocking(const QString& source, const QString& folder,
                                                          const QString& name) const {
    // Anything but a regular file is left to the copy, which refuses it without blocking on it.
    if (!platform::isFile(source)) {
        return std::nullopt;
    }
    assertInside(folder);
    std::vector<std::pair<int, QString>> candidates;
    for (const platform::FolderEntry& entry : platform::listFolder(folder)) {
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
    const qint64 size = platform::fileStatus(source).size;
    for (const auto& candidate : candidates) {
        const QString path = rules().join(folder, candidate.second);
        try {
            if (platform::fileStatus(path).size == size && sameBytes(source, path)) {
                return path;
            }
        } catch (const FileSystemError&) {
            // A file that can't be read holds no bytes to compare: the import takes a free name.
        }
    }
    return std::nullopt;
}

} // namespace quorvia
