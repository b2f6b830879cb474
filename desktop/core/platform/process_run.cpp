#include "platform/process_run.h"

#include "errors.h"
#include "platform/held_inputs.h"
#include "platform/platform.h"
#include "running_jobs.h"
#include "signal_wait.h"

namespace quorvia::platform {

ProcessRun::ProcessRun(const QString& program, const QStringList& arguments) {
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setStandardInputFile(QProcess::nullDevice());
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { readErrors(); });
}

ProcessRun::~ProcessRun() { RunningJobs::instance().removeChild(&process_); }

void ProcessRun::endWithApp() {
    bindChildToProcess(process_);
    RunningJobs::instance().addChild(&process_);
}

void ProcessRun::inherit(const HeldInputs& inputs) { inputs_ = &inputs; }

void ProcessRun::forwardOutput(Sink sink) { onOutput_ = std::move(sink); }

void ProcessRun::forwardErrors(Sink sink) { onErrors_ = std::move(sink); }

QCoro::Task<void> ProcessRun::finish() {
    if (inputs_) {
        // Last, so that it joins whatever modifier endWithApp() set.
        inputs_->passTo(process_);
    }
    process_.start();
    // QCoro's start() can't tell a failed start from a slow one; wait for the state to settle.
    while (process_.state() != QProcess::NotRunning) {
        const std::optional<QProcess::ProcessState> changed =
            co_await SignalOrGone<QProcess::ProcessState>(&process_, &QProcess::stateChanged);
        if (!changed) {
            // The process went with this run's owner: nothing of it is left to read.
            throw StateError(QStringLiteral("프로그램이 끝나기 전에 작업이 닫혔습니다."));
        }
    }
    if (process_.error() == QProcess::FailedToStart) {
        throw ProcessError(QStringLiteral("%1을(를) 시작할 수 없습니다: %2").arg(process_.program(), process_.errorString()));
    }
    readOutput();
    readErrors();
}

void ProcessRun::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
    }
}

bool ProcessRun::crashed() const { return process_.exitStatus() == QProcess::CrashExit; }

int ProcessRun::exitCode() const { return crashed() ? -1 : process_.exitCode(); }

void ProcessRun::readOutput() {
    const QByteArray piece = process_.readAllStandardOutput();
    if (onOutput_) {
        onOutput_(piece);
    } else {
        output_ += piece;
    }
}

void ProcessRun::readErrors() {
    const QByteArray piece = process_.readAllStandardError();
    if (onErrors_) {
        onErrors_(piece);
    } else {
        errors_ += piece;
    }
}

} // namespace quorvia::platform
