#pragma once

#include "workspace/workspace.h"

#include <QWidget>

class QLabel;

namespace quorvia {

// The main screen of an open root.
class ManagedFolderShell : public QWidget {
    Q_OBJECT
public:
    ManagedFolderShell(ManagedWorkspace workspace, QString notice, QWidget* parent = nullptr);

    const ManagedWorkspace& workspace() const { return workspace_; }
    const QString& message() const { return message_; }

private:
    void redraw();

    ManagedWorkspace workspace_;
    QString message_;
    QLabel* banner_;
};

} // namespace quorvia
