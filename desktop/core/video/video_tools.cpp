#include "video_tools.h"

#include "async.h"
#include "errors.h"
#include "platform/platform.h"
#include "process_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>

namespace quorvia {

namespace {

const paths::Rules& rules() { return platform::pathRules(); }

std::mutex binMutex;
std::optional<QString> binCache;

// Runs a program without a shell, standard input closed, handing each piece of its output to
// the callbacks; returns its exit code. A program that can't be started is an error.
// Parameters are copied into locals first: g++ 12 captures a coroutine's parameters wrongly in lambdas.
QCoro::Task<int> execute(QString program, QStringList arguments, std::function<void(const QByteArray&)> outSink,
                         std::function<void(const QByteArray&)> errSink) {
    const std::function<void(const QByteArray&)> onOut = outSink;
    const std::function<void(const QByteArray&)> onErr = errSink;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // An FFmpeg left behind by a dead app would go on writing into our working folder.
    platform::bindChildToProcess(process);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&process, &onOut] {
        onOut(process.readAllStandardOutput());
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, [&process, &onErr] {
        onErr(process.readAllStandardError());
    });
    process.start();
    // QCoro's start() can't tell a failed start from a slow one; wait for the state to settle.
    while (process.state() != QProcess::NotRunning) {
        co_await NextStateChange(process);
    }
    if (process.error() == QProcess::FailedToStart) {
        throw ProcessError(QStringLiteral("%1을(를) 시작할 수 없습니다: %2").arg(program, process.errorString()));
    }
    onOut(process.readAllStandardOutput());
    onErr(process.readAllStandardError());
    co_return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
}

const Json& member(const Json& object, const char* name) {
    static const Json null;
    if (!object.is_object()) {
        return null;
    }
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
}

bool hasStream(const Json& probe, const char* type) {
    for (const Json& stream : VideoTools::streams(probe)) {
        if (member(stream, "codec_type") == type) {
            return true;
        }
    }
    return false;
}

const Json& firstVideo(const Json& probe) {
    for (const Json& stream : VideoTools::streams(probe)) {
        if (member(stream, "codec_type") == "video") {
            return stream;
        }
    }
    return member(probe, "-");
}

double duration(const Json& probe) {
    const Json& text = member(member(probe, "format"), "duration");
    bool ok = false;
    const double value = text.is_string() ? fromUtf8(text.get<std::string>()).toDouble(&ok) : 0;
    if (!ok) {
        throw FormatError(QStringLiteral("ffprobe가 재생 시간을 알려 주지 않았습니다."));
    }
    return value;
}

// Working folders and unfinished outputs carry the id of the process that owns them, so that a
// later merge can tell the leftovers of a dead run from the files of a running one.
const QString workPrefix = QStringLiteral("quorvia-merge-");
const QString pendingPrefix = QStringLiteral(".quorvia-merge-");

// Removes the entries of `folder` named prefix + pid + "-…" whose process has ended.
void removeLeftovers(const QString& folder, const QString& prefix) {
    const qint64 own = QCoreApplication::applicationPid();
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform::listFolder(folder);
    } catch (const std::exception&) {
        return; // tidying up never stops a merge
    }
    for (const platform::FolderEntry& entry : entries) {
        if (!entry.name.startsWith(prefix)) {
            continue;
        }
        bool ok = false;
        const qint64 pid = entry.name.mid(prefix.size()).section(u'-', 0, 0).toLongLong(&ok);
        if (!ok || pid == own || platform::processExists(pid)) {
            continue;
        }
        const QString path = rules().join(folder, entry.name);
        try {
            if (entry.type == platform::EntryType::Folder) {
                QDir(path).removeRecursively();
            } else if (entry.type == platform::EntryType::File) {
                platform::removeFile(path);
            }
        } catch (const std::exception&) {
            // Another merge may be removing the same leftover.
        }
    }
}

