#pragma once

#include <QCoroTask>
#include <QDialog>

class QListWidget;
class QPushButton;

namespace quorvia {

class ShellController;

// The documents that could not be read, each with its reason, a page at a time.
class UnreadDocumentsDialog : public QDialog {
    Q_OBJECT
public:
    UnreadDocumentsDialog(ShellController* controller, QWidget* parent);
    QListWidget* list() const { return list_; }

private:
    QCoro::Task<void> showMore();

    ShellController* controller_;
    QListWidget* list_;
    QPushButton* more_;
};

} // namespace quorvia
