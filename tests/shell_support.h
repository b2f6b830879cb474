#pragma once

#include "services.h"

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

} // namespace quorvia::test
