#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QFrame;
class QWidget;

namespace quorvia {

// What a drop brings: the local files to take, and why the rest is refused (empty: nothing is).
struct DroppedFiles {
    QStringList files;
    QString refusal;

    // Whether there is anything to take; a drop of refused files only is an ArgumentError
    // naming them, so that the user learns why nothing happened.
    bool anyTaken() const;
};
// Sorts dropped URLs: local regular files whose extension (lower case, no dot) is in `extensions`
// are taken, in the dropped order and in native form; folders, other files and non-local
// addresses are named in the refusal.
DroppedFiles sortDropped(const QList<QUrl>& urls, const QStringList& extensions);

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
