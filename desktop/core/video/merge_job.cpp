#include "video/merge_job.h"
#include "diagnostics.h"

#include "async.h"
#include "errors.h"
#include "platform/platform.h"
#include "running_jobs.h"
#include "steps.h"
#include "video/media_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cmath>
#include <deque>
#include <exception>

namespace quorvia {

using media_probe::member;

namespace {

// Working folders and unfinished outputs carry the id of the process that owns them, so that a
// later merge can tell the leftovers of a dead run from the files of a running one.
const QString workPrefix = QStringLiteral("quorvia-merge-");
const QString pendingPrefix = QStringLiteral(".quorvia-merge-");

QString ownPid() { return QString::number(QCoreApplication::applicationPid()); }

// The process id in a leftover's name (prefix + pid + "-…"), when it names an ended process
// other than this one.
bool endedOwner(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix)) {
        return false;
    }
    bool ok = false;
    const qint64 pid = name.mid(prefix.size()).section(u'-', 0, 0).toLongLong(&ok);
    return ok && pid != QCoreApplication::applicationPid() && !platform::processExists(pid);
}

// Removes the working folders of ended merges from the system's temporary folder, each emptied
// through the folder held open (a link in its place is never followed) and then removed itself.
void removeEndedWorkFolders() {
    try {
        // outside the root: the system's temporary folder
        const platform::Folder temporary = platform::Folder::open(platform::realPath(QDir::tempPath()));
        for (const platform::FolderEntry& entry : temporary.list()) {
            if (entry.type != platform::EntryType::Folder || !endedOwner(entry.name, workPrefix)) {
                continue;
            }
            try {
                const std::optional<platform::Folder> work = temporary.subFolder(entry.name);
                if (!work) {
                    continue;
                }
                steps::reached("merge.work-leftovers");
                for (const platform::FolderEntry& file : work->list()) {
                    if (file.type == platform::EntryType::File) {
                        work->removeFile(file.name);
                    }
                }
                // outside the root; removing a folder never follows a link in its place
                QDir(temporary.path()).rmdir(entry.name);
            } catch (const std::exception& error) {
                // Another merge may be removing the same leftover.
                log::unshown(log::video(), "working folder left:", error);
            }
        }
    } catch (const std::exception& error) {
        // Tidying up never stops a merge.
        log::unshown(log::video(), "working folders not tidied:", error);
    }
}

// Removes the unfinished outputs of ended merges: regular files of our hidden name, listed and
// removed in the output folder held open.
void removeEndedOutputs(const platform::Folder& folder) {
    std::vector<platform::FolderEntry> entries;
    try {
        entries = folder.list();
    } catch (const std::exception& error) {
        log::unshown(log::video(), "outputs not listed:", error);
        return;
    }
    for (const platform::FolderEntry& entry : entries) {
        if (entry.type != platform::EntryType::File || !endedOwner(entry.name, pendingPrefix)) {
            continue;
        }
        try {
            folder.removeFile(entry.name);
        } catch (const std::exception& error) {
            // Another merge may be removing the same leftover.
            log::unshown(log::video(), "unfinished output left:", error);
        }
    }
}

// FFmpeg's concatenation list naming the files in order.
QByteArray concatList(const QStringList& files) {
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
    return lines.join(u'\n').toUtf8();
}

// A text of FFmpeg's metadata file, its special characters escaped.
QString metadataText(const QString& text) {
    QString escaped;
    for (const QChar ch : text) {
        if (ch == u'=' || ch == u';' || ch == u'#' || ch == u'\\' || ch == u'\n') {
            escaped += u'\\';
        }
        escaped += ch == u'\r' ? u' ' : ch;
    }
    return escaped;
}

