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

// Word's text with its marks turned into plain text: paragraph and cell ends, field codes left out.
void docMarkedText(QStringView text, TextSink& sink);

} // namespace quorvia
