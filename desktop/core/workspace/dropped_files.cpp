#include "workspace/dropped_files.h"

#include "errors.h"
#include "platform/platform.h"

namespace quorvia {

DroppedFiles sortDropped(const QList<QUrl>& urls, const QStringList& extensions, bool othersApart) {
    DroppedFiles sorted;
    QStringList folders;
    QStringList unsupported;
    QStringList remote;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            remote << url.toDisplayString();
            continue;
        }
        const QString path = rules().native(url.toLocalFile());
        const QString name = rules().basename(path);
        const qsizetype dot = name.lastIndexOf(u'.');
        if (platform::isFolder(path)) {
            folders << name;
        } else if (!platform::isFile(path)) {
            unsupported << name;
        } else if (dot <= 0 || !extensions.contains(name.mid(dot + 1).toLower())) {
            if (othersApart) {
                sorted.others << path;
            } else {
                unsupported << name;
            }
        } else {
            sorted.files << path;
        }
    }
    QStringList reasons;
    if (!unsupported.isEmpty()) {
        reasons << QStringLiteral("지원하지 않는 형식: ") + unsupported.join(QStringLiteral(", "));
    }
    if (!folders.isEmpty()) {
        reasons << QStringLiteral("폴더는 가져올 수 없습니다: ") + folders.join(QStringLiteral(", "));
    }
    if (!remote.isEmpty()) {
        reasons << QStringLiteral("이 컴퓨터의 파일만 가져올 수 있습니다: ") + remote.join(QStringLiteral(", "));
    }
    sorted.refusal = reasons.join(QStringLiteral(" · "));
    return sorted;
}

bool DroppedFiles::anyTaken() const {
    if (files.isEmpty() && !refusal.isEmpty()) {
        throw ArgumentError(refusal);
    }
    return !files.isEmpty();
}

} // namespace quorvia