// FFmpeg's metadata file with one chapter per input, in milliseconds, titled by its file's name.
QByteArray chapterList(const QStringList& inputs, const QList<double>& durations) {
    QString text = QStringLiteral(";FFMETADATA1\n");
    qint64 start = 0;
    double end = 0;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        end += durations[i];
        const qint64 stop = std::llround(end * 1000);
        QString title = rules().basename(inputs[i]);
        if (const qsizetype dot = title.lastIndexOf(u'.'); dot > 0) {
            title.truncate(dot);
        }
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(start)
                    .arg(stop)
                    .arg(metadataText(title));
        start = stop;
    }
    return text.toUtf8();
}

QStringList joinArguments(const QString& list, const QString& chapters, const QString& result, bool hvc1) {
    // Not converted to Annex B and back: the packets stay the inputs' (their setup data is equal).
    QStringList arguments{QStringLiteral("-f"),   QStringLiteral("concat"),   QStringLiteral("-safe"),
                          QStringLiteral("0"),    QStringLiteral("-auto_convert"), QStringLiteral("0"),
                          QStringLiteral("-i"),   list,
                          QStringLiteral("-f"),   QStringLiteral("ffmetadata"), QStringLiteral("-i"),
                          chapters,               QStringLiteral("-map"),     QStringLiteral("0:v:0"),
                          QStringLiteral("-map"), QStringLiteral("0:a:0?"),   QStringLiteral("-map_metadata"),
                          QStringLiteral("1"),    QStringLiteral("-map_chapters"), QStringLiteral("1"),
                          QStringLiteral("-c"),   QStringLiteral("copy")};
    if (hvc1) {
        // As phones store HEVC, the form that Apple's players take.
        arguments << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
    }
    // The result's name tells FFmpeg no format: a hidden name of ours, or a descriptor.
    arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mp4")
              << result;
    return arguments;
}

// Decodes every frame of the result, failing at the first error. The pictures as stored: turning
// them upright would add work that proves nothing about the file.
QStringList decodeArguments(const QString& result) {
    return {QStringLiteral("-v"),     QStringLiteral("error"),  QStringLiteral("-xerror"), QStringLiteral("-autorotate"),
            QStringLiteral("0"),      QStringLiteral("-i"),     result,                    QStringLiteral("-map"),
            QStringLiteral("0:v:0"),  QStringLiteral("-map"),   QStringLiteral("0:a:0?"),  QStringLiteral("-f"),
            QStringLiteral("null"),   QStringLiteral("-")};
}

// Awaits a task that runs beside others; its failure is kept in `failed` unless an earlier one
// is there, so that every task ends before the first failure passes on.
template <typename T>
QCoro::Task<std::optional<T>> settled(QCoro::Task<T>& task, std::exception_ptr& failed) {
    std::optional<T> value;
    try {
        value = co_await std::move(task);
    } catch (...) {
        if (!failed) {
            failed = std::current_exception();
        }
    }
    co_return value;
}

} // namespace

MergeJob::~MergeJob() { discard(); }

MergeJob::MergeJob(QStringList inputs, QString output, VideoTools::Progress onProgress, std::optional<QString> root,
                   std::shared_ptr<MergeStop> stop)
    : inputs_(std::move(inputs)), output_(std::move(output)), onProgress_(std::move(onProgress)), root_(std::move(root)),
      stop_(stop ? std::move(stop) : std::make_shared<MergeStop>()) {
    tools_.setStop(stop_);
}

QCoro::Task<void> MergeJob::run() {
    // Closing the window asks while this runs; quitting ends FFmpeg, then this removes the folder
    // and the unfinished result.
    const RunningJobs::Job running([this] { discard(); });
    checkRequest();
    holdInputs();
    steps::reached("merge.inputs");
    report(0.0, QStringLiteral("FFmpeg 및 인코더 확인"));
    co_await probeInputs();
    // Inputs joined as they are need no encoder; the probes and the join show that the tools run.
    const bool copy = alike();
    if (!copy) {
        encoder_ = co_await tools_.check();
    }
    openWorkFolder();
    bool copied = false;
    if (copy) {
        copied = co_await copyStreams();
    }
    if (!copied) {
        if (encoder_.isEmpty()) {
            encoder_ = co_await tools_.check();
        }
        co_await reEncode();
    }
    co_await verify();
    stop_->check();
    co_await publish();
}

