#include "platform.h"

#include "errors.h"
#include "platform/process_run.h"

namespace quorvia::platform {

std::optional<QString> environment(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name);
}

QCoro::Task<void> openWithAssociatedProgram(QString path) {
    const QStringList arguments{path};
    ProcessRun opener(openerProgram(), arguments);
    co_await opener.finish();
    if (const std::optional<QString> failure = openerFailure(opener.crashed(), opener.exitCode())) {
        throw FileSystemError(*failure);
    }
}

} // namespace quorvia::platform
