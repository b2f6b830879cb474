#include "shell/file_rows.h"

#include "platform/platform.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDateTime>
#include <QHash>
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

namespace {

// The dense ranks of `keys` (equal keys the same rank).
std::vector<quint32> denseRanks(const std::vector<QCollatorSortKey>& keys) {
    std::vector<quint32> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<quint32> ranks(keys.size());
    quint32 rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && keys[order[k - 1]].compare(keys[order[k]]) != 0) {
            ++rank;
        }
        ranks[order[k]] = rank;
    }
    return ranks;
}

ScannedFiles::Order readingRanks(const ScannedFiles& files) {
    const QCollator collator = readingOrder();
    const auto count = static_cast<quint32>(files.size());
    std::vector<QCollatorSortKey> names;
    names.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        names.push_back(collator.sortKey(files.name(i).toString()));
    }
    // Ties by path as sortFileRows breaks them, then by place: every rank is a file's own.
    std::vector<quint32> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        int by = names[a].compare(names[b]);
        if (by == 0) {
            by = files.path(a).compare(files.path(b));
        }
        return by != 0 ? by < 0 : a < b;
    });
    ScannedFiles::Order ranked;
    ranked.nameRanks.resize(count);
    for (quint32 k = 0; k < count; ++k) {
        ranked.nameRanks[order[k]] = k;
    }
    std::vector<QCollatorSortKey> folders;
    for (const QString& folder : files.folders()) {
        folders.push_back(collator.sortKey(rules().relative(files.root(), folder)));
    }
    ranked.folderRanks = denseRanks(folders);
    return ranked;
}

} // namespace

std::vector<quint32> orderOfListed(const ScannedFiles& files, const std::vector<quint32>& places,
                                   const std::vector<bool>& other, const FileSort& sort) {
    const ScannedFiles::Order& ranked = files.order(readingRanks);
    const std::vector<quint32>& ranks = ranked.nameRanks;
    std::vector<quint32> order;
    order.reserve(places.size());
    if (sort.column == FileColumn::Name) {
        // The listed ones at their ranks, read off in order: no comparisons at all.
        constexpr quint32 none = ~quint32(0);
        std::vector<quint32> at(files.size(), none);
        for (std::size_t k = 0; k < places.size(); ++k) {
            at[ranks[places[k]]] = static_cast<quint32>(k);
        }
        for (const bool others : {false, true}) {
            const std::size_t start = order.size();
            for (const quint32 k : at) {
                if (k != none && other[k] == others) {
                    order.push_back(k);
                }
            }
            if (sort.descending) {
                std::reverse(order.begin() + static_cast<std::ptrdiff_t>(start), order.end());
            }
        }
        return order;
    }
    // Kinds by the ranks of the few extensions listed.
    std::vector<quint32> kinds;
    if (sort.column == FileColumn::Kind) {
        const QCollator collator = readingOrder();
        QHash<QString, quint32> numbers;
        std::vector<QCollatorSortKey> keys;
        kinds.reserve(places.size());
        for (const quint32 place : places) {
            const QString extension = fileExtension(files.name(place).toString());
            auto found = numbers.constFind(extension);
            if (found == numbers.constEnd()) {
                found = numbers.insert(extension, static_cast<quint32>(keys.size()));
                keys.push_back(collator.sortKey(extension));
            }
            kinds.push_back(*found);
        }
        const std::vector<quint32> kindRanks = denseRanks(keys);
        for (quint32& kind : kinds) {
            kind = kindRanks[kind];
        }
    }
    const auto primary = [&](quint32 k) -> qint64 {
        const quint32 place = places[k];
        switch (sort.column) {
        case FileColumn::Size:
            return files.fileSize(place);
        case FileColumn::Modified:
            return files.modifiedMicros(place);
        case FileColumn::Folder:
            return ranked.folderRanks[files.folderNumber(place)];
        case FileColumn::Kind:
            return kinds[k];
        case FileColumn::Name:
            break;
        }
        return 0;
    };
    struct Keyed {
        qint64 primary;
        quint32 rank;
        quint32 k;
        bool other;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        const auto at = static_cast<quint32>(k);
        keyed.push_back({primary(at), ranks[places[k]], at, other[k]});
    }
    const auto before = [](const Keyed& a, const Keyed& b) {
        return a.primary != b.primary ? a.primary < b.primary : a.rank < b.rank;
    };
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.other != b.other) {
            return b.other; // the other files after the view's own kinds, in either direction
        }
        return sort.descending ? before(b, a) : before(a, b);
    });
    for (const Keyed& item : keyed) {
        order.push_back(item.k);
    }
    return order;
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
