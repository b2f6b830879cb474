#pragma once

#include "workspace/scanned_files.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace quorvia {

// A row of the file view: the file, what its check found of it, and whether it is one of the
// view's own kinds or one of the other files of the category folder ("기타 파일").
struct FileRow {
    QString path;
    qint64 size = -1;     // -1 until the file was looked at
    qint64 modified = 0;  // microseconds since 1970-01-01 UTC
    bool other = false;

    bool operator==(const FileRow&) const = default;
};

// The file view's columns, in their order.
enum class FileColumn { Name, Folder, Size, Modified, Kind };
constexpr int fileColumnCount = 5;

struct FileSort {
    FileColumn column = FileColumn::Name;
    bool descending = false;

    // Size and date are known only after the rows' check.
    bool needsStatus() const { return column == FileColumn::Size || column == FileColumn::Modified; }
    bool operator==(const FileSort&) const = default;
};

// The extension of a file name, lower case, without the dot; empty when it has none.
QString fileExtension(const QString& path);

// A file's size as the file view and the preview say it: "12 KB", "3.4 MB".
QString sizeLine(qint64 bytes);
// A moment of a file (its change, its making) in local time: "2026-03-04 14:05".
QString modifiedLine(qint64 micros);

// Orders `rows` (files below `root`): the view's own kinds before the other files, each group by
// the column, names and folders in the order people read them (the Korean collation, numbers by
// value: 회의록 2 before 회의록 10), ties by name, then path. Meant for a worker: a million rows take a while.
// `stale` is asked now and then while the keys are made; when it answers true the work stops early.
void sortFileRows(QList<FileRow>& rows, const FileSort& sort, const QString& root,
                  const std::function<bool()>& stale = {});

// The order sortFileRows gives the rows of `places` in `files` (`other[k]` telling whether
// places[k] is one of the other files), as positions in `places`. The names and folders are put in
// order once per walk (on the first call); each call after that only sorts integers.
std::vector<quint32> orderOfListed(const ScannedFiles& files, const std::vector<quint32>& places,
                                   const std::vector<bool>& other, const FileSort& sort);

// Fills in each row's size and date; a file gone since its check keeps none (-1).
void lookAtFiles(QList<FileRow>& rows, const std::function<bool()>& stale = {});

} // namespace quorvia