void MergeJob::report(double fraction, const QString& label) const {
    if (onProgress_) {
        onProgress_(fraction, label);
    }
}

std::function<void(double)> MergeJob::joinProgress(double start, double span) const {
    return [this, start, span](double f) { report(start + f * span, QStringLiteral("병합 중")); };
}

std::function<void(double)> MergeJob::partProgress(qsizetype index, const QString& codec) const {
    const QString label = QStringLiteral("규격 통일 %1/%2 · %3").arg(index + 1).arg(inputs_.size()).arg(codec);
    const double own = durations_[index];
    return [this, own, label](double f) { report((finished_ + f * own) * 0.85 / total_, label); };
}

void MergeJob::checkRequest() {
    if (inputs_.isEmpty()) {
        throw ArgumentError(QStringLiteral("MP4 파일을 선택하세요."));
    }
    if (!output_.toLower().endsWith(QStringLiteral(".mp4"))) {
        throw ArgumentError(QStringLiteral("출력 확장자는 .mp4여야 합니다."));
    }
    current_ = platform::currentFolder();
    target_ = rules().absolute(output_, current_);
    if (platform::isFile(target_)) {
        throw StateError(QStringLiteral("기존 파일이 있습니다. 다른 이름을 지정하세요."));
    }
    if (!platform::isFolder(rules().dirname(target_))) {
        throw StateError(QStringLiteral("저장 폴더가 없습니다."));
    }
    for (const QString& input : inputs_) {
        if (rules().absolute(input, current_).toLower() == target_.toLower()) {
            throw StateError(QStringLiteral("원본에 저장할 수 없습니다."));
        }
    }
    const QString folder = rules().dirname(target_);
    if (!root_) {
        outputFolder_ = platform::Folder::open(folder);
        return;
    }
    rootFolder_ = platform::Folder::open(*root_);
    if (rules().same(folder, *root_)) {
        outputFolder_ = rootFolder_;
    } else if (rules().isWithin(*root_, folder, current_)) {
        outputFolder_ = rootFolder_->folder(rules().relative(*root_, folder));
    } else {
        throw StateError(QStringLiteral("루트 폴더 밖에는 접근할 수 없습니다: ") + target_);
    }
}

void MergeJob::holdInputs() {
    for (const QString& input : inputs_) {
        const QString path = rules().absolute(input, current_);
        if (!rootFolder_) {
            held_.holdChosen(path);
        } else if (rules().isWithin(*root_, path, current_)) {
            held_.holdInside(*rootFolder_, rules().relative(*root_, path));
        } else {
            throw StateError(QStringLiteral("루트 안에 있는 영상만 처리할 수 있습니다."));
        }
    }
}

QCoro::Task<void> MergeJob::probeInputs() {
    // A few at once: an ffprobe spends its time starting and reading headers. The failure of the
    // first input in order passes on, once every probe has ended.
    constexpr qsizetype window = 8;
    std::deque<QCoro::Task<Json>> running; // of the inputs from `i` on
    std::exception_ptr failed;
    qsizetype started = 0;
    for (qsizetype i = 0; i < inputs_.size(); ++i) {
        for (; !failed && started < inputs_.size() && started - i < window; ++started) {
            running.push_back(tools_.probe(held_.childPath(started), &held_));
        }
        if (running.empty()) {
            break; // nothing more started after a failure
        }
        std::optional<Json> probed = co_await settled(running.front(), failed);
        running.pop_front();
        if (failed) {
            continue;
        }
        if (!media_probe::hasStream(*probed, "video")) {
            failed = std::make_exception_ptr(StateError(QStringLiteral("영상이 없습니다: ") + inputs_[i]));
            continue;
        }
        probes_.append(std::move(*probed));
    }
    if (failed) {
        std::rethrow_exception(failed);
    }
    for (const Json& probed : probes_) {
        durations_ << media_probe::duration(probed);
        total_ += durations_.last();
    }
}

