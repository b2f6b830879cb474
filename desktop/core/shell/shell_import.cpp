#include "shell/shell_controller.h"

#include "errors.h"
#include "platform/platform.h"
#include "services.h"
#include "shell/file_rows.h"
#include "workspace/dropped_files.h"
#include "user_action.h"
#include "workspace/import_flow.h"
#include "workspace/import_report.h"

namespace quorvia {

// Files brought into the category from outside: chosen in the dialog or dropped onto the view.

namespace {

// The deepest folder that holds all of `files`.
QString commonFolder(const QStringList& files) {
    QString folder = rules().dirname(files.constFirst());
    for (const QString& file : files) {
        while (!liesBeneath(file, folder) && rules().dirname(folder) != folder) {
            folder = rules().dirname(folder);
        }
    }
    return folder;
}

} // namespace

QCoro::Task<void> ShellController::importFiles() {
    return reportFailure(this, QStringLiteral("가져오기 실패: "), importChosenFiles(work_.token()), banner());
}

QCoro::Task<void> ShellController::importChosenFiles(WorkScope::Token token) {
    const QString category = category_;
    const QStringList chosen =
        co_await services::filePicker().pickFiles(categoryExtensions(category), workspace_.folder(category));
    if (token.ended() || chosen.isEmpty()) {
        co_return;
    }
    co_await importInto(category, chosen, QString(), false, token);
}

QCoro::Task<void> ShellController::importDropped(QList<QUrl> urls) {
    return reportFailure(this, QStringLiteral("가져오기 실패: "), importFromDrop(std::move(urls), work_.token()), banner());
}

// What the category takes is imported as if chosen in the dialog, a file of another kind into its
// own category; the refused ones are named in the same line.
// Files of no category's kind go into the shown category's folder only when the user says so.
QCoro::Task<void> ShellController::importFromDrop(QList<QUrl> urls, WorkScope::Token token) {
    const QString category = category_;
    DroppedFiles dropped = sortDropped(urls, importableExtensions(category), true);
    if (!dropped.others.isEmpty()) {
        QStringList names;
        for (const QString& file : std::as_const(dropped.others)) {
            names << rules().basename(file);
        }
        const bool take = confirmOthers_ && co_await confirmOthers_(workspace_.folder(category), names);
        if (token.ended()) {
            co_return;
        }
        if (take) {
            dropped.files += dropped.others;
        } else if (dropped.files.isEmpty() && dropped.refusal.isEmpty()) {
            co_return; // nothing else came: the user's answer is the whole outcome
        }
    }
    co_await importInto(category, dropped.files, dropped.refusal, true, token);
}

QCoro::Task<void> ShellController::importInto(QString category, QStringList files, QString refusal, bool byKind,
                                              WorkScope::Token token) {
    ImportReport report;
    report.refuse(refusal);
    files.removeDuplicates(); // the file dialog may name a typed file twice
    // Locals, not temporaries of the co_await (g++ 12 destroys those twice).
    const std::function<QString(const QString&)> targetOf = [category, byKind](const QString& file) {
        const QString extension = fileExtension(file);
        return !byKind || categoryExtensions(category).contains(extension) ? category
                                                                           : categoryOfExtension(extension).value_or(category);
    };
    const std::function<void(const ImportedFile&, const QString&)> brought = [&report, this](const ImportedFile& imported,
                                                                                             const QString& target) {
        report.add(imported, workspace_.folder(target));
    };
    try {
        co_await importEach(workspace_, files, targetOf, token, brought);
    } catch (const std::exception& error) {
        report.fail(displayForm(error));
    }
    if (token.ended()) {
        co_return;
    }
    if (report.failed()) {
        // Files copied before stay; the change notification brings them in.
        showBanner(report.line(workspace_.folder(category)));
        co_return;
    }
    if (!report.files().isEmpty()) {
        try {
            // A pass that sees the copies, so that the view can show them.
            co_await refreshAfterChange();
        } catch (const ReportedError&) {
            // The pass's failure is in the banner until the import's line replaces it.
        }
        if (token.ended()) {
            co_return;
        }
        showBrought(report.files(), category, byKind);
    }
    showBanner(report.line(workspace_.folder(category)));
}

// The view turns to the folder that holds the files an import brought, with them highlighted:
// those of the import's category, or (for a drop that brought none) those of the first file's kind.
void ShellController::showBrought(const QStringList& files, const QString& category, bool byKind) {
    if (category_ != category) {
        return; // the user has moved on to another category meanwhile
    }
    const FileView all{workspace_.root(), category, QString(), workspace_.folder(category)};
    QString shown = category;
    QStringList brought = all.visibleFiles(workspace_, files, false);
    if (brought.isEmpty() && byKind) {
        const std::optional<QString> kind = categoryOfExtension(fileExtension(files.constFirst()));
        if (!kind || *kind == u"ENEX" || *kind == u"MP4") {
            return; // their pages show them in their own way
        }
        shown = *kind;
        brought = FileView{workspace_.root(), shown, QString()}.visibleFiles(workspace_, files, false);
    }
    if (brought.isEmpty()) {
        return;
    }
    if (shown != category_) {
        selectCategory(shown);
    }
    const QString folder = commonFolder(brought);
    const QString categoryFolder = workspace_.folder(shown);
    if (folder == categoryFolder || liesBeneath(folder, categoryFolder)) {
        folderByCategory_.insert(shown, folder);
    } else {
        folderByCategory_.remove(shown);
    }
    // A search that would hide them gives way.
    if (FileView{folder, shown, query_, workspace_.folder(shown)}.visibleFiles(workspace_, brought, false).size() < brought.size()) {
        query_.clear();
    }
    brought_ = brought;
    scrollToBrought_ = true;
    update();
}

} // namespace quorvia
