#pragma once

#include "video/clip_list.h"
#include "work_scope.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace quorvia {

class MergeStop;

// The MP4 panel's state and commands: the clips in play order (a list model with what each clip
// is), where the merged file goes, and the merge with its progress, its time left and its stop.
// The panel binds to it; its work ends with it.
class Mp4Controller : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;
    Mp4Controller(std::optional<ManagedWorkspace> workspace, Refresh onRefresh, QObject* parent = nullptr);
    // Ends the reading of a clip that is under way.
    ~Mp4Controller() override;

    const QStringList& files() const { return clips_->paths(); }
    // The clips as rows, each described in the background once added.
    ClipList* clips() const { return clips_; }
    const QString& outputFolder() const { return outputFolder_; }
    const QString& outputName() const { return outputName_; }
    const QString& outputPath() const { return outputPath_; }
    const QString& message() const { return message_; }
    bool busy() const { return busy_; }
    double progress() const { return progress_; }
    bool canMerge() const { return !busy_ && !files().isEmpty() && !outputPath_.isEmpty(); }
    bool canCancel() const;
    // The file the last merge wrote, until the next one starts; empty when none did.
    const QString& finished() const { return finished_; }
    // The clips the list's description has yet to read (0 once every row is described).
    int describing() const;

    void setOutputName(const QString& name);
    void moveFile(int position, int step);
    void remove(int position);
    // Stops the running merge: FFmpeg ended, its working folder removed, nothing written.
    void cancel();

    // "약 1분 5초", from the time a merge took so far and its finished fraction; empty while too
    // little is known to tell.
    static QString remainingText(qint64 elapsedMs, double fraction);

    // Each reports its own failure in the message.
    QCoro::Task<void> add();
    // MP4 files dropped onto the panel join the list as if chosen in the dialog.
    QCoro::Task<void> addDropped(QList<QUrl> urls);
    QCoro::Task<void> chooseOutputFolder();
    QCoro::Task<void> checkFfmpeg();
    QCoro::Task<void> merge();
    // The finished merge's file in its program, or its folder.
    QCoro::Task<void> play();
    QCoro::Task<void> openFolder();

Q_SIGNALS:
    // The message, the progress, the output or busy changed.
    void changed();
    // The list of clips changed (or whether it can be edited).
    void filesChanged();

private:
    void updateOutput();
    QCoro::Task<void> addChosenFiles();
    QCoro::Task<void> addFromDrop(QList<QUrl> urls);
    QCoro::Task<void> addFiles(QStringList chosen, QString refusal = {});
    QCoro::Task<void> pickOutputFolder();
    QCoro::Task<void> checkTools();
    QCoro::Task<void> mergeListed();
    // Awaits an action that made the panel busy; afterwards it is idle again, however it ended.
    QCoro::Task<void> untilDone(QString prefix, QCoro::Task<void> action);
    // Shows a failure in the message, followed by `suffix`.
    std::function<void(const QString&)> inPlace(QString suffix = {});
    void setBusy(bool busy);
    // Describes the rows not yet described, one clip at a time.
    QCoro::Task<void> describeWaiting();
    QCoro::Task<ClipList::Described> describeClip(QString path, std::shared_ptr<MergeStop> stop);
    QCoro::Task<void> openInProgram(QString path);

    std::optional<ManagedWorkspace> workspace_;
    Refresh onRefresh_;
    ClipList* clips_;
    std::set<int> tried_; // ids of the rows described or being described
    bool describing_ = false;
    // The clip being described and what ends its FFmpeg runs when it leaves the list or the
    // controller goes.
    int describingId_ = 0;
    std::shared_ptr<MergeStop> describeStop_;
    std::shared_ptr<MergeStop> stop_; // of the running merge
    QElapsedTimer started_;
    QString finished_;
    QString outputFolder_;
    QString outputName_ = QStringLiteral("merged.mp4");
    QString outputPath_;
    QString message_ = QStringLiteral("MP4 파일을 추가하고 위에서 아래 순서로 병합하세요.");
    bool busy_ = false;
    double progress_ = 0;
    WorkScope work_;
};

} // namespace quorvia
