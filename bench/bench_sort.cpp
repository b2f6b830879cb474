// The file view's order at a million rows: the sort on its worker by name (the Korean collation,
// numbers by value) and by size, against the plainest sort of the same names (code units) in the
// same run; the walk's order made once (its first listing) and each listing after it by name and
// by size; and what the UI thread spends taking the new order (one reset of the table, drawn).
#include "shell/file_rows.h"
#include "shell/file_table.h"
#include "shell/path_list_models.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>
#include <cstdio>

using namespace quorvia;

namespace {

double millis(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString root = QStringLiteral("/r");
    const QStringList words{QStringLiteral("회의록"), QStringLiteral("보고서"), QStringLiteral("결산"),
                            QStringLiteral("report"), QStringLiteral("예산안"), QStringLiteral("Memo")};
    QRandomGenerator random(7);
    QList<FileRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1 %2.pdf").arg(words[random.bounded(words.size())]).arg(random.bounded(count));
        rows.append(FileRow{.path = QStringLiteral("/r/PDF/%1/%2").arg(i % 97).arg(name),
                            .size = random.bounded(1 << 24),
                            .modified = random.bounded(1 << 30)});
    }
    QStringList names;
    names.reserve(count);
    for (const FileRow& row : rows) {
        names << row.path.section(u'/', -1);
    }
    QElapsedTimer timer;
    timer.start();
    std::sort(names.begin(), names.end());
    const double plain = millis(timer);

    QList<FileRow> byName = rows;
    timer.restart();
    sortFileRows(byName, FileSort{}, root);
    const double name = millis(timer);
    QList<FileRow> bySize = rows;
    timer.restart();
    sortFileRows(bySize, FileSort{FileColumn::Size, true}, root);
    const double size = millis(timer);

    ScannedFiles::Builder builder(root);
    std::vector<quint32> folders;
    for (int f = 0; f < 97; ++f) {
        folders.push_back(builder.addFolder(QStringLiteral("/r/PDF/%1").arg(f)));
    }
    for (int i = 0; i < count; ++i) {
        const FileRow& row = rows[i];
        builder.add(folders[i % 97], row.path.section(u'/', -1), row.size, row.modified);
    }
    const ScannedFiles files = builder.finish();
    std::vector<quint32> places(files.size());
    std::iota(places.begin(), places.end(), 0);
    const std::vector<bool> other(places.size(), false);
    timer.restart();
    orderOfListed(files, places, other, FileSort{});
    const double ranked = millis(timer);
    timer.restart();
    orderOfListed(files, places, other, FileSort{FileColumn::Name, true});
    const double listedByName = millis(timer);
    timer.restart();
    orderOfListed(files, places, other, FileSort{FileColumn::Size, true});
    const double listedBySize = millis(timer);

    FileListModel model(root);
    FileTable table(&model, nullptr);
    table.resize(900, 700);
    table.show();
    model.setFiles(byName);
    QApplication::processEvents();
    timer.restart();
    model.setFiles(bySize, {}, {}, false, true);
    table.repaint();
    QApplication::processEvents();
    const double taken = millis(timer);
    std::printf("%d rows: by name %.0f ms, by size %.0f ms (worker); plain sort of the names %.0f ms (name %.1fx); "
                "UI thread taking the new order and drawing it: %.1f ms\n",
                count, name, size, plain, name / plain, taken);
    std::printf("the walk's order made once (first listing): %.0f ms; each listing after it: by name %.1f ms, by size "
                "%.1f ms (%.1fx faster than the sort by name)\n",
                ranked, listedByName, listedBySize, name / listedByName);
    return 0;
}
