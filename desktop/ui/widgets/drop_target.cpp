#include "drop_target.h"

#include "errors.h"
#include "platform/platform.h"
#include "theme.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QMimeData>

namespace quorvia {

DropTarget::DropTarget(QWidget* target, std::function<void(const QList<QUrl>&)> dropped)
    : QObject(target), target_(target), outline_(new QFrame(target)), dropped_(std::move(dropped)) {
    target->setAcceptDrops(true);
    outline_->setObjectName(QStringLiteral("dropOutline"));
    // The outline lies on top of the target's content, so mouse events must pass through it.
    outline_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QColor wash = scheme().primary;
    wash.setAlpha(28);
    // HexArgb keeps the alpha of 28 out of 255; the plain name() would drop it.
    outline_->setStyleSheet(QStringLiteral("#dropOutline { border: 2px dashed %1; border-radius: 12px; background: %2; }")
                                .arg(scheme().primary.name(), wash.name(QColor::HexArgb)));
    outline_->hide();
    // Drag events go to the deepest widget that takes drops; the application sees them all.
    qApp->installEventFilter(this);
}

DropTarget::~DropTarget() { qApp->removeEventFilter(this); }

bool DropTarget::highlighted() const { return outline_->isVisible(); }

bool DropTarget::concerns(QObject* watched) const {
    // The application filter also sees objects that are not widgets, such as windows; this test
    // makes the cast below valid.
    if (!target_ || !target_->isVisible() || !watched->isWidgetType()) {
        return false;
    }
    const auto* widget = static_cast<QWidget*>(watched);
    return widget == target_ || target_->isAncestorOf(widget);
}

void DropTarget::setHighlighted(bool on) {
    if (on) {
        // Recomputed at every highlight, so it follows a resized target: 400 by 300 gives 392 by
        // 292 at (4, 4).
        outline_->setGeometry(target_->rect().adjusted(4, 4, -4, -4));
        outline_->raise();
    }
    outline_->setVisible(on);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // A drag that started in this window (rows of its own list) brings nothing in.
        if (!concerns(watched) || !drag->mimeData()->hasUrls() || drag->source()) {
            return false;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        setHighlighted(true);
        return true;
    }
    case QEvent::DragLeave:
        if (concerns(watched)) {
            setHighlighted(false);
        }
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!concerns(watched) || !drop->mimeData()->hasUrls() || drop->source()) {
            return false;
        }
        setHighlighted(false);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        dropped_(drop->mimeData()->urls());
        return true;
    }
    default:
        return false;
    }
}

} // namespace quorvia
