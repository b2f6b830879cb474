#include "gate/workspace_gate.h"

#include <QVBoxLayout>

namespace quorvia {

WorkspaceGate::WorkspaceGate(QWidget* parent) : QWidget(parent), state_(new WorkspaceGateState(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(state_);
}

} // namespace quorvia
