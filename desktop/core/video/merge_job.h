#pragma once

#include "json_file.h"
#include "platform/held_inputs.h"
#include "platform/platform.h"
#include "video/video_tools.h"

#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace quorvia {

// One merge of MP4 files into a new one, in its steps: the request checked, the inputs probed,
// the inputs joined by stream copy when they are alike, else the tools checked and each input
// re-encoded to one format first, the result verified and then published under the output's
// name. The result is written in the output's folder under a hidden name of ours and renamed
// once it passed; it and the working folder go however else the merge ends. The inputs are
// opened when it starts and held until it ends: FFmpeg reads what was opened, wherever the paths
// lead since.
class MergeJob {
public:
    // With a root, each input and the output's folder are reached from the root without a link.
    MergeJob(QStringList inputs, QString output, VideoTools::Progress onProgress, std::optional<QString> root,
             std::shared_ptr<MergeStop> stop = nullptr);

    ~MergeJob();
    MergeJob(const MergeJob&) = delete;
    MergeJob& operator=(const MergeJob&) = delete;

    QCoro::Task<void> run();

private:
    void report(double fraction, const QString& label) const;
    // The same progress from `start` to `start + span` while a join runs.
    std::function<void(double)> joinProgress(double start, double span) const;
    std::function<void(double)> partProgress(qsizetype index, const QString& codec) const;

    void checkRequest();
    void holdInputs();
    QCoro::Task<void> probeInputs();
    void openWorkFolder();
    // The hidden result in the output's folder, created for the first join to write.
    void createResult();
    // Removes what the merge keeps on disk; nothing once published.
    void discard() noexcept;
    // Can the inputs be joined as they are: none has a reason against it (media_probe::copyBlocker).
    bool alike() const;
    // Joins the inputs by stream copy; false, leaving no result behind, when FFmpeg refuses.
    QCoro::Task<bool> copyStreams();
    QCoro::Task<void> reEncode();
    // Re-encodes one input with the chosen encoder, or with libx264 when the graphics card fails.
    QCoro::Task<void> convertPart(qsizetype index);
    QCoro::Task<void> encodePart(qsizetype index, QString codec);
    QStringList partArguments(qsizetype index, const QString& codec) const;
    QString partPath(qsizetype index) const;
    QCoro::Task<void> join(QStringList files, double start, double span, bool copying);
    QCoro::Task<void> verify();
    QCoro::Task<void> publish();

    VideoTools tools_;
    QStringList inputs_;
    QString output_;
    VideoTools::Progress onProgress_;
    std::optional<QString> root_;
    std::shared_ptr<MergeStop> stop_;

    QString current_; // the current folder, for relative paths
    QString target_;  // the output, absolute
    // The output's folder as it was when the merge began: the result goes there, wherever the
    // folder's path leads by the end.
    std::optional<platform::Folder> outputFolder_;
    std::optional<platform::Folder> rootFolder_;
    platform::HeldInputs held_; // the inputs, in order
    QString encoder_;
    QList<Json> probes_;
    QList<double> durations_;
    double total_ = 0;
    double finished_ = 0; // seconds of input re-encoded so far
    QSize frame_;         // of every re-encoded part
    QString rate_;        // frames a second of every re-encoded part
    std::unique_ptr<QTemporaryDir> work_; // outside the root: in the system's temporary folder
    QString pending_;                     // the result's hidden name in the output's folder; empty once gone
    qsizetype resultIndex_ = -1;          // among held_
    QString result_;                      // as FFmpeg reaches it
};

} // namespace quorvia
