#pragma once

#include "gate/root_name_dialog.h"
#include "gate/workspace_gate_state.h"

#include <QWidget>

namespace quorvia {

// The first screen: restores the remembered root or creates one, then opens it and shows the
// main screen in its own place. Asks for a new root's name with a RootNameDialog.
class WorkspaceGate : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceGate(QWidget* parent = nullptr);
    WorkspaceGateState* state() const { return state_; }

private:
    WorkspaceGateState* state_;
};

} // namespace quorvia