int evenDimension(const Json& value) {
    if (!value.is_number_integer()) {
        throw FormatError(QStringLiteral("ffprobe가 영상 크기를 알려 주지 않았습니다."));
    }
    const long long n = value.get<long long>();
    return static_cast<int>(n - n % 2);
}

} // namespace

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
            QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext()) {
                const QString file = it.next();
                if (file.endsWith(QStringLiteral("ffmpeg") + suffix)) {
                    found = QFileInfo(file).path();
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

QCoro::Task<QString> VideoTools::run(QString name, QStringList arguments) {
    QByteArray out;
    QByteArray err;
    // Callbacks and the program as named locals: g++ 12 mishandles class temporaries inside co_await.
    const std::function<void(const QByteArray&)> onOut = [&out](const QByteArray& piece) { out += piece; };
    const std::function<void(const QByteArray&)> onErr = [&err](const QByteArray& piece) { err += piece; };
    const QString program = exe(name);
    const int code = co_await execute(program, arguments, onOut, onErr);
    if (code != 0) {
        throw StateError(QString::fromLocal8Bit(err));
    }
    co_return QString::fromLocal8Bit(out);
}

QCoro::Task<Json> VideoTools::probe(QString path) {
    const QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                QStringLiteral("-show_format"), QStringLiteral("-show_data"), QStringLiteral("-of"),
                                QStringLiteral("json"), path};
    const QString text = co_await run(QStringLiteral("ffprobe"), arguments);
    Json parsed = Json::parse(utf8(text));
    if (!parsed.is_object()) {
        throw FormatError(QStringLiteral("ffprobe의 출력이 JSON 객체가 아닙니다."));
    }
    co_return parsed;
}

const Json& VideoTools::streams(const Json& probe) {
    const Json& list = member(probe, "streams");
    if (!list.is_array()) {
        throw FormatError(QStringLiteral("ffprobe의 출력에 streams 목록이 없습니다."));
    }
    return list;
}

QCoro::Task<QString> VideoTools::check() {
    const QStringList version{QStringLiteral("-version")};
    co_await run(QStringLiteral("ffprobe"), version);
    const QStringList listing{QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
    const QString encoders = co_await run(QStringLiteral("ffmpeg"), listing);
    if (encoders.contains(QStringLiteral("h264_nvenc"))) {
        const QStringList test{QStringLiteral("-v"),       QStringLiteral("error"),
                               QStringLiteral("-f"),       QStringLiteral("lavfi"),
                               QStringLiteral("-i"),       QStringLiteral("color=size=640x360:rate=30"),
                               QStringLiteral("-frames:v"), QStringLiteral("1"),
                               QStringLiteral("-c:v"),     QStringLiteral("h264_nvenc"),
                               QStringLiteral("-f"),       QStringLiteral("null"),
                               QStringLiteral("-")};
        bool works = true;
        try {
            co_await run(QStringLiteral("ffmpeg"), test);
        } catch (const std::exception&) {
            works = false; // no usable graphics card: libx264 below
        }
        if (works) {
            co_return QStringLiteral("h264_nvenc");
        }
    }
    if (encoders.contains(QStringLiteral("libx264"))) {
        co_return QStringLiteral("libx264");
    }
    throw StateError(QStringLiteral("H.264 인코더가 없습니다."));
}

QString VideoTools::signature(const Json& probe) {
    static const char* const fields[] = {"codec_type",  "codec_name",      "profile",        "level",
                                         "width",       "height",          "pix_fmt",        "r_frame_rate",
                                         "avg_frame_rate", "time_base",    "sample_aspect_ratio", "sample_rate",
                                         "channels",    "channel_layout",  "extradata",      "side_data_list",
                                         "color_space", "color_range",     "color_transfer", "color_primaries"};
    Json list = Json::array();
    for (const Json& stream : streams(probe)) {
        Json entry = Json::object();
        for (const char* field : fields) {
            entry[field] = member(stream, field);
        }
        list.push_back(std::move(entry));
    }
    return fromUtf8(list.dump());
}

QString VideoTools::durationText(double seconds) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i')) {
        text += QStringLiteral(".0");
    }
    return text;
}

QCoro::Task<void> VideoTools::encode(QStringList arguments, std::function<void(double)> onFraction, double expectedSeconds) {
    const double expected = expectedSeconds;
    QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-n"),
                    QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats")};
    all += arguments;
    QString errors;
    QStringDecoder errDecoder(QStringDecoder::Utf8);
    QStringDecoder outDecoder(QStringDecoder::Utf8);
    QString pending;
    const std::function<void(double)> report = onFraction;
    const std::function<void(const QByteArray&)> onOut = [&](const QByteArray& piece) {
        pending += outDecoder.decode(piece);
        qsizetype end;
        while ((end = pending.indexOf(u'\n')) >= 0) {
            const QString line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.startsWith(QStringLiteral("out_time_us="))) {
                continue;
            }
            bool ok = false;
            const double micros = line.mid(12).toDouble(&ok);
            if (ok && report) {
                report(std::clamp(micros / 1e6 / expected, 0.0, 1.0));
            }
        }
    };
    const std::function<void(const QByteArray&)> onErr = [&](const QByteArray& piece) {
        const QString text = errDecoder.decode(piece);
        if (errors.size() < 16000) {
            errors += text;
        }
    };
    const QString program = exe(QStringLiteral("ffmpeg"));
    const int code = co_await execute(program, all, onOut, onErr);
    if (code != 0) {
        throw StateError(QStringLiteral("FFmpeg (%1): %2").arg(code).arg(errors));
    }
}

