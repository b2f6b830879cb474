#include "shell/file_table.h"

#include "list_roles.h"
#include "shell/path_list_models.h"
#include "widgets/icons.h"
#include "widgets/rows_delegate.h"
#include "widgets/theme.h"

#include <QApplication>

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace quorvia {

namespace {

// The icon of a file's kind from the desktop's theme, by its name alone; a plain file's where
// the theme has none.
QIcon kindIcon(const QString& path) {
    static QHash<QString, QIcon> byExtension;
    const QString extension = fileExtension(path);
    const auto known = byExtension.constFind(extension);
    if (known != byExtension.constEnd()) {
        return *known;
    }
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    static const QIcon plain = icons::icon(icons::Glyph::FileOpen, scheme().onSurfaceVariant, 18);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), plain));
    byExtension.insert(extension, icon);
    return icon;
}

// The cells: the name with its icon and, for a file found by its contents, the line of them
// beneath; the folder cut in its middle; the rows an import brought highlighted.
class FileCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (index.data(HighlightRole).toBool() && !(item.state & QStyle::State_Selected)) {
            item.backgroundBrush = scheme().secondaryContainer;
        }
        const QWidget* widget = item.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const auto column = static_cast<FileColumn>(index.column());
        if (column != FileColumn::Name) {
            item.textElideMode = column == FileColumn::Folder ? Qt::ElideMiddle : Qt::ElideRight;
            style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
            return;
        }
        const QString name = item.text;
        item.text.clear();
        item.icon = kindIcon(index.data(PathRole).toString());
        item.decorationSize = QSize(18, 18);
        item.features |= QStyleOptionViewItem::HasDecoration;
        const QString snippet = index.data(SubtitleRole).toString();
        item.decorationAlignment = Qt::AlignLeft | (snippet.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(2, 0, -2, 0);
        const int lineHeight = QFontMetrics(item.font, painter->device()).height();
        const int top = snippet.isEmpty() ? text.top() + (text.height() - lineHeight) / 2 : text.top() + 2;
        painter->save();
        painter->setFont(item.font);
        const bool selected = item.state & QStyle::State_Selected;
        painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRect(text.left(), top, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          elideRow(name, RowText::FileName, QFontMetricsF(item.font, painter->device()), text.width()));
        if (!snippet.isEmpty()) {
            painter->setPen(selected ? item.palette.color(QPalette::HighlightedText) : scheme().onSurfaceVariant);
            const QString line =
                elideRow(snippet, RowText::Plain, QFontMetricsF(item.font, painter->device()), text.width());
            drawMarked(painter, QRect(text.left(), top + lineHeight, text.width(), lineHeight), line,
                       index.data(MatchRole).toString(), scheme().primary);
        }
        painter->restore();
    }
};

} // namespace

FileTable::FileTable(FileListModel* files, QWidget* parent) : QTableView(parent), files_(files) {
    setObjectName(QStringLiteral("fileTable"));
    setModel(files);
    setItemDelegate(new FileCells(this));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Out only, and only to be copied: a file never leaves the root by a drag.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    showSnippets(false);
    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        Q_EMIT sorted(FileSort{static_cast<FileColumn>(section), order == Qt::DescendingOrder});
    });
    connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        Q_EMIT opened(index.data(PathRole).toString());
    });
}

namespace {

// The columns' widths where there is room: name, folder, size, date, kind. The name takes what is
// left over; in a narrow table the name, the folder and the kind give way alike, size and date
// stay whole.
constexpr int columnWidths[] = {220, 140, 76, 128, 124};
constexpr bool givesWay[] = {true, true, false, false, true};

} // namespace

void FileTable::fitColumns() {
    const int width = viewport()->width();
    int fixed = 0;
    int flexible = 0;
    for (int i = 0; i < fileColumnCount; ++i) {
        (givesWay[i] ? flexible : fixed) += columnWidths[i];
    }
    const double share = std::max(0.0, std::min(1.0, double(width - fixed) / flexible));
    const int least = horizontalHeader()->minimumSectionSize();
    int taken = 0;
    for (int i = 1; i < fileColumnCount; ++i) {
        const int w = givesWay[i] ? std::max(least, int(columnWidths[i] * share)) : columnWidths[i];
        horizontalHeader()->resizeSection(i, w);
        taken += w;
    }
    horizontalHeader()->resizeSection(static_cast<int>(FileColumn::Name), std::max(least, width - taken));
}

void FileTable::showSort(const FileSort& sort) {
    const QSignalBlocker quiet(horizontalHeader());
    horizontalHeader()->setSortIndicator(static_cast<int>(sort.column),
                                         sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FileTable::showSnippets(bool shown) {
    const int line = fontMetrics().height();
    verticalHeader()->setDefaultSectionSize(shown ? 2 * line + 12 : line + 12);
}

void FileTable::showSelected(const QString& path) {
    const int row = files_->rowOf(path);
    if (row < 0) {
        return;
    }
    const QModelIndex at = files_->index(row, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileTable::showRow(int row) {
    // The scroll bar's range follows new rows only at the next layout; a scroll before it would be cut short.
    updateGeometries();
    keptInView_ = files_->index(row, 0);
    scrollTo(keptInView_);
}

// A banner that comes or goes changes the height after the scroll: the row stays in view until the user moves.
void FileTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    if (keptInView_.isValid()) {
        updateGeometries();
        scrollTo(keptInView_);
    }
}

// The viewport's width is the table's less a scroll bar that comes and goes.
bool FileTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        fitColumns();
    }
    return QTableView::viewportEvent(event);
}

void FileTable::wheelEvent(QWheelEvent* event) {
    keptInView_ = QPersistentModelIndex();
    QTableView::wheelEvent(event);
}

void FileTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (byUser_ && current.isValid() && current.row() != previous.row()) {
        Q_EMIT selected(current.data(PathRole).toString());
    }
}

void FileTable::keyPressEvent(QKeyEvent* event) {
    keptInView_ = QPersistentModelIndex();
    byUser_ = true;
    QTableView::keyPressEvent(event);
    byUser_ = false;
}

void FileTable::mousePressEvent(QMouseEvent* event) {
    keptInView_ = QPersistentModelIndex();
    byUser_ = true;
    QTableView::mousePressEvent(event);
    byUser_ = false;
}

} // namespace quorvia
