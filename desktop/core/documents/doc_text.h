#pragma once

#include "documents/document_text.h"

#include <QByteArray>
#include <QStringView>

namespace quorvia {

// The text of a Word 97–2003 document (a compound file) held in memory, read through the piece
// table of its WordDocument stream: the main text, then notes and headers as the table holds them.
DocumentText docText(const QByteArray& file);

// The text that a piece table (the Clx of the table stream) gives from a WordDocument stream.
void docPieceText(const QByteArray& wordDocument, const QByteArray& clx, TextSink& sink);

// A Clx's piece table, for Word 97 and Word 6/95 alike: where each run of characters lies in the
// WordDocument stream. Each piece is checked only when it is asked for, so that a reader which
// stops at its text's limit never fails on a piece past it.
class DocPieceTable {
public:
    struct Piece {
        qsizetype count; // characters
        uint32_t fc;     // the descriptor's file position field, flags included
    };

    explicit DocPieceTable(const QByteArray& clx);
    qsizetype size() const { return pieces_; }
    Piece operator[](qsizetype i) const;

private:
    QByteArray clx_;
    qsizetype positions_ = 0;   // n + 1 character positions
    qsizetype descriptors_ = 0; // then n descriptors of 8 bytes
    qsizetype pieces_ = 0;
};

// Word's text with its marks turned into plain text: paragraph and cell ends, field codes left out.
void docMarkedText(QStringView text, TextSink& sink);

} // namespace quorvia