QCoro::Task<void> VideoTools::merge(QStringList inputList, QString outputPath, Progress onProgress) {
    const QStringList inputs = inputList;
    const QString output = outputPath;
    const Progress progress = onProgress;
    auto report = [&progress](double fraction, const QString& label) {
        if (progress) {
            progress(fraction, label);
        }
    };
    if (inputs.isEmpty()) {
        throw ArgumentError(QStringLiteral("MP4 파일을 선택하세요."));
    }
    if (!output.toLower().endsWith(QStringLiteral(".mp4"))) {
        throw ArgumentError(QStringLiteral("출력 확장자는 .mp4여야 합니다."));
    }
    const QString current = platform::currentFolder();
    const QString target = rules().absolute(output, current);
    if (platform::isFile(target)) {
        throw StateError(QStringLiteral("기존 파일이 있습니다. 다른 이름을 지정하세요."));
    }
    if (!platform::isFolder(rules().dirname(target))) {
        throw StateError(QStringLiteral("저장 폴더가 없습니다."));
    }
    for (const QString& input : inputs) {
        if (rules().absolute(input, current).toLower() == target.toLower()) {
            throw StateError(QStringLiteral("원본에 저장할 수 없습니다."));
        }
    }
    report(0.0, QStringLiteral("FFmpeg 및 인코더 확인"));
    const QString encoder = co_await check();
    QList<Json> probes;
    for (const QString& input : inputs) {
        Json probed = co_await probe(input);
        if (!hasStream(probed, "video")) {
            throw StateError(QStringLiteral("영상이 없습니다: ") + input);
        }
        probes.append(std::move(probed));
    }
    QList<double> durations;
    double total = 0;
    for (const Json& probed : probes) {
        durations << duration(probed);
        total += durations.last();
    }

    const QString outputFolder = rules().dirname(target);
    removeLeftovers(QDir::tempPath(), workPrefix);
    removeLeftovers(outputFolder, pendingPrefix);
    // Removed with everything in it however the merge ends, unless the app dies first.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QTemporaryDir work(QDir::tempPath() + u'/' + workPrefix + pid + QStringLiteral("-XXXXXX"));
    if (!work.isValid()) {
        throw FileSystemError(QStringLiteral("작업 폴더를 만들 수 없습니다: ") + work.errorString());
    }
    const QString folder = work.path();
    const QString result = folder + QStringLiteral("/result.mp4");

    auto join = [this, &report, &folder, &result, total](QStringList files, double start, double span) -> QCoro::Task<void> {
        QStringList lines;
        for (QString path : files) {
            // The list is line-based: a line break in a path would add lines of its own.
            if (path.contains(u'\n') || path.contains(u'\r')) {
                throw StateError(QStringLiteral("줄바꿈이 들어 있는 경로는 병합할 수 없습니다: ") + path.simplified());
            }
            // Inside quotes the list takes every character as it is; a quote closes, is escaped, reopens.
            path = platform::concatListPath(path).replace(QStringLiteral("'"), QStringLiteral("'\\''"));
            lines << QStringLiteral("file '") + path + u'\'';
        }
        const QString list = folder + QStringLiteral("/list.txt");
        replaceFile(list, lines.join(u'\n').toUtf8());
        const QStringList arguments{QStringLiteral("-f"),    QStringLiteral("concat"), QStringLiteral("-safe"),
                                    QStringLiteral("0"),     QStringLiteral("-i"),     list,
                                    QStringLiteral("-map"),  QStringLiteral("0:v:0"),  QStringLiteral("-map"),
                                    QStringLiteral("0:a:0?"), QStringLiteral("-c"),    QStringLiteral("copy"),
                                    QStringLiteral("-movflags"), QStringLiteral("+faststart"), result};
        const std::function<void(double)> onFraction = [&report, start, span](double f) {
            report(start + f * span, QStringLiteral("병합 중"));
        };
        co_await encode(arguments, onFraction, total);
    };

    bool copied = false;
    const QString first = signature(probes.first());
    bool alike = member(firstVideo(probes.first()), "codec_name") == "h264";
    for (const Json& probed : probes) {
        if (!alike) {
            break;
        }
        alike = signature(probed) == first;
        for (const Json& stream : streams(probed)) {
            const Json& type = member(stream, "codec_type");
            alike = alike && (type == "video" || (type == "audio" && member(stream, "codec_name") == "aac"));
        }
    }
    if (alike) {
        report(0.0, QStringLiteral("동일 규격 · 스트림 복사"));
        QStringList absolute;
        for (const QString& input : inputs) {
            absolute << rules().absolute(input, current);
        }
        try {
            co_await join(absolute, 0.0, 0.95);
            copied = true;
        } catch (const std::exception&) {
            QFile::remove(result); // re-encoding follows
        }
    }
    if (!copied) {
        const Json& video = firstVideo(probes.first());
        const int width = evenDimension(member(video, "width"));
        const int height = evenDimension(member(video, "height"));
        double finished = 0;
        QStringList parts;
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            const QString part = folder + QStringLiteral("/part%1.mp4").arg(i);
            const bool hasAudio = hasStream(probes[i], "audio");
            auto convert = [&, i](const QString& codec) -> QCoro::Task<void> {
                QStringList arguments{QStringLiteral("-i"), inputs[i]};
                if (!hasAudio) {
                    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                              << QStringLiteral("anullsrc=r=48000:cl=stereo");
                }
                arguments << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-map")
                          << (hasAudio ? QStringLiteral("0:a:0") : QStringLiteral("1:a:0")) << QStringLiteral("-vf")
                          << QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2,"
                                            "setsar=1,fps=30,format=yuv420p")
                                 .arg(width)
                                 .arg(height)
                          << QStringLiteral("-af") << QStringLiteral("aresample=48000,apad") << QStringLiteral("-ac")
                          << QStringLiteral("2") << QStringLiteral("-ar") << QStringLiteral("48000")
                          << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
                          << QStringLiteral("192k") << QStringLiteral("-t") << durationText(durations[i])
                          << QStringLiteral("-video_track_timescale") << QStringLiteral("15360")
                          << QStringLiteral("-map_metadata") << QStringLiteral("-1") << QStringLiteral("-c:v") << codec;
                if (codec == u"libx264") {
                    arguments << QStringLiteral("-preset") << QStringLiteral("fast") << QStringLiteral("-crf")
                              << QStringLiteral("20");
                }
                arguments << part;
                const QString label = QStringLiteral("규격 통일 %1/%2 · %3").arg(i + 1).arg(inputs.size()).arg(codec);
                const double own = durations[i];
                const std::function<void(double)> onFraction = [&report, &finished, own, total, label](double f) {
                    report((finished + f * own) * 0.85 / total, label);
                };
                co_await encode(arguments, onFraction, own);
            };
            bool retry = false;
            try {
                const QString first = encoder;
                co_await convert(first);
            } catch (const std::exception&) {
                if (encoder != u"h264_nvenc") {
                    throw;
                }
                retry = true;
            }
            if (retry) {
                QFile::remove(part);
                const QString fallback = QStringLiteral("libx264");
                co_await convert(fallback);
            }
            finished += durations[i];
            parts << part;
        }
        co_await join(parts, 0.85, 0.1);
    }

    report(0.96, QStringLiteral("결과 검증 중"));
    const Json produced = co_await probe(result);
    if (std::abs(duration(produced) - total) > total * 0.02 + 0.5) {
        throw StateError(QStringLiteral("출력 길이가 예상과 다릅니다."));
    }
    const QStringList decode{QStringLiteral("-v"),   QStringLiteral("error"), QStringLiteral("-xerror"),
                             QStringLiteral("-i"),   result,                  QStringLiteral("-map"),
                             QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("0:a:0?"),
                             QStringLiteral("-f"),   QStringLiteral("null"),  QStringLiteral("-")};
    co_await run(QStringLiteral("ffmpeg"), decode);
    // Written and flushed under a hidden name first, so the output's name never shows a part.
    const QString pending = rules().join(outputFolder, pendingPrefix + pid + u'-'
                                                           + QString::number(QRandomGenerator::global()->generate64(), 16)
                                                           + QStringLiteral(".tmp"));
    auto publish = [result, pending, target] {
        platform::copyToNewFile(result, pending);
        try {
            platform::moveNoReplace(pending, target);
        } catch (...) {
            platform::removeFile(pending);
            throw;
        }
    };
    co_await offThread(std::move(publish));
    report(1.0, QStringLiteral("완료: ") + target);
}

} // namespace quorvia
