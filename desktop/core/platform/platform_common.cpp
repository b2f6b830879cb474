#include "platform.h"

#include "errors.h"
#include "platform/process_run.h"
#include "steps.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace quorvia::platform {

std::optional<QString> environment(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name);
}

QString temporaryName(const QString& base) {
    return QStringLiteral(".%1-%2-%3.tmp")
        .arg(base)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

std::optional<qint64> temporaryOwner(const QString& name) {
    static const QRegularExpression ours(QStringLiteral("^\\..+-(\\d+)-[0-9a-f]{16}\\.tmp$"));
    const QRegularExpressionMatch match = ours.match(name);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toLongLong();
}

void removeEndedTemporaries(const QString& path) {
    // Listed and removed in the folder held open: one swapped for a link meanwhile is left alone.
    std::optional<Folder> folder;
    std::vector<FolderEntry> entries;
    try {
        folder = Folder::open(path);
        entries = folder->list();
    } catch (const std::exception&) {
        return;
    }
    for (const FolderEntry& entry : entries) {
        const std::optional<qint64> owner = temporaryOwner(entry.name);
        if (!owner || entry.type != EntryType::File || processExists(*owner)) {
            continue;
        }
        try {
            steps::reached("temporaries.remove");
            folder->removeFile(entry.name);
        } catch (const std::exception&) {
            // Another run may be removing it too.
        }
    }
}

namespace {

QCoro::Task<void> runOpener(QStringList arguments) {
    ProcessRun opener(openerProgram(), arguments);
    co_await opener.finish();
    if (const std::optional<QString> failure = openerFailure(opener.crashed(), opener.exitCode())) {
        throw FileSystemError(*failure);
    }
}

} // namespace

QCoro::Task<void> openWithAssociatedProgram(QString path) {
    QStringList arguments{path};
    return runOpener(std::move(arguments));
}

QCoro::Task<void> showInFolder(QString path) { return runOpener(showInFolderArguments(path)); }

} // namespace quorvia::platform
