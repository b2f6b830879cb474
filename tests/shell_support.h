#pragma once

#include "services.h"
#include "test_support.h"
#include "workspace/workspace.h"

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

// A fresh root in a temporary profile, with the file picker scripted.
struct ScreenRoot {
    TemporaryProfile profile;
    ManagedWorkspace ws{await(ManagedWorkspace::create(QStringLiteral("Quorvia")))};
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();

    ScreenRoot() { services::setFilePicker(picker); }
    QString at(const QString& relative) const { return ws.root() + u'/' + relative; }
};

} // namespace quorvia::test
