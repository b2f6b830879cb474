#pragma once

#include "json_file.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace quorvia {

namespace platform {
class HeldInputs;
class ProcessRun;
} // namespace platform

// Stops a merge (or any work of VideoTools) from outside, on the UI thread: the programs it runs
// are ended at once and the work fails with "병합을 취소했습니다." before it writes anything.
class MergeStop {
public:
    void stop();
    bool stopped() const { return stopped_; }
    // Raises the cancellation's error once stopped.
    void check() const;
    // A program that stop() ends while it runs (several run at once while inputs are probed).
    void watch(platform::ProcessRun* run) { running_.insert(run); }
    void unwatch(platform::ProcessRun* run) { running_.erase(run); }

private:
    bool stopped_ = false;
    std::set<platform::ProcessRun*> running_;
};

// Finds and runs FFmpeg and ffprobe, and merges MP4 files with them. Holds nothing but what
// stops it; callers make one for each check or merge.
class VideoTools {
public:
    using Progress = std::function<void(double fraction, const QString& label)>;

    // The folder that holds the programs, or empty to start them by bare name.
    QString bin();
    // The path or name to start for "ffmpeg" or "ffprobe".
    QString exe(const QString& name);
    // Runs a program to its end without a shell; standard output on exit code 0, else an error
    // carrying standard error. A program given `inputs` reads them by their childPath.
    QCoro::Task<QString> run(QString name, QStringList arguments, const platform::HeldInputs* inputs = nullptr);
    // ffprobe's JSON description of a media file.
    QCoro::Task<Json> probe(QString path, const platform::HeldInputs* inputs = nullptr);
    static const Json& streams(const Json& probe);
    // One frame of a video at `seconds`, upright, `height` pixels high, as PNG bytes.
    QCoro::Task<QByteArray> frame(QString path, double seconds, int height, const platform::HeldInputs* inputs = nullptr);
    // The H.264 encoder to use: the first of the graphics cards' encoders (NVENC, Quick Sync, AMF)
    // that FFmpeg lists and that encodes a test frame, else "libx264".
    QCoro::Task<QString> check();
    // The encoders check() tries before libx264, in order.
    static const QStringList& graphicsEncoders();
    // Every program started from now on is ended by `stop`, and fails once it is stopped.
    void setStop(std::shared_ptr<MergeStop> stop) { stop_ = std::move(stop); }

    // Joins the inputs, in order, into a new MP4 file; never overwrites, never changes an input.
    // With a root, every input and the output's folder are reached from it without a link.
    // Each input becomes a chapter named after its file. `stop` ends it early, writing nothing.
    QCoro::Task<void> merge(QStringList inputs, QString output, Progress onProgress,
                            std::optional<QString> root = std::nullopt, std::shared_ptr<MergeStop> stop = nullptr);
    // Twenty stream parameters per stream, as compact JSON; equal texts mean alike files.
    static QString signature(const Json& probe);
    // Where encode() writes: a new file, FFmpeg refusing any that exists (-n), or a file created
    // and held for it (HeldInputs::createIn), which it fills (-y).
    enum class Output { New, Held };
    // Runs ffmpeg with progress reporting; fails with "FFmpeg (code): " and its error text.
    QCoro::Task<void> encode(QStringList arguments, std::function<void(double)> onFraction, double expected,
                             const platform::HeldInputs* inputs = nullptr, Output output = Output::New);

    // The decimal text of a duration: the shortest digits that read back as the same number,
    // a whole number keeping ".0".
    static QString durationText(double seconds);

private:
    std::shared_ptr<MergeStop> stop_;
};

} // namespace quorvia
