#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

namespace quorvia {

// The read-only text of the selected file. A large text goes in piece by piece between events,
// the first piece at once, so that a 20 MB file never holds the UI thread for long. The text
// that ends up shown is the given one, except that a line longer than `lineLimit` is shown
// broken after every `lineLimit` characters: one paragraph of megabytes would be laid out again
// with every piece.
class PreviewPane : public QPlainTextEdit {
    Q_OBJECT
public:
    // Characters per piece: one piece costs the UI thread a few milliseconds.
    static constexpr qsizetype pieceSize = 64 * 1024;
    static constexpr qsizetype lineLimit = 4096;

    explicit PreviewPane(QWidget* parent = nullptr);

    // Shows the text unless it is already the one shown or going in.
    void showText(const QString& text);
    // The given text, whether or not all of it is in yet.
    const QString& text() const { return text_; }
    bool complete() const { return inserted_ == text_.size(); }

Q_SIGNALS:
    void completed();

private:
    qsizetype pieceEnd(qsizetype from) const;
    // The piece as shown: long lines broken, the running line's length carried in `column_`.
    QString shownForm(QStringView piece);
    void insertNextPiece();

    QString text_;
    qsizetype inserted_ = 0;
    qsizetype column_ = 0;
    QTimer next_;
};

} // namespace quorvia
