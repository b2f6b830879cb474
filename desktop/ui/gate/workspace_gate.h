#pragma once

#include "workspace/workspace.h"

#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace quorvia {

class BusyIndicator;
class _WorkspaceGateState;

// The first screen: restores the remembered root or creates one, then opens it and shows the
// main screen in its own place.
class WorkspaceGate : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceGate(QWidget* parent = nullptr);
    _WorkspaceGateState* state() const { return state_; }

private:
    _WorkspaceGateState* state_;
};

class _WorkspaceGateState : public QWidget {
    Q_OBJECT
public:
    explicit _WorkspaceGateState(QWidget* parent);

    const std::optional<ManagedWorkspace>& workspace() const { return workspace_; }
    bool busy() const { return busy_; }
    const QString& message() const { return message_; }
    // The main screen, once the root is open.
    QWidget* mainScreen() const { return mainScreen_; }

    QCoro::Task<void> load();
    QCoro::Task<void> create();
    QCoro::Task<void> openWorkspace(ManagedWorkspace workspace);

private:
    void redraw();
    void setState(bool busy, const QString& message);
    // Shows the root-name dialog; the accepted name, or nothing.
    QCoro::Task<std::optional<QString>> askName();

    std::optional<ManagedWorkspace> workspace_;
    bool busy_ = true;
    QString message_ = QStringLiteral("루트 폴더 설정 확인 중");

    QStackedLayout* pages_;
    QLabel* messageLabel_;
    BusyIndicator* progress_;
    QPushButton* createButton_;
    QWidget* mainScreen_ = nullptr;
};

class _RootNameDialogState;

// Asks for the root's folder name, with the live rules message and the path preview.
class RootNameDialog : public QDialog {
    Q_OBJECT
public:
    RootNameDialog(const QString& documents, QWidget* parent);
    _RootNameDialogState* state() const { return state_; }
    // The accepted name; empty when the dialog closed without one.
    const QString& chosenName() const { return chosen_; }

private:
    _RootNameDialogState* state_;
    QString chosen_;
};

class _RootNameDialogState : public QWidget {
    Q_OBJECT
public:
    _RootNameDialogState(const QString& documents, QWidget* parent);
    const QString& name() const { return name_; }
    QLineEdit* field() const { return field_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* createButton() const { return create_; }
    QLabel* errorLine() const { return error_; }
    QLabel* preview() const { return preview_; }

private:
    void redraw();

    QString documents_;
    QString name_ = QStringLiteral("Quorvia");
    QLineEdit* field_;
    QLabel* error_;
    QLabel* preview_;
    QPushButton* later_;
    QPushButton* create_;
};

} // namespace quorvia
