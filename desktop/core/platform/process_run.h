#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorvia::platform {

class HeldInputs;

// One run of a program: started without a shell, standard input closed, awaited to its end with
// no time limit; exit code and output are read here afterwards. Every child process of the app
// goes through this.
class ProcessRun {
public:
    using Sink = std::function<void(const QByteArray&)>;

    ProcessRun(const QString& program, const QStringList& arguments);
    ~ProcessRun();
    ProcessRun(const ProcessRun&) = delete;
    ProcessRun& operator=(const ProcessRun&) = delete;

    // The child ends when this process ends, however it ends (bindChildToProcess), and before
    // the app's jobs are ended (RunningJobs). Before finish().
    void endWithApp();
    // The child reads `inputs` (HeldInputs::childPath), which must outlive finish(). Before finish().
    void inherit(const HeldInputs& inputs);
    // Each piece of standard output (resp. error) goes to `sink` as it arrives instead of being kept.
    void forwardOutput(Sink sink);
    void forwardErrors(Sink sink);

    // Starts the program and awaits its end. A program that can't be started is a ProcessError
    // "<program>을(를) 시작할 수 없습니다: <reason>".
    QCoro::Task<void> finish();
    // Ends the running program at once (finish() then returns, the run counted as crashed).
    void kill();

    bool crashed() const;
    // The exit code; -1 when the program crashed.
    int exitCode() const;
    // What was not forwarded.
    const QByteArray& output() const { return output_; }
    const QByteArray& errors() const { return errors_; }

private:
    void readOutput();
    void readErrors();

    QProcess process_;
    const HeldInputs* inputs_ = nullptr;
    Sink onOutput_;
    Sink onErrors_;
    QByteArray output_;
    QByteArray errors_;
};

} // namespace quorvia::platform
