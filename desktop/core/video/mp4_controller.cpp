#include "video/mp4_controller.h"

#include "errors.h"
#include "platform/held_inputs.h"
#include <QFile>
#include "platform/platform.h"
#include "services.h"
#include "user_action.h"
#include "video/media_probe.h"
#include "video/merge_checks.h"
#include "video/video_tools.h"
#include "workspace/dropped_files.h"
#include "workspace/file_view.h"
#include "workspace/import_flow.h"
#include "workspace/import_report.h"

#include <QHash>

#include <cmath>

namespace quorvia {

namespace {

// Descriptions by the file and its stamp, for the app's run: a clip listed again, or in the
// panel of another root, is not read again unless it changed. In memory, not in the metadata
// folder: a frame costs one short FFmpeg run, and nothing on disk then needs keeping or removing.
QHash<QString, ClipList::Described>& described() {
    static QHash<QString, ClipList::Described> cache;
    return cache;
}

QString stampKey(const QString& path, const platform::FileStatus& status) {
    return QStringLiteral("%1|%2|%3").arg(path).arg(status.size).arg(status.modifiedMicros);
}

} // namespace

Mp4Controller::Mp4Controller(std::optional<ManagedWorkspace> workspace, Refresh onRefresh, QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), onRefresh_(std::move(onRefresh)), clips_(new ClipList(this)) {
    connect(clips_, &ClipList::orderChanged, this, &Mp4Controller::filesChanged);
    if (workspace_) {
        outputFolder_ = rules().join(workspace_->folder(QStringLiteral("MP4")), ManagedWorkspace::outputName());
    }
    outputPath_ = merge_checks::outputPath(outputFolder_, outputName_);
}

Mp4Controller::~Mp4Controller() {
    if (describeStop_) {
        describeStop_->stop();
    }
}

void Mp4Controller::setOutputName(const QString& name) {
    if (name != outputName_) {
        outputName_ = name;
        updateOutput();
    }
}

void Mp4Controller::updateOutput() {
    outputPath_ = merge_checks::outputPath(outputFolder_, outputName_);
    Q_EMIT changed();
}

void Mp4Controller::moveFile(int position, int step) {
    const int to = position + step;
    if (busy_ || position < 0 || position >= files().size() || to < 0 || to >= files().size() || step == 0) {
        return;
    }
    clips_->moveTo(position, step > 0 ? to + 1 : to);
}

void Mp4Controller::remove(int position) {
    if (!busy_ && position >= 0 && position < files().size()) {
        if (describeStop_ && clips_->id(position) == describingId_) {
            describeStop_->stop();
        }
        clips_->removeAt(position);
        Q_EMIT changed(); // whether a merge can start
    }
}

bool Mp4Controller::canCancel() const { return stop_ && !stop_->stopped(); }

void Mp4Controller::cancel() {
    if (canCancel()) {
        message_ = QStringLiteral("취소하는 중");
        stop_->stop();
        Q_EMIT changed();
    }
}

int Mp4Controller::describing() const {
    int waiting = 0;
    for (int row = 0; row < clips_->rowCount(); ++row) {
        const QModelIndex index = clips_->index(row);
        if (clips_->data(index, ClipList::JoinRole).toString().isEmpty()) {
            ++waiting;
        }
    }
    return waiting;
}

QString Mp4Controller::remainingText(qint64 elapsedMs, double fraction) {
    if (elapsedMs < 1000 || fraction < 0.01 || fraction >= 1) {
        return QString();
    }
    const qint64 left = std::llround(elapsedMs * (1 - fraction) / fraction / 1000);
    if (left < 60) {
        return QStringLiteral("약 %1초").arg(std::max<qint64>(left, 1));
    }
    if (left < 3600) {
        return QStringLiteral("약 %1분 %2초").arg(left / 60).arg(left % 60);
    }
    return QStringLiteral("약 %1시간 %2분").arg(left / 3600).arg(left / 60 % 60);
}

void Mp4Controller::setBusy(bool busy) {
    busy_ = busy;
    clips_->setMovable(!busy);
    if (!busy) {
        stop_.reset();
    }
    Q_EMIT changed();
    Q_EMIT filesChanged(); // the cards' buttons follow
}

std::function<void(const QString&)> Mp4Controller::inPlace(QString suffix) {
    return [this, suffix](const QString& text) {
        message_ = text + suffix;
        Q_EMIT changed();
    };
}

QCoro::Task<void> Mp4Controller::untilDone(QString prefix, QCoro::Task<void> action) {
    const WorkScope::Token token = work_.token();
    co_await reportFailure(this, std::move(prefix), std::move(action), inPlace());
    if (!token.ended()) {
        setBusy(false);
    }
}

QCoro::Task<void> Mp4Controller::add() { return untilDone(QStringLiteral("가져오기 실패: "), addChosenFiles()); }

QCoro::Task<void> Mp4Controller::addChosenFiles() {
    const WorkScope::Token token = work_.token();
    const QStringList extensions = categoryExtensions(QStringLiteral("MP4"));
    const QString start = workspace_ ? workspace_->folder(QStringLiteral("MP4")) : QString();
    const QStringList chosen = co_await services::filePicker().pickFiles(extensions, start);
    if (token.ended()) {
        co_return;
    }
    co_await addFiles(chosen);
}

QCoro::Task<void> Mp4Controller::addDropped(QList<QUrl> urls) {
    return untilDone(QStringLiteral("가져오기 실패: "), addFromDrop(std::move(urls)));
}

// MP4 files join the list as if chosen in the dialog; the refused ones are named in the same line.
QCoro::Task<void> Mp4Controller::addFromDrop(QList<QUrl> urls) {
    const DroppedFiles dropped = sortDropped(urls, categoryExtensions(QStringLiteral("MP4")));
    if (!dropped.anyTaken()) {
        co_return;
    }
    co_await addFiles(dropped.files, dropped.refusal);
}

QCoro::Task<void> Mp4Controller::addFiles(QStringList chosen, QString refusal) {
    const WorkScope::Token token = work_.token();
    setBusy(true);
    QStringList collected;
    ImportReport report;
    report.refuse(refusal);
    // A clip of the root joins the list as it is, unnamed; one whose bytes the root holds already is named.
    const QString folder = workspace_ ? workspace_->folder(QStringLiteral("MP4")) : QString();
    if (workspace_) {
        // Locals, not temporaries of the co_await (g++ 12 destroys those twice).
        const std::function<QString(const QString&)> intoMp4 = [](const QString&) { return QStringLiteral("MP4"); };
        const std::function<void(const ImportedFile&, const QString&)> brought =
            [&collected, &report, &folder](const ImportedFile& imported, const QString&) {
                collected << imported.file;
                if (imported.how != ImportedFile::How::Inside) {
                    report.add(imported, folder);
                }
            };
        co_await importEach(*workspace_, chosen, intoMp4, token, brought);
        if (token.ended()) {
            co_return;
        }
    } else {
        for (const QString& file : std::as_const(chosen)) {
            if (platform::isFile(file)) {
                collected << file;
            }
        }
    }
    clips_->append(collected);
    if (!report.plain()) {
        message_ = report.line(folder);
    }
    Q_EMIT changed();
    describeWaiting();
    if (onRefresh_) {
        co_await onRefresh_();
    }
}

QCoro::Task<void> Mp4Controller::chooseOutputFolder() { return reportFailure(this, QString(), pickOutputFolder(), inPlace()); }

QCoro::Task<void> Mp4Controller::pickOutputFolder() {
    const WorkScope::Token token = work_.token();
    const std::optional<QString> folder =
        co_await services::filePicker().pickFolder(QStringLiteral("병합 영상 저장 폴더"), QString());
    if (token.ended() || !folder) {
        co_return;
    }
    merge_checks::checkOutputFolder(workspace_, *folder);
    outputFolder_ = *folder;
    updateOutput();
}

QCoro::Task<void> Mp4Controller::checkFfmpeg() {
    message_ = QStringLiteral("FFmpeg 확인 중");
    Q_EMIT changed();
    return reportFailure(this, QStringLiteral("FFmpeg 확인 실패: "), checkTools(),
                         inPlace(QStringLiteral("\nFFmpeg를 설치하거나 QUORVIA_FFMPEG에 bin 폴더를 지정하세요.")));
}

QCoro::Task<void> Mp4Controller::checkTools() {
    const WorkScope::Token token = work_.token();
    VideoTools tools;
    const QString encoder = co_await tools.check();
    if (!token.ended()) {
        message_ = QStringLiteral("FFmpeg · ffprobe 사용 가능 / ") + encoder;
        Q_EMIT changed();
    }
}

QCoro::Task<void> Mp4Controller::describeWaiting() {
    if (describing_) {
        co_return;
    }
    describing_ = true;
    const WorkScope::Token token = work_.token();
    for (;;) {
        int id = 0;
        QString path;
        for (int row = 0; row < clips_->rowCount() && !id; ++row) {
            if (!tried_.count(clips_->id(row))) {
                id = clips_->id(row);
                path = files()[row];
            }
        }
        if (!id) {
            break;
        }
        tried_.insert(id);
        describingId_ = id;
        describeStop_ = std::make_shared<MergeStop>();
        QString failure;
        ClipList::Described result;
        try {
            result = co_await describeClip(path, describeStop_);
        } catch (const std::exception& e) {
            failure = QStringLiteral("읽을 수 없는 영상입니다: ") + QString::fromUtf8(e.what()).trimmed().section(u'\n', 0, 0);
        }
        if (token.ended()) {
            co_return; // the controller is gone
        }
        describingId_ = 0;
        describeStop_.reset();
        if (failure.isEmpty()) {
            clips_->describe(id, result);
        } else {
            clips_->fail(id, failure);
        }
        Q_EMIT changed();
    }
    describing_ = false;
}

// The clip is read as a merge reads it: opened from the root without a link, FFmpeg given the
// opened file.
QCoro::Task<ClipList::Described> Mp4Controller::describeClip(QString path, std::shared_ptr<MergeStop> stop) {
    platform::HeldInputs held;
    platform::FileStatus stamp;
    if (workspace_) {
        const QString root = workspace_->root();
        if (!rules().isWithin(root, path, QString())) {
            throw StateError(QStringLiteral("루트 안에 있는 영상만 처리할 수 있습니다."));
        }
        const platform::Folder folder = platform::Folder::open(root);
        const QString relative = rules().relative(root, path);
        held.holdInside(folder, relative);
        stamp = platform::fileStatus(*folder.openFile(relative));
    } else {
        held.holdChosen(path);
        stamp = platform::fileStatus(path);
    }
    const QString key = stampKey(path, stamp);
    if (const auto it = described().constFind(key); it != described().constEnd()) {
        co_return *it;
    }
    VideoTools tools;
    tools.setStop(std::move(stop));
    ClipList::Described result;
    result.probe = co_await tools.probe(held.childPath(0), &held);
    if (!media_probe::hasStream(result.probe, "video")) {
        throw StateError(QStringLiteral("영상이 없습니다."));
    }
    const double length = media_probe::duration(result.probe);
    result.thumbnail = co_await tools.frame(held.childPath(0), std::min(1.0, length / 10), 144, &held);
    described().insert(key, result);
    co_return result;
}

QCoro::Task<void> Mp4Controller::play() { return openInProgram(finished_); }

QCoro::Task<void> Mp4Controller::openFolder() { return openInProgram(finished_.isEmpty() ? QString() : rules().dirname(finished_)); }

QCoro::Task<void> Mp4Controller::openInProgram(QString path) {
    if (path.isEmpty()) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    return reportFailure(this, QStringLiteral("열기 실패: "), services::programOpener().open(path), inPlace());
}

QCoro::Task<void> Mp4Controller::merge() {
    progress_ = 0;
    message_ = QStringLiteral("준비 중");
    finished_.clear();
    stop_ = std::make_shared<MergeStop>();
    started_.start();
    setBusy(true);
    return untilDone(QStringLiteral("실패: "), mergeListed());
}

// Progress changes the message and the bar, never the list.
QCoro::Task<void> Mp4Controller::mergeListed() {
    const WorkScope::Token token = work_.token();
    const QStringList inputs = files();
    const QString output = merge_checks::checkMerge(workspace_, inputs, outputFolder_, outputName_);
    const VideoTools::Progress onProgress = [this, token](double fraction, const QString& label) {
        if (!token.ended()) {
            progress_ = fraction;
            const QString left = remainingText(started_.elapsed(), fraction);
            message_ = left.isEmpty() ? label : label + QStringLiteral(" · 남은 시간 ") + left;
            Q_EMIT changed();
        }
    };
    // The checks above looked at paths; the merge reaches each input again from the root itself.
    const std::optional<QString> root = workspace_ ? std::optional(workspace_->root()) : std::nullopt;
    const std::shared_ptr<MergeStop> stop = stop_;
    bool cancelled = false;
    VideoTools tools;
    try {
        co_await tools.merge(inputs, output, onProgress, root, stop);
    } catch (const std::exception&) {
        if (!stop->stopped()) {
            throw;
        }
        cancelled = true;
    }
    if (token.ended()) {
        co_return;
    }
    if (cancelled) {
        progress_ = 0;
        message_ = QStringLiteral("병합을 취소했습니다. 저장한 파일은 없습니다.");
        co_return;
    }
    finished_ = output;
    if (onRefresh_) {
        co_await onRefresh_();
    }
}

} // namespace quorvia