void MergeJob::openWorkFolder() {
    removeEndedWorkFolders();
    steps::reached("merge.leftovers");
    removeEndedOutputs(*outputFolder_);
    // Removed with everything in it however the merge ends, unless the app dies first.
    // outside the root: the system's temporary folder
    work_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + workPrefix + ownPid() + QStringLiteral("-XXXXXX"));
    if (!work_->isValid()) {
        throw FileSystemError(QStringLiteral("작업 폴더를 만들 수 없습니다: ") + work_->errorString());
    }
}

void MergeJob::createResult() {
    const QString name = platform::temporaryName(QStringLiteral("quorvia-merge"));
    resultIndex_ = held_.createIn(*outputFolder_, name);
    pending_ = name;
    result_ = held_.childPath(resultIndex_);
}

void MergeJob::discard() noexcept {
    if (work_) {
        work_->remove();
    }
    if (pending_.isEmpty()) {
        return;
    }
    try {
        held_.release(resultIndex_);
        outputFolder_->removeFile(pending_);
    } catch (const std::exception& error) {
        // Left to the next merge's clean-up: the name carries our id.
        log::unshown(log::video(), "unfinished output left:", error);
    }
    pending_.clear();
}

bool MergeJob::alike() const {
    for (const Json& probed : probes_) {
        if (!media_probe::copyBlocker(probes_.first(), probed).isEmpty()) {
            return false;
        }
    }
    return true;
}

QCoro::Task<bool> MergeJob::copyStreams() {
    report(0.0, QStringLiteral("동일 규격 · 스트림 복사"));
    QStringList held;
    for (qsizetype i = 0; i < inputs_.size(); ++i) {
        held << held_.childPath(i);
    }
    bool copied = false;
    try {
        co_await join(held, 0.0, 0.95, true);
        copied = true;
    } catch (const std::exception&) {
        // Re-encoding follows; its join fills the result again.
    }
    co_return copied;
}

QCoro::Task<void> MergeJob::reEncode() {
    const Json& video = media_probe::firstVideo(probes_.first());
    // As the pictures are decoded: upright.
    frame_ = media_probe::shownSize(video);
    rate_ = media_probe::frameRate(video);
    QStringList parts;
    for (qsizetype i = 0; i < inputs_.size(); ++i) {
        co_await convertPart(i);
        parts << partPath(i);
    }
    co_await join(parts, 0.85, 0.1, false);
}

QCoro::Task<void> MergeJob::convertPart(qsizetype index) {
    bool retry = false;
    try {
        co_await encodePart(index, encoder_);
    } catch (const std::exception&) {
        if (encoder_ == u"libx264") {
            throw;
        }
        retry = true;
    }
    if (retry) {
        QFile::remove(partPath(index)); // outside the root: the working folder
        const QString fallback = QStringLiteral("libx264");
        co_await encodePart(index, fallback);
    }
    finished_ += durations_[index];
}

QCoro::Task<void> MergeJob::encodePart(qsizetype index, QString codec) {
    const QStringList arguments = partArguments(index, codec);
    const std::function<void(double)> onFraction = partProgress(index, codec);
    co_await tools_.encode(arguments, onFraction, durations_[index], &held_);
}

QString MergeJob::partPath(qsizetype index) const { return work_->path() + QStringLiteral("/part%1.mp4").arg(index); }

