#include "video/video_tools.h"

#include "errors.h"
#include "platform/platform.h"
#include "platform/process_run.h"
#include "video/ffmpeg_output.h"
#include "video/media_probe.h"
#include "video/merge_job.h"

#include <QDirIterator>
#include <QFileInfo>

#include <charconv>
#include <mutex>
#include <optional>

namespace quorvia {

namespace {

std::mutex binMutex;
std::optional<QString> binCache;

// Ends what a stop would end while it is watched.
class Watched {
public:
    Watched(MergeStop* stop, platform::ProcessRun& run) : stop_(stop), run_(&run) {
        if (stop_) {
            stop_->check();
            stop_->watch(run_);
        }
    }
    ~Watched() {
        if (stop_) {
            stop_->unwatch(run_);
        }
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    void checkAfter() const {
        if (stop_) {
            stop_->check();
        }
    }

private:
    MergeStop* stop_;
    platform::ProcessRun* run_;
};

// One run of an FFmpeg tool to its end: its output, or its error text as the failure (also when
// `needOutput` and it wrote nothing).
QCoro::Task<QByteArray> runTool(QString program, QStringList arguments, const platform::HeldInputs* inputs,
                                MergeStop* stop, bool needOutput) {
    platform::ProcessRun process(program, arguments);
    // An FFmpeg left behind by a dead app would go on writing into our working folder.
    process.endWithApp();
    if (inputs) {
        process.inherit(*inputs);
    }
    const Watched watched(stop, process);
    co_await process.finish();
    watched.checkAfter();
    if (process.exitCode() != 0 || (needOutput && process.output().isEmpty())) {
        throw StateError(QString::fromUtf8(process.errors()));
    }
    co_return process.output();
}

} // namespace

void MergeStop::stop() {
    stopped_ = true;
    for (platform::ProcessRun* run : running_) {
        run->kill();
    }
}

void MergeStop::check() const {
    if (stopped_) {
        throw StateError(QStringLiteral("병합을 취소했습니다."));
    }
}

QString VideoTools::bin() {
    if (auto folder = platform::environment("QUORVIA_FFMPEG")) {
        return *folder;
    }
    {
        std::lock_guard lock(binMutex);
        if (binCache) {
            return *binCache;
        }
    }
    const QString local = platform::environment("LOCALAPPDATA").value_or(QString());
    const QString suffix = platform::executableSuffix();
    QString found;
    const QString preset = local + QStringLiteral("/Quorvia/ffmpeg-7.1.1/ffmpeg-7.1.1-essentials_build/bin");
    const QString packages = local + QStringLiteral("/Microsoft/WinGet/Packages");
    if (platform::isFile(preset + QStringLiteral("/ffmpeg") + suffix)
        && platform::isFile(preset + QStringLiteral("/ffprobe") + suffix)) {
        found = preset;
    } else if (platform::isFolder(packages)) {
        for (const platform::FolderEntry& entry : platform::listFolder(packages)) {
            const QString directory = packages + u'/' + entry.name;
            if (!platform::isFolder(directory) || !directory.contains(QStringLiteral("Pakket.FFmpeg"))) {
                continue;
            }
            // outside the root: the programs' own folder
            QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext()) {
                const QString file = it.next();
                if (file.endsWith(QStringLiteral("ffmpeg") + suffix)) {
                    found = QFileInfo(file).path(); // outside the root, as above
                    break;
                }
            }
            if (!found.isEmpty()) {
                break;
            }
        }
    }
    std::lock_guard lock(binMutex);
    binCache = found;
    return found;
}

QString VideoTools::exe(const QString& name) {
    const QString folder = bin();
    return folder.isEmpty() ? name : folder + u'/' + name + platform::executableSuffix();
}

QCoro::Task<QString> VideoTools::run(QString name, QStringList arguments, const platform::HeldInputs* inputs) {
    const QByteArray output = co_await runTool(exe(name), arguments, inputs, stop_.get(), false);
    // FFmpeg writes UTF-8 whatever the system's code page (its JSON names files so too).
    co_return QString::fromUtf8(output);
}

QCoro::Task<Json> VideoTools::probe(QString path, const platform::HeldInputs* inputs) {
    const QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                QStringLiteral("-show_format"), QStringLiteral("-show_data"), QStringLiteral("-of"),
                                QStringLiteral("json"), path};
    const QString text = co_await run(QStringLiteral("ffprobe"), arguments, inputs);
    Json parsed = Json::parse(utf8(text));
    if (!parsed.is_object()) {
        throw FormatError(QStringLiteral("ffprobe의 출력이 JSON 객체가 아닙니다."));
    }
    co_return parsed;
}

