#pragma once

#include "quorvia_app.h"
#include "plugins.h"
#include "services.h"
#include "test_support.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <deque>

namespace quorvia::test {

// A file picker that answers from a script and remembers what it was asked.
class ScriptedPicker : public FilePicker {
public:
    std::deque<QStringList> answers;
    QList<QStringList> askedExtensions;
    QStringList askedFolders;

    QCoro::Task<QStringList> pickFiles(QStringList extensions, QString startFolder) override {
        askedExtensions << extensions;
        askedFolders << startFolder;
        QStringList answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString startFolder) override {
        askedFolders << startFolder;
        std::optional<QString> answer;
        if (!answers.empty() && !answers.front().isEmpty()) {
            answer = answers.front().constFirst();
        }
        if (!answers.empty()) {
            answers.pop_front();
        }
        co_return answer;
    }
};

// A program opener that only remembers what it was asked to open.
class RecordingOpener : public ProgramOpener {
public:
    QStringList opened;
    QCoro::Task<void> open(QString path) override {
        opened << path;
        co_return;
    }
};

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

// A fresh root in a temporary profile, with the file picker scripted.
struct ScreenRoot {
    TemporaryProfile profile;
    ManagedWorkspace ws{await(ManagedWorkspace::create(QStringLiteral("Quorvia")))};
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();

    ScreenRoot() { services::setFilePicker(picker); }
    QString at(const QString& relative) const { return ws.root() + u'/' + relative; }
};

} // namespace quorvia::test
