/*
 * Gathers the outcome of one import and renders it as a single line of text. `add` sorts each
 * distinct file into the copied or the found group, and `line` joins these with the stored refusal
 * and failure unless `plain` allows the short sentence.
 */
#include "workspace/import_report.h"

#include "errors.h"
#include "platform/platform.h"

namespace quorvia {

void ImportReport::add(const ImportedFile& imported, const QString& folder) {
    // One file named twice (a file dialog does that) is one file of the import.
    if (files_.contains(imported.file)) {
        return;
    }
    files_ << imported.file;
    if (!imported.copied()) {
        found_ << imported.file;
        return;
    }
    const QString name = rules().basename(imported.file);
    // Folders keep the order of their first copy: copies into PDF, MD and PDF again give two
    // entries, PDF with two names and MD with one.
    for (auto& entry : copied_) {
        if (entry.first == folder) {
            entry.second << name;
            return;
        }
    }
    copied_.append({folder, QStringList{name}});
}

bool ImportReport::plain() const {
    // An empty report is plain too, which is why `line` needs `folder` to fall back on.
    return failure_.isEmpty() && found_.isEmpty() && refusal_.isEmpty() && copied_.size() <= 1;
}

QString ImportReport::line(const QString& folder, const std::optional<QString>& allCopied) const {
    if (plain()) {
        return allCopied ? *allCopied
                         : (copied_.isEmpty() ? folder : copied_.constFirst().first)
                + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다.");
    }
    const QString separator = QStringLiteral(", ");
    QStringList parts;
    if (!failure_.isEmpty()) {
        parts << QStringLiteral("가져오기 실패: ") + failure_;
    }
    for (const auto& [where, names] : copied_) {
        parts << where + QStringLiteral(" 안에 가져왔습니다: ") + names.join(separator);
    }
    if (!found_.isEmpty()) {
        parts << QStringLiteral("이미 루트에 있는 파일입니다: ") + found_.join(separator);
    }
    if (!refusal_.isEmpty()) {
        // Nothing taken at all: the refusal is the import's failure.
        parts << (parts.isEmpty() ? QStringLiteral("가져오기 실패: ") + ArgumentError(refusal_).displayForm() : refusal_);
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace quorvia
