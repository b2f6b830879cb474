#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quorvia {

// What a drop brings: the local files to take, and why the rest is refused (empty: nothing is).
struct DroppedFiles {
    QStringList files;
    QString refusal;
    // With `othersApart`: the local regular files of the other extensions, named in no refusal.
    QStringList others;

    // Whether there is anything to take; a drop of refused files only is an ArgumentError
    // naming them, so that the user learns why nothing happened.
    bool anyTaken() const;
};
// Sorts dropped URLs: local regular files whose extension (lower case, no dot) is in `extensions`
// are taken, in the dropped order and in native form; folders, other files and non-local
// addresses are named in the refusal; files of other extensions too, unless `othersApart`.
DroppedFiles sortDropped(const QList<QUrl>& urls, const QStringList& extensions, bool othersApart = false);

} // namespace quorvia
