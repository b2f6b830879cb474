#pragma once

#include "video/mp4_controller.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quorvia {

class ClipView;

// Collects MP4 files in play order and merges them into one new file inside the root: the
// controller's state, drawn.
class Mp4Panel : public QWidget {
    Q_OBJECT
public:
    using Refresh = Mp4Controller::Refresh;
    Mp4Panel(std::optional<ManagedWorkspace> workspace, Refresh onRefresh, QWidget* parent = nullptr);

    Mp4Controller* controller() const { return controller_; }
    // The clips as cards, a view on the controller's list.
    ClipView* cards() const { return cards_; }
    const QStringList& files() const { return controller_->files(); }
    const QString& outputFolder() const { return controller_->outputFolder(); }
    const QString& outputName() const { return controller_->outputName(); }
    const QString& outputPath() const { return controller_->outputPath(); }
    const QString& message() const { return controller_->message(); }
    bool busy() const { return controller_->busy(); }
    double progress() const { return controller_->progress(); }

    void setOutputName(const QString& name) { controller_->setOutputName(name); }
    void moveFile(int position, int step) { controller_->moveFile(position, step); }
    void remove(int position) { controller_->remove(position); }

    QCoro::Task<void> add() { return controller_->add(); }
    QCoro::Task<void> addDropped(QList<QUrl> urls) { return controller_->addDropped(std::move(urls)); }
    QCoro::Task<void> save() { return controller_->chooseOutputFolder(); }
    QCoro::Task<void> checkFfmpeg() { return controller_->checkFfmpeg(); }
    QCoro::Task<void> merge() { return controller_->merge(); }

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
    void redraw();

    Mp4Controller* controller_;
    QPushButton* addButton_;
    QPushButton* checkButton_;
    ClipView* cards_;
    QPushButton* saveButton_;
    QLineEdit* nameField_;
    QLabel* pathLabel_;
    QPushButton* mergeButton_;
    QPushButton* cancelButton_;
    QPushButton* playButton_;
    QPushButton* folderButton_;
    QProgressBar* progressBar_;
    QPlainTextEdit* messageBox_;
};

} // namespace quorvia
