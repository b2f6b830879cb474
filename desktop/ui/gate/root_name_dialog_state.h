#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace quorvia {

// The root-name dialog's state and its content: the name field, the rules message under it, the
// path preview and the buttons: later, take up an existing root, create.
class RootNameDialogState : public QWidget {
    Q_OBJECT
public:
    RootNameDialogState(const QString& documents, QWidget* parent);
    const QString& name() const { return name_; }
    QLineEdit* field() const { return field_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* useExistingButton() const { return useExisting_; }
    QLabel* errorLine() const { return error_; }
    QLabel* preview() const { return preview_; }

private:
    void buildNameField(QVBoxLayout* layout);
    QHBoxLayout* buildActions();
    void redraw();

    QString documents_;
    QString name_ = QStringLiteral("Quorvia");
    QLineEdit* field_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* preview_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* useExisting_ = nullptr;
};

} // namespace quorvia
