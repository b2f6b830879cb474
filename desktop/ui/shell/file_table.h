#pragma once

#include "shell/file_rows.h"

#include <QTableView>

#include <functional>

namespace quorvia {

class FileListModel;

// The file view's table: a click or the arrow keys select a file (`selected`), Enter or a
// double-click opens it (`opened`), a click on a column's header sorts by it (`sorted`), rows drag
// out as the files to copy.
class FileTable : public QTableView {
    Q_OBJECT
public:
    FileTable(FileListModel* files, QWidget* parent);

    // Draws the controller's order on the header without reporting it back.
    void showSort(const FileSort& sort);
    // Rows of two lines while some show a line of their contents under the name.
    void showSnippets(bool shown);
    // Makes the file the current row, as after a new order, without reporting it.
    void showSelected(const QString& path);
    // Scrolls the row into view, also right after rows came that the scroll bar has not heard of yet.
    void showRow(int row);

Q_SIGNALS:
    void selected(const QString& path);
    void opened(const QString& path);
    void sorted(FileSort sort);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void fitColumns();

    FileListModel* files_;
    QPersistentModelIndex keptInView_; // shown for the program, until the user moves
    bool byUser_ = false; // a move of the current row by a key or the mouse, not by a change of rows
};

} // namespace quorvia
