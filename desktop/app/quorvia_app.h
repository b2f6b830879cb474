#pragma once

#include <QWidget>

namespace quorvia {

class WorkspaceGate;

// Qt's own Korean texts, installed once; false when no translation file was found.
bool installToolkitTranslations();

// The application frame: its only screen is the workspace gate, which decides what follows.
class QuorviaApp : public QWidget {
    Q_OBJECT
public:
    explicit QuorviaApp(QWidget* parent = nullptr);
    WorkspaceGate* home() const { return home_; }

private:
    WorkspaceGate* home_;
};

} // namespace quorvia
