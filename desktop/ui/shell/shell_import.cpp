/*
 * Imports files into the current category, whether picked in a dialog or dropped. Both entry
 * points hand their coroutine to reportFailure() with the same message prefix and meet in
 * importInto(), which imports file by file, refreshes and then shows a banner. The category is
 * copied before the first wait, so a switch made meanwhile does not change the destination.
 */
#include "shell/managed_folder_shell.h"

#include "errors.h"
#include "platform/platform.h"
#include "services.h"
#include "widgets/drop_target.h"
#include "widgets/user_action.h"

#include <QPointer>

namespace quorvia {

// Files brought into the category from outside: chosen in the dialog or dropped onto the view.

QCoro::Task<void> ManagedFolderShell::importFiles() {
    return reportFailure(this, QStringLiteral("가져오기 실패: "), importChosenFiles(), banner());
}

QCoro::Task<void> ManagedFolderShell::importChosenFiles() {
    QPointer self(this);
    const QString category = category_;
    const QStringList chosen =
        co_await services::filePicker().pickFiles(categoryExtensions(category), workspace_.folder(category));
    // The widget may be destroyed while the picker is open, so no member is touched before this
    // test.
    if (!self || chosen.isEmpty()) {
        co_return;
    }
    co_await importInto(category, chosen);
}

QCoro::Task<void> ManagedFolderShell::importDropped(QList<QUrl> urls) {
    return reportFailure(this, QStringLiteral("가져오기 실패: "), importFromDrop(std::move(urls)), banner());
}

// What the category takes is imported as if chosen in the dialog; the rest is named afterwards.
QCoro::Task<void> ManagedFolderShell::importFromDrop(QList<QUrl> urls) {
    const QString category = category_;
    const DroppedFiles dropped = sortDropped(urls, categoryExtensions(category));
    if (!dropped.files.isEmpty()) {
        co_await importInto(category, dropped.files);
    }
    // Thrown after the import, so one unsuitable file does not hold back the others: with two
    // accepted and one refused, two are imported first.
    if (!dropped.refusal.isEmpty()) {
        throw ArgumentError(dropped.refusal);
    }
}

// Both parameters are by value: the coroutine still reads them after it has been suspended.
QCoro::Task<void> ManagedFolderShell::importInto(QString category, QStringList files) {
    QPointer self(this);
    for (const QString& file : std::as_const(files)) {
        // Paths that are not files, such as directories, are skipped without an error.
        if (!platform::isFile(file)) {
            continue;
        }
        co_await workspace_.importFile(file, category);
        if (!self) {
            co_return;
        }
    }
    co_await refresh();
    if (self) {
        showBanner(workspace_.folder(category) + QStringLiteral(" 안에 가져왔습니다. 원본은 그대로 유지됩니다."));
    }
}

} // namespace quorvia
