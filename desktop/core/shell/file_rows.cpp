#include "shell/file_rows.h"

#include "platform/platform.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace quorvia {

QString fileExtension(const QString& path) {
    const QString name = rules().basename(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

QString sizeLine(qint64 bytes) {
    const QLocale numbers(QLocale::English);
    if (bytes < 1024 * 1024) {
        return QStringLiteral("%1 KB").arg(numbers.toString((bytes + 1023) / 1024));
    }
    return QStringLiteral("%1 MB").arg(numbers.toString(static_cast<double>(bytes) / (1024 * 1024), 'f', 1));
}

QString modifiedLine(qint64 micros) {
    return QDateTime::fromMSecsSinceEpoch(micros / 1000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

namespace {

QCollator readingOrder() {
    QCollator collator{QLocale(QLocale::Korean, QLocale::SouthKorea)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

QString folderOf(const QString& root, const QString& path) { return rules().relative(root, rules().dirname(path)); }

} // namespace

void sortFileRows(QList<FileRow>& rows, const FileSort& sort, const QString& root, const std::function<bool()>& stale) {
    const QCollator collator = readingOrder();
    // Each row's keys are made once; the sort then only compares them. Rows equal in the column
    // follow their names.
    std::vector<QCollatorSortKey> names;
    std::vector<QCollatorSortKey> texts;
    const bool textual = sort.column == FileColumn::Folder || sort.column == FileColumn::Kind;
    names.reserve(rows.size());
    texts.reserve(textual ? rows.size() : 0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (stale && (i + 1) % 1024 == 0 && stale()) {
            return;
        }
        const QString& path = rows[i].path;
        names.push_back(collator.sortKey(rules().basename(path)));
        if (textual) {
            texts.push_back(collator.sortKey(sort.column == FileColumn::Folder ? folderOf(root, path) : fileExtension(path)));
        }
    }
    std::vector<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    const auto byColumn = [&](qsizetype a, qsizetype b) -> int {
        switch (sort.column) {
        case FileColumn::Size:
            return rows[a].size < rows[b].size ? -1 : rows[a].size > rows[b].size ? 1 : 0;
        case FileColumn::Modified:
            return rows[a].modified < rows[b].modified ? -1 : rows[a].modified > rows[b].modified ? 1 : 0;
        case FileColumn::Folder:
        case FileColumn::Kind:
            return texts[a].compare(texts[b]);
        case FileColumn::Name:
            break;
        }
        return 0;
    };
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (rows[a].other != rows[b].other) {
            return rows[b].other; // the other files after the view's own kinds, in either direction
        }
        int by = byColumn(a, b);
        if (by == 0) {
            by = names[a].compare(names[b]);
        }
        if (by == 0) {
            by = rows[a].path.compare(rows[b].path);
        }
        return sort.descending ? by > 0 : by < 0;
    });
    QList<FileRow> sorted;
    sorted.reserve(rows.size());
    for (const qsizetype i : order) {
        sorted.append(std::move(rows[i]));
    }
    rows = std::move(sorted);
}

void lookAtFiles(QList<FileRow>& rows, const std::function<bool()>& stale) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (stale && (i + 1) % 256 == 0 && stale()) {
            return;
        }
        try {
            const platform::FileStatus status = platform::fileStatus(rows[i].path);
            rows[i].size = status.size;
            rows[i].modified = status.modifiedMicros;
        } catch (const std::exception&) {
            rows[i].size = -1; // gone since its check: the next walk drops it
        }
    }
}

} // namespace quorvia
