#include "managed_shell.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvia {

ManagedFolderShell::ManagedFolderShell(ManagedWorkspace workspace, QString notice, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), message_(std::move(notice)) {
    auto* v = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Quorvia"), this);
    title->setProperty("role", "title");
    v->addWidget(title);
    auto* pathBar = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(icons::pixmap(icons::Glyph::FolderOutline, scheme().onSurfaceVariant, 20));
    pathBar->addWidget(icon);
    auto* path = new QLabel(workspace_.root(), this);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathBar->addWidget(path, 1);
    v->addLayout(pathBar);
    banner_ = new QLabel(this);
    banner_->setWordWrap(true);
    v->addWidget(banner_);
    v->addStretch();
    redraw();
}

void ManagedFolderShell::redraw() {
    banner_->setText(message_);
    banner_->setVisible(!message_.isEmpty());
}

} // namespace quorvia
