#include "shell/folder_order.h"

#include "platform/platform.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorvia {

// Names as people sort them: numbers by value ("2" before "10"), letters without regard to case.
int compareNames(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit()) {
                ++i;
            }
            while (j < b.size() && b[j].isDigit()) {
                ++j;
            }
            const qulonglong x = a.sliced(startA, i - startA).toULongLong();
            const qulonglong y = b.sliced(startB, j - startB).toULongLong();
            if (x != y) {
                return x < y ? -1 : 1;
            }
            continue;
        }
        if (const int order = int(a[i].toCaseFolded().unicode()) - int(b[j].toCaseFolded().unicode())) {
            return order;
        }
        ++i;
        ++j;
    }
    const int rest = int(i < a.size()) - int(j < b.size());
    return rest != 0 ? rest : a.compare(b);
}

// Folders by name, one level at a time, so that a folder's subfolders follow it. Each path is
// split once: the pane is redrawn on every keystroke of the search.
QStringList sortedByName(const QStringList& folders, const QString& root) {
    std::vector<std::pair<QStringList, QString>> keyed;
    keyed.reserve(folders.size());
    for (const QString& folder : folders) {
        keyed.emplace_back(rules().relative(root, folder).split(rules().separator()), folder);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const QStringList& x = a.first;
        const QStringList& y = b.first;
        for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (const int order = compareNames(x[i], y[i])) {
                return order < 0;
            }
        }
        return x.size() < y.size();
    });
    QStringList sorted;
    sorted.reserve(folders.size());
    for (auto& [names, folder] : keyed) {
        sorted << std::move(folder);
    }
    return sorted;
}

} // namespace quorvia
