#pragma once

#include "search/search_query.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvia {

// The files of a walk, kept compactly for roots of a million files: the folders that hold them
// once, each file's name in one buffer with its size and time of change, and the search key of its
// path below the root in another (SearchKey's form), so that a search only compares. A walk's are
// sorted by the lower-cased path below the root. Read-only once made; copies share it.
class ScannedFiles {
public:
    class Builder;

    ScannedFiles() = default;
    // Paths given whole (all below `root`), in their order; sizes and times unknown.
    static ScannedFiles ofPaths(const QString& root, const QStringList& paths);

    qsizetype size() const { return d_ ? static_cast<qsizetype>(d_->files.size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    const QString& root() const;
    QString path(qsizetype i) const;
    QString relativePath(qsizetype i) const;
    QStringView name(qsizetype i) const { return nameIn(*d_, i); }
    // The folder that holds it, absolute, and its number among folders().
    const QString& folder(qsizetype i) const { return d_->folders[d_->files[i].folder]; }
    quint32 folderNumber(qsizetype i) const { return d_->files[i].folder; }
    // The folders that hold the files (and perhaps a few more); the root first.
    const QStringList& folders() const;
    // Size and time of change as the walk looked at them; a size of -1 when it could not.
    qint64 fileSize(qsizetype i) const { return d_->files[i].size; }
    qint64 modifiedMicros(qsizetype i) const { return d_->files[i].modified; }
    // The search key of its path below the root.
    QStringView key(qsizetype i) const { return d_->keys.at(i); }
    // The place of `path`, or -1.
    qsizetype indexOf(const QString& path) const;
    QStringList paths() const;
    // What its buffers take, for measurements.
    qsizetype bytes() const;

    // The file view's orders of the walk's files as ranks: each file's place among all of them by
    // name, and each folder's by its name (equal names the same). Made by `make` on the first call
    // (a worker's: a million names take seconds), then shared by every copy.
    struct Order {
        std::vector<quint32> nameRanks;   // by file
        std::vector<quint32> folderRanks; // by folder number
    };
    const Order& order(const std::function<Order(const ScannedFiles&)>& make) const;

private:
    struct File {
        qint64 size;
        qint64 modified;
        quint32 folder;  // in folders
        quint32 nameEnd; // in names, where the next name starts
    };
    struct Data {
        QString root;
        QStringList folders; // absolute; each file's folder by its place
        QStringList prefixes; // of each folder: the key of what its files' paths relative to the root begin with
        QStringList lowerPrefixes; // of each folder: what its files' paths below the root begin with, lower case
        QString names;
        std::vector<File> files;
        SearchKeys keys;
        bool sorted = false;
        mutable std::once_flag ordered;
        mutable Order order;
    };
    explicit ScannedFiles(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
    static QStringView nameIn(const Data& d, qsizetype i);
    // Compares the lower-cased path below the root of file `i` with `lowered`, as the sort does.
    static int compareBelowRoot(const Data& d, qsizetype i, QStringView lowered);

    std::shared_ptr<const Data> d_;
};

// Collects the files of a walk in any order; `finish` sorts them and makes their keys.
class ScannedFiles::Builder {
public:
    explicit Builder(QString root);
    // A folder whose files follow, by the number to give them; the root is folder 0.
    quint32 addFolder(const QString& path);
    void add(quint32 folder, QStringView name, qint64 size, qint64 modifiedMicros);
    // `sort`: by the lower-cased path below the root (equal ones in the order added); else as added.
    ScannedFiles finish(bool sort = true);

private:
    struct Added {
        qint64 size;
        qint64 modified;
        quint32 folder;
        quint32 nameStart;
        quint32 nameLength;
    };
    std::unique_ptr<Data> d_;
    QString names_;
    std::vector<Added> added_;
};

} // namespace quorvia
