#include "app_frame.h"

#include "widgets/theme.h"
#include "workspace_gate.h"

#include <QApplication>
#include <QLocale>

#include <QVBoxLayout>

namespace quorvia {

QuorviaApp::QuorviaApp(QWidget* parent) : QWidget(parent) {
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvia"));
    // The toolkit's own texts (context menus, its tooltips) come from its one supported locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        applyTheme(*app);
    }
    home_ = new WorkspaceGate(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(home_);
}

} // namespace quorvia
