#include "app_frame.h"

#include "widgets/theme.h"
#include "workspace_gate.h"

#include <QApplication>

#include <QVBoxLayout>

namespace quorvia {

QuorviaApp::QuorviaApp(QWidget* parent) : QWidget(parent) {
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvia"));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        applyTheme(*app);
    }
    home_ = new WorkspaceGate(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(home_);
}

} // namespace quorvia
