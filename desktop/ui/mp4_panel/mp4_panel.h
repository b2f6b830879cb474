#pragma once

#include "work_scope.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quorvia {

// Collects MP4 files in play order and merges them into one new file inside the root.
class Mp4Panel : public QWidget {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;
    Mp4Panel(std::optional<ManagedWorkspace> workspace, Refresh onRefresh, QWidget* parent = nullptr);

    const QStringList& files() const { return files_; }
    const QString& outputFolder() const { return outputFolder_; }
    const QString& outputName() const { return outputName_; }
    const QString& outputPath() const { return outputPath_; }
    const QString& message() const { return message_; }
    bool busy() const { return busy_; }
    double progress() const { return progress_; }

    void setOutputName(const QString& name);
    void updateOutput();
    void moveFile(int position, int step);
    void remove(int position);

    QCoro::Task<void> add();
    // Files dropped onto the panel: MP4 files join the list as if chosen in the dialog.
    QCoro::Task<void> addDropped(QList<QUrl> urls);
    QCoro::Task<void> save();
    QCoro::Task<void> checkFfmpeg();
    QCoro::Task<void> merge();

Q_SIGNALS:
    void redrawn();

private:
    // The scrolling page that holds everything; builders below fill it from top to bottom.
    QWidget* buildPage();
    void buildHeading(QWidget* page, QVBoxLayout* layout);
    void buildFileList(QWidget* page, QVBoxLayout* layout);
    void buildOutput(QWidget* page, QVBoxLayout* layout);
    void buildProgress(QWidget* page, QVBoxLayout* layout);
    void connectActions();

    QCoro::Task<void> addChosenFiles();
    QCoro::Task<void> addFromDrop(QList<QUrl> urls);
    QCoro::Task<void> addFiles(QStringList chosen, QString refusal = {});
    QCoro::Task<void> chooseOutputFolder();
    QCoro::Task<void> checkTools();
    QCoro::Task<void> mergeListed();
    // Awaits an action that made the panel busy; afterwards it is idle again, however the action ended.
    QCoro::Task<void> untilDone(QString prefix, QCoro::Task<void> action);
    // Shows a failure in the panel's message box, followed by `suffix`.
    std::function<void(const QString&)> inPlace(QString suffix = {});
    void redraw();
    void redrawCards();

    std::optional<ManagedWorkspace> workspace_;
    Refresh onRefresh_;
    QStringList files_;
    QString outputFolder_;
    QString outputName_ = QStringLiteral("merged.mp4");
    QString outputPath_;
    QString message_ = QStringLiteral("MP4 파일을 추가하고 위에서 아래 순서로 병합하세요.");
    bool busy_ = false;
    double progress_ = 0;
    WorkScope imports_; // ends the imports with the panel

    QPushButton* addButton_;
    QPushButton* checkButton_;
    QWidget* cards_;
    QVBoxLayout* cardsLayout_;
    QPushButton* saveButton_;
    QLineEdit* nameField_;
    QLabel* pathLabel_;
    QPushButton* mergeButton_;
    QProgressBar* progressBar_;
    QPlainTextEdit* messageBox_;
};

} // namespace quorvia
