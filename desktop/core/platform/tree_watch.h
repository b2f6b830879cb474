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
    // The watch broke (for example too many folders to watch); no further events may come.
    void failed(const QString& error);

private:
    struct Private;
    std::shared_ptr<Private> d; // shared with the walk that adds the first watches

};

} // namespace quorvia::platform
