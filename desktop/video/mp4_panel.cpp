/*
 * Lays out a title at the top of the panel, with a stretch taking the height below, and keeps the
 * workspace and refresh callback passed in.
 */
#include "mp4_panel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quorvia {

Mp4Panel::Mp4Panel(ManagedWorkspace workspace, Refresh onRefresh, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), onRefresh_(std::move(onRefresh)) {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("MP4 병합"), this);
    heading->setProperty("role", "title");
    layout->addWidget(heading);
    layout->addStretch();
}

} // namespace quorvia
