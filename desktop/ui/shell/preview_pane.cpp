#include "shell/preview_pane.h"

#include <QScrollBar>
#include <QTextCursor>

namespace quorvia {

PreviewPane::PreviewPane(QWidget* parent) : QPlainTextEdit(parent) {
    // Read-only: an undo history would only keep a second copy of every piece.
    setUndoRedoEnabled(false);
    next_.setInterval(0);
    connect(&next_, &QTimer::timeout, this, &PreviewPane::insertNextPiece);
}

void PreviewPane::showText(const QString& text) {
    if (text.size() == text_.size() && (text.constData() == text_.constData() || text == text_)) {
        return;
    }
    text_ = text;
    inserted_ = pieceEnd(0);
    column_ = 0;
    // Plain text: no markup is read from a file's content.
    setPlainText(shownForm(QStringView(text_).first(inserted_)));
    if (complete()) {
        next_.stop();
        Q_EMIT completed();
    } else {
        next_.start();
    }
}

// A piece ends after a line break when one is near, and never inside "\r\n" or a surrogate pair:
// the pieces then read as the whole text would.
qsizetype PreviewPane::pieceEnd(qsizetype from) const {
    qsizetype end = from + pieceSize;
    if (end >= text_.size()) {
        return text_.size();
    }
    const qsizetype lineEnd = QStringView(text_).sliced(from, pieceSize).lastIndexOf(u'\n');
    if (lineEnd >= pieceSize / 2) {
        return from + lineEnd + 1;
    }
    while (end > from + 1 && (text_.at(end - 1).isHighSurrogate() || text_.at(end - 1) == u'\r')) {
        --end;
    }
    return end;
}

QString PreviewPane::shownForm(QStringView piece) {
    QString shown;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece[i];
        if (c == u'\n' || c == u'\r') {
            column_ = 0;
        } else if (++column_ > lineLimit && !c.isLowSurrogate()) {
            shown += piece.sliced(copied, i - copied);
            shown += u'\n';
            copied = i;
            column_ = 1;
        }
    }
    if (copied == 0) {
        return piece.toString(); // the common case: no line to break, no copy made twice
    }
    shown += piece.sliced(copied);
    return shown;
}

void PreviewPane::insertNextPiece() {
    const qsizetype end = pieceEnd(inserted_);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Where the reader looks stays put while the rest goes in below it.
    const int scrolled = verticalScrollBar()->value();
    cursor.insertText(shownForm(QStringView(text_).sliced(inserted_, end - inserted_)));
    verticalScrollBar()->setValue(scrolled);
    inserted_ = end;
    if (complete()) {
        next_.stop();
        Q_EMIT completed();
    }
}

} // namespace quorvia