QCoro::Task<QByteArray> VideoTools::frame(QString path, double seconds, int height, const platform::HeldInputs* inputs) {
    const QStringList arguments{QStringLiteral("-v"),       QStringLiteral("error"),
                                QStringLiteral("-nostdin"), QStringLiteral("-ss"),
                                durationText(seconds),      QStringLiteral("-i"),
                                path,                       QStringLiteral("-frames:v"),
                                QStringLiteral("1"),        QStringLiteral("-vf"),
                                QStringLiteral("scale=-2:%1").arg(height), QStringLiteral("-f"),
                                QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
                                QStringLiteral("png"),      QStringLiteral("pipe:1")};
    co_return co_await runTool(exe(QStringLiteral("ffmpeg")), arguments, inputs, stop_.get(), true);
}

const Json& VideoTools::streams(const Json& probe) { return media_probe::streams(probe); }

QCoro::Task<QString> VideoTools::check() {
    const QStringList version{QStringLiteral("-version")};
    co_await run(QStringLiteral("ffprobe"), version);
    const QStringList listing{QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
    const QString encoders = co_await run(QStringLiteral("ffmpeg"), listing);
    for (const QString& encoder : graphicsEncoders()) {
        if (!encoders.contains(encoder)) {
            continue;
        }
        // Listed is not usable: the encoder needs its card and driver. One frame tells.
        const QStringList test{QStringLiteral("-v"),       QStringLiteral("error"),
                               QStringLiteral("-f"),       QStringLiteral("lavfi"),
                               QStringLiteral("-i"),       QStringLiteral("color=size=640x360:rate=30"),
                               QStringLiteral("-frames:v"), QStringLiteral("1"),
                               QStringLiteral("-c:v"),     encoder,
                               QStringLiteral("-f"),       QStringLiteral("null"),
                               QStringLiteral("-")};
        bool works = true;
        try {
            co_await run(QStringLiteral("ffmpeg"), test);
        } catch (const std::exception&) {
            works = false; // no usable card for it: the next, then libx264
        }
        if (works) {
            co_return encoder;
        }
    }
    if (encoders.contains(QStringLiteral("libx264"))) {
        co_return QStringLiteral("libx264");
    }
    throw StateError(QStringLiteral("H.264 인코더가 없습니다."));
}

const QStringList& VideoTools::graphicsEncoders() {
    static const QStringList order{QStringLiteral("h264_nvenc"), QStringLiteral("h264_qsv"), QStringLiteral("h264_amf")};
    return order;
}

QString VideoTools::signature(const Json& probe) { return media_probe::signature(probe); }

QString VideoTools::durationText(double seconds) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i')) {
        text += QStringLiteral(".0");
    }
    return text;
}

QCoro::Task<void> VideoTools::encode(QStringList arguments, std::function<void(double)> onFraction, double expected,
                                     const platform::HeldInputs* inputs, Output into) {
    FfmpegOutput output(std::move(onFraction), expected);
    QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                    into == Output::Held ? QStringLiteral("-y") : QStringLiteral("-n"), QStringLiteral("-progress"),
                    QStringLiteral("pipe:1"), QStringLiteral("-nostats")};
    all += arguments;
    platform::ProcessRun ffmpeg(exe(QStringLiteral("ffmpeg")), all);
    ffmpeg.endWithApp();
    if (inputs) {
        ffmpeg.inherit(*inputs);
    }
    ffmpeg.forwardOutput([&output](const QByteArray& piece) { output.readOutput(piece); });
    ffmpeg.forwardErrors([&output](const QByteArray& piece) { output.readErrors(piece); });
    const Watched watched(stop_.get(), ffmpeg);
    co_await ffmpeg.finish();
    watched.checkAfter();
    if (ffmpeg.exitCode() != 0) {
        throw StateError(QStringLiteral("FFmpeg (%1): %2").arg(ffmpeg.exitCode()).arg(output.errors()));
    }
}

QCoro::Task<void> VideoTools::merge(QStringList inputs, QString output, Progress onProgress, std::optional<QString> root,
                                    std::shared_ptr<MergeStop> stop) {
    MergeJob job(std::move(inputs), std::move(output), std::move(onProgress), std::move(root), std::move(stop));
    co_await job.run();
}

} // namespace quorvia
