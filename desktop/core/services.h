#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace quorvia {

// Platform services that the application reaches through plug-ins registered at start-up.
// A feature whose plug-in failed to register fails when it is used, with its own message.

class PathProvider {
public:
    virtual ~PathProvider() = default;
    // The user's Documents known folder as the operating system reports it.
    virtual QString documentsKnownFolder() = 0;
};

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Several files; an empty list when the user cancels.
    virtual QCoro::Task<QStringList> pickFiles(QStringList extensions, QString startFolder) = 0;
    // A folder, or nothing when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder) = 0;
};

// Opens a file with its associated program (or shows a folder) and waits for the opener to end.
class ProgramOpener {
public:
    virtual ~ProgramOpener() = default;
    virtual QCoro::Task<void> open(QString path) = 0;
    // Shows the file or folder in its folder (Explorer with it selected); the platform's way
    // unless overridden.
    virtual QCoro::Task<void> showInFolder(QString path);
};

namespace services {

PathProvider& pathProvider();
UrlLauncher& urlLauncher();
FilePicker& filePicker();
// The platform's opener unless another one was set.
ProgramOpener& programOpener();

void setPathProvider(std::shared_ptr<PathProvider> provider);
void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher);
void setFilePicker(std::shared_ptr<FilePicker> picker);
void setProgramOpener(std::shared_ptr<ProgramOpener> opener);

} // namespace services

} // namespace quorvia
