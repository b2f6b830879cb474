#pragma once

#include <QWidget>

#include "icons.h"

#include <optional>

class QFrame;
class QPushButton;
class QLabel;
class QLineEdit;
class QListView;

namespace quorvia {

class RowsModel;

// A button of the theme's kind ("filled", "tonal", "text", "segment"), with an optional icon.
// Enter in a text field never presses it.
QPushButton* makeButton(const QString& text, const char* kind, QWidget* parent,
                        std::optional<icons::Glyph> glyph = std::nullopt, const QColor& iconColor = {});

// A thin line between regions.
QFrame* divider(Qt::Orientation orientation, QWidget* parent);

// A search field over a count line over a list of two-line rows.
class SearchList : public QWidget {
    Q_OBJECT
public:
    SearchList(const QString& hint, int subtitleLines, QWidget* parent);
    QLineEdit* field() const { return field_; }
    QLabel* count() const { return count_; }
    QListView* list() const { return list_; }
    RowsModel* rows() const { return rows_; }

private:
    QLineEdit* field_;
    QLabel* count_;
    QListView* list_;
    RowsModel* rows_;
};

} // namespace quorvia
