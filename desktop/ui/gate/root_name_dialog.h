#pragma once

#include "gate/root_name_dialog_state.h"

#include <QDialog>

namespace quorvia {

// Asks for the root's folder name, with the live rules message and the path preview.
class RootNameDialog : public QDialog {
    Q_OBJECT
public:
    RootNameDialog(const QString& documents, QWidget* parent);
    RootNameDialogState* state() const { return state_; }
    // The accepted name; empty when the dialog closed without one.
    const QString& chosenName() const { return chosen_; }
    // "기존 폴더 사용" closed the dialog: a moved root is to be chosen instead.
    bool existingWanted() const { return existing_; }

private:
    RootNameDialogState* state_;
    QString chosen_;
    bool existing_ = false;
};

} // namespace quorvia
