#include "video/mp4_controller.h"

#include "errors.h"
#include "platform/platform.h"
#include "services.h"
#include "user_action.h"
#include "video/merge_checks.h"
#include "video/video_tools.h"
#include "workspace/dropped_files.h"
#include "workspace/import_flow.h"
#include "workspace/import_report.h"

namespace quorvia {

Mp4Controller::Mp4Controller(std::optional<ManagedWorkspace> workspace, Refresh onRefresh, QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), onRefresh_(std::move(onRefresh)) {
    if (workspace_) {
        outputFolder_ = rules().join(workspace_->folder(QStringLiteral("MP4")), ManagedWorkspace::outputName());
    }
    outputPath_ = merge_checks::outputPath(outputFolder_, outputName_);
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
    if (busy_ || position < 0 || position >= files_.size() || position + step < 0 || position + step >= files_.size()) {
        return;
    }
    files_.insert(position + step, files_.takeAt(position));
    Q_EMIT filesChanged();
}

void Mp4Controller::remove(int position) {
    if (!busy_ && position >= 0 && position < files_.size()) {
        files_.removeAt(position);
        Q_EMIT filesChanged();
        Q_EMIT changed(); // whether a merge can start
    }
}

void Mp4Controller::setBusy(bool busy) {
    busy_ = busy;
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
    const QStringList extensions{QStringLiteral("mp4")};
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
    const DroppedFiles dropped = sortDropped(urls, {QStringLiteral("mp4")});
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
    files_ += collected;
    if (!report.plain()) {
        message_ = report.line(folder);
    }
    Q_EMIT filesChanged();
    Q_EMIT changed();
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

QCoro::Task<void> Mp4Controller::merge() {
    progress_ = 0;
    message_ = QStringLiteral("준비 중");
    setBusy(true);
    return untilDone(QStringLiteral("실패: "), mergeListed());
}

// Progress changes the message and the bar, never the list.
QCoro::Task<void> Mp4Controller::mergeListed() {
    const WorkScope::Token token = work_.token();
    const QStringList inputs = files_;
    const QString output = merge_checks::checkMerge(workspace_, inputs, outputFolder_, outputName_);
    const VideoTools::Progress onProgress = [this, token](double fraction, const QString& label) {
        if (!token.ended()) {
            progress_ = fraction;
            message_ = label;
            Q_EMIT changed();
        }
    };
    // The checks above looked at paths; the merge reaches each input again from the root itself.
    const std::optional<QString> root = workspace_ ? std::optional(workspace_->root()) : std::nullopt;
    VideoTools tools;
    co_await tools.merge(inputs, output, onProgress, root);
    if (!token.ended() && onRefresh_) {
        co_await onRefresh_();
    }
}

} // namespace quorvia
