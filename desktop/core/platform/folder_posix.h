#pragma once

// The POSIX side of a held folder, for the platform layer's own files (the tree watch adds its
// watches on the descriptor).

#include "platform.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <unistd.h>

namespace quorvia::platform {

// One entry as the system calls take it: a name in the folder open at `dir` (AT_FDCWD for a
// path), and the path that messages show.
struct Place {
    int dir;
    QByteArray name;
    QString shown;
};

struct Folder::Handle {
    Handle(int descriptor, QString shown) : fd(descriptor), path(std::move(shown)) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    int fd;
    QString path;
    mutable std::mutex listing;

    Place place(const QString& name) const;
};

} // namespace quorvia::platform
