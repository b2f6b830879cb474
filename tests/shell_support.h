#pragma once

#include "quorvia_app.h"
#include "plugins.h"
#include "services.h"
#include "test_support.h"
#include "workspace/workspace.h"
#include "db/database.h"
#include "db/notes_db.h"
#include "shell/managed_folder_shell.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <memory>

namespace quorvia::test {

// The application's own file dialogs, in Korean, as the running application has them.
inline void useRealDialogs() {
    QVERIFY(installToolkitTranslations());
    for (const PluginRegistration& plugin : defaultPlugins()) {
        if (plugin.name == u"file_selector") {
            plugin.registerPlugin();
        }
    }
}

// Answers the open file dialog as a user does: types into its file-name field and presses Return.
// Several files are typed quoted, one after the other, as the dialog takes them.
inline void answerFileDialog(const QStringList& paths) {
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr);
    QTRY_VERIFY(dialog->isVisible());
    // Korean, not the toolkit's English.
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QVERIFY2(!buttons->button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("Cancel")),
             qPrintable(buttons->button(QDialogButtonBox::Cancel)->text()));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(paths.size() == 1 ? paths.constFirst() : u'"' + paths.join(QStringLiteral("\" \"")) + u'"');
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
}

// Closes the open file dialog without a choice.
inline void cancelFileDialog() {
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
}

// Answers the open confirmation by its button; `asked` is part of its question.
inline void answerConfirmation(const QString& asked, const QString& button) {
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr);
    QTRY_VERIFY(dialog->isVisible());
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) { return label->text().contains(asked); }));
    for (QPushButton* choice : dialog->findChildren<QPushButton*>()) {
        if (choice->text() == button) {
            QTest::mouseClick(choice, Qt::LeftButton);
            QTRY_VERIFY(!dialog->isVisible());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + button));
}

// A fresh root in a temporary profile, with the file picker scripted.
struct ScreenRoot {
    TemporaryProfile profile;
    ManagedWorkspace ws{await(ManagedWorkspace::create(QStringLiteral("Quorvia")))};
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();

    ScreenRoot() { services::setFilePicker(picker); }
    QString at(const QString& relative) const { return ws.root() + u'/' + relative; }
};

// The main screen on a fresh root, shown, with the program opener recorded.
struct ShellScreen : ScreenRoot {
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::unique_ptr<ManagedFolderShell> shell;

    explicit ShellScreen(const QString& notice = QString()) {
        setDb(AppDatabase::atPath(ws.notesDatabase()));
        services::setProgramOpener(opener);
        shell = std::make_unique<ManagedFolderShell>(ws, notice);
        shell->resize(1280, 800);
        shell->show();
        // Activation runs a refresh of its own; let it happen before anything is counted.
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        settle();
    }
    ~ShellScreen() { shell.reset(); }

    void file(const QString& relative, const QByteArray& content = "x") const { writeFile(at(relative), content); }
    // Waits until no refresh pass is running or pending.
    void settle() const { QTRY_VERIFY_WITH_TIMEOUT(shell->idle(), 20000); }
    void refreshNow() const {
        await(shell->refresh());
        settle();
    }
    QStringList listed() const {
        QStringList relative;
        for (const QString& path : shell->listedFiles()) {
            relative << path.mid(ws.root().size() + 1);
        }
        return relative;
    }
};

} // namespace quorvia::test
