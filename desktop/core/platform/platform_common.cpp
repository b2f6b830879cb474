/*
 * Shared platform code in two groups: cleaning up temporaries that ended runs left behind, and
 * handing paths to the system's opener. A temporary's name carries the id of the process that made
 * it, so a later run can read the id back and remove the file once that process can't be its
 * writer. When this is uncertain, the file stays.
 */
#include "platform.h"

#include "diagnostics.h"
#include "errors.h"
#include "platform/process_run.h"
#include "steps.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace quorvia::platform {

// A variable set to nothing gives an empty string, not nullopt; localAppData relies on the
// difference for XDG_DATA_HOME.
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
    // Must match what temporaryName builds. The hex part holds no hyphen, so a base with hyphens
    // is harmless: ".a-7-4120-" plus 16 hex digits and ".tmp" gives 4120, not 7.
    static const QRegularExpression ours(QStringLiteral("^\\..+-(\\d+)-[0-9a-f]{16}\\.tmp$"));
    const QRegularExpressionMatch match = ours.match(name);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toLongLong();
}

bool processMayHaveWritten(qint64 pid, qint64 writtenMicros) {
    if (!processExists(pid)) {
        return false;
    }
    // A start time not known can't tell a later process from the writer.
    const std::optional<qint64> started = processStartedMicros(pid);
    constexpr qint64 clockStep = 1'000'000; // the boot time is known to the second
    // Process ids are reused. For a file written at 50 s, a process started at 60 s is a later one
    // (60 > 51), while one started at 50.8 s may be the writer.
    return !started || *started <= writtenMicros + clockStep;
}

bool temporaryOwnerEnded(const Folder& folder, const QString& name, qint64 owner) {
    if (!processExists(owner)) {
        return true;
    }
    try {
        return !processMayHaveWritten(owner, fileStatus(*folder.openFile(name)).modifiedMicros);
    } catch (const std::exception& error) {
        qCWarning(log::files) << "temporary not looked at:" << displayForm(error);
        return false; // gone meanwhile, or can't be looked at now
    }
}

void removeEndedTemporaries(const QString& path) {
    // Listed and removed in the folder held open: one swapped for a link meanwhile is left alone.
    std::optional<Folder> folder;
    std::vector<FolderEntry> entries;
    try {
        folder = Folder::open(path);
        entries = folder->list();
    } catch (const std::exception& error) {
        qCWarning(log::files) << "temporaries not listed:" << displayForm(error);
        return;
    }
    for (const FolderEntry& entry : entries) {
        const std::optional<qint64> owner = temporaryOwner(entry.name);
        // The owner is tested first because the last check dereferences it.
        if (!owner || entry.type != EntryType::File || !temporaryOwnerEnded(*folder, entry.name, *owner)) {
            continue;
        }
        try {
            steps::reached("temporaries.remove");
            folder->removeFile(entry.name);
        } catch (const std::exception& error) {
            // Another run may be removing it too.
            qCWarning(log::files) << "temporary not removed:" << displayForm(error);
        }
    }
}

namespace {

// Taken by value: the coroutine's frame keeps the list alive while it is suspended.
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
