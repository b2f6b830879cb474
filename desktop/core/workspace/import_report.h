#pragma once

#include "workspace/workspace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace quorvia {

// The one line that tells what an import did: where the copies went, which files were in the
// root already, what was refused and why, and the failure that stopped it.
class ImportReport {
public:
    void add(const ImportedFile& imported, const QString& folder);
    // Why some of the offered files were not taken (a drop's refusal).
    void refuse(const QString& reasons) { refusal_ = reasons; }
    // The display form of the error that stopped the import.
    void fail(const QString& error) { failure_ = error; }

    // The files in the root that the import copied or found, in order.
    const QStringList& files() const { return files_; }
    bool failed() const { return !failure_.isEmpty(); }
    // Every file was copied into one folder, and nothing else happened.
    bool plain() const;

    // When every file was copied into one folder and nothing else happened, `allCopied`, or
    // without it the sentence that names that folder (`folder`, the import's own, when nothing
    // was offered); else the failure first, then each side of the import.
    QString line(const QString& folder, const std::optional<QString>& allCopied = std::nullopt) const;

private:
    QStringList files_;
    QList<std::pair<QString, QStringList>> copied_; // folder → names, in order
    QStringList found_;
    QString refusal_;
    QString failure_;
};

} // namespace quorvia
