#include "platform.h"

#include "errors.h"
#include "process_wait.h"

#include <QProcess>

namespace quorvia::platform {

std::optional<QString> environment(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name);
}

QCoro::Task<void> openWithAssociatedProgram(QString path) {
    QProcess opener;
    opener.setProgram(openerProgram());
    const QStringList arguments{path};
    opener.setArguments(arguments);
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.start();
    // QCoro's start() can't tell a failed start from a slow one; wait for the state to settle.
    while (opener.state() != QProcess::NotRunning) {
        co_await NextStateChange(opener);
    }
    if (opener.error() == QProcess::FailedToStart) {
        throw FileSystemError(openerProgram() + QStringLiteral("을(를) 시작할 수 없습니다: ") + opener.errorString());
    }
    if (const std::optional<QString> failure = openerFailure(opener.exitStatus() == QProcess::CrashExit, opener.exitCode())) {
        throw FileSystemError(*failure);
    }
}

} // namespace quorvia::platform
