#pragma once

#include "workspace/dropped_files.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QFrame;
class QWidget;

namespace quorvia {

// Files dragged from a file manager onto `target` or anything inside it: the target is outlined
// while they hover, and `dropped` gets the URLs, over a text field inside it too.
class DropTarget : public QObject {
    Q_OBJECT
public:
    DropTarget(QWidget* target, std::function<void(const QList<QUrl>&)> dropped);
    ~DropTarget() override;

    bool highlighted() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool concerns(QObject* watched) const;
    void setHighlighted(bool on);

    QPointer<QWidget> target_;
    QFrame* outline_;
    std::function<void(const QList<QUrl>&)> dropped_;
};

} // namespace quorvia
