#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quorvia {

// Names as people sort them: numbers by value ("2" before "10"), letters without regard to case.
int compareNames(QStringView a, QStringView b);
// Folders below `root` by name, one level at a time, so that a folder's subfolders follow it.
QStringList sortedByName(const QStringList& folders, const QString& root);

} // namespace quorvia