// One format for every part, so that the parts join by stream copy: each picture upright
// (FFmpeg's autorotate) and fitted into the first input's shown size, at the first input's frame
// rate, stereo AAC at 48 kHz (silence for an input without audio), exactly the input's duration.
// A time scale that common rates (23.976 to 60) divide.
QStringList MergeJob::partArguments(qsizetype index, const QString& codec) const {
    const bool hasAudio = media_probe::hasStream(probes_[index], "audio");
    QStringList arguments{QStringLiteral("-autorotate"), QStringLiteral("1"), QStringLiteral("-i"), held_.childPath(index)};
    if (!hasAudio) {
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("anullsrc=r=48000:cl=stereo");
    }
    arguments << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-map")
              << (hasAudio ? QStringLiteral("0:a:0") : QStringLiteral("1:a:0")) << QStringLiteral("-vf")
              << QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2,"
                                "setsar=1,fps=%3,format=yuv420p")
                     .arg(frame_.width())
                     .arg(frame_.height())
                     .arg(rate_)
              << QStringLiteral("-af") << QStringLiteral("aresample=48000,apad") << QStringLiteral("-ac")
              << QStringLiteral("2") << QStringLiteral("-ar") << QStringLiteral("48000") << QStringLiteral("-c:a")
              << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k") << QStringLiteral("-t")
              << VideoTools::durationText(durations_[index]) << QStringLiteral("-video_track_timescale")
              << QStringLiteral("120000") << QStringLiteral("-map_metadata") << QStringLiteral("-1")
              << QStringLiteral("-c:v") << codec;
    if (codec == u"libx264") {
        arguments << QStringLiteral("-preset") << QStringLiteral("fast") << QStringLiteral("-crf") << QStringLiteral("20");
    }
    arguments << partPath(index);
    return arguments;
}

QCoro::Task<void> MergeJob::join(QStringList files, double start, double span, bool copying) {
    const QString list = work_->path() + QStringLiteral("/list.txt");
    replaceFile(list, concatList(files));
    const QString chapters = work_->path() + QStringLiteral("/chapters.txt");
    replaceFile(chapters, chapterList(inputs_, durations_));
    // Parts of a re-encode are H.264; copied HEVC keeps the inputs' form.
    const bool hvc1 = copying && member(media_probe::firstVideo(probes_.first()), "codec_tag_string") == "hvc1";
    if (pending_.isEmpty()) {
        createResult();
    }
    const QStringList arguments = joinArguments(list, chapters, result_, hvc1);
    const std::function<void(double)> onFraction = joinProgress(start, span);
    steps::reached("merge.join");
    // The inputs, when copied, and the result are what the job holds.
    co_await tools_.encode(arguments, onFraction, total_, &held_, VideoTools::Output::Held);
}

QCoro::Task<void> MergeJob::verify() {
    report(0.96, QStringLiteral("결과 검증 중"));
    // The length, the decode of every frame and the flush to disk at once; each ends before a
    // failure passes on, the length's first.
    QCoro::Task<Json> probing = tools_.probe(result_, &held_);
    QCoro::Task<QString> decoding = tools_.run(QStringLiteral("ffmpeg"), decodeArguments(result_), &held_);
    // held_ outlives the flush: it is awaited below.
    QCoro::Task<bool> flushing = offThread([held = &held_, index = resultIndex_] {
        held->flush(index);
        return true;
    });
    std::exception_ptr failed;
    if (const std::optional<Json> produced = co_await settled(probing, failed)) {
        try {
            if (std::abs(media_probe::duration(*produced) - total_) > total_ * 0.02 + 0.5) {
                throw StateError(QStringLiteral("출력 길이가 예상과 다릅니다."));
            }
        } catch (...) {
            failed = std::current_exception();
        }
    }
    co_await settled(decoding, failed);
    co_await settled(flushing, failed);
    if (failed) {
        std::rethrow_exception(failed);
    }
}

QCoro::Task<void> MergeJob::publish() {
    // Verified and on disk: the result takes the output's name, unless something took it meanwhile.
    held_.release(resultIndex_);
    auto rename = [folder = *outputFolder_, pending = pending_, name = rules().basename(target_)] {
        try {
            folder.moveNoReplace(pending, folder, name);
        } catch (const std::exception&) {
            if (folder.entryType(name) != platform::EntryType::None) {
                throw StateError(QStringLiteral("기존 파일이 있습니다. 다른 이름을 지정하세요."));
            }
            throw;
        }
    };
    co_await offThread(std::move(rename));
    pending_.clear();
    report(1.0, QStringLiteral("완료: ") + target_);
}

} // namespace quorvia
