#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace quorvia::platform {

// Change notification for a folder and everything beneath it, folders created later included,
// for every kind of change (created, modified, attributes, deleted, moved). Each event names
// the path that changed. Links are not followed.
class TreeWatch : public QObject {
    Q_OBJECT
public:
    // Starts watching; throws when the watch can't be started at all.
    // Folders whose path lies beneath `skipBeneath` are not watched (their events would be ignored).
    TreeWatch(const QString& root, const QString& skipBeneath, QObject* parent = nullptr);
    ~TreeWatch() override;

Q_SIGNALS:
    void changed(const QString& path);
    // The watch broke, or some folders are not watched (the system's limit of watches reached):
    // events may be missing. The text is the user's, ready to show.
    void failed(const QString& error);

private:
    struct Private;
    std::shared_ptr<Private> d; // shared with the walk that adds the first watches

};

// Tests only: the next `watches` folders are watched, those after them are refused as when the
// system's limit of watches is reached (POSIX; one watch serves a whole tree on Windows); -1 lifts it.
void limitWatchesForTest(int watches);

} // namespace quorvia::platform
