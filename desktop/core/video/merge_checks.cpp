#include "video/merge_checks.h"

#include "errors.h"
#include "platform/platform.h"
#include "text.h"

namespace quorvia::merge_checks {

QString outputPath(const QString& folder, const QString& name) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    bool usable = !folder.isEmpty() && !trimmed(name).isEmpty() && rules().basename(name) == name;
    for (const QChar ch : name) {
        usable = usable && !forbidden.contains(ch);
    }
    if (!usable) {
        return QString();
    }
    return rules().join(folder, name.toLower().endsWith(QStringLiteral(".mp4")) ? name : name + QStringLiteral(".mp4"));
}

void checkOutputFolder(const std::optional<ManagedWorkspace>& workspace, const QString& folder) {
    if (workspace) {
        workspace->assertInside(folder);
    }
}

QString checkMerge(const std::optional<ManagedWorkspace>& workspace, const QStringList& inputs, const QString& folder,
                   const QString& name) {
    const QString output = outputPath(folder, name);
    if (workspace) {
        workspace->assertInside(output);
        for (const QString& file : inputs) {
            if (!workspace->containsFile(file)) {
                throw StateError(QStringLiteral("루트 안에 있는 영상만 처리할 수 있습니다."));
            }
        }
    }
    return output;
}

} // namespace quorvia::merge_checks
