#pragma once

#include "workspace/workspace.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace quorvia {

// The MP4 merge panel of the main screen.
class Mp4Panel : public QWidget {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;
    Mp4Panel(ManagedWorkspace workspace, Refresh onRefresh, QWidget* parent = nullptr);

private:
    ManagedWorkspace workspace_;
    Refresh onRefresh_;
};

} // namespace quorvia
