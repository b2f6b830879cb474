#pragma once

#include "documents/document_text.h"

#include <QByteArray>

namespace quorvia {

// The text of an Excel 97–2003 workbook (BIFF8 in a compound file) held in memory: sheet by
// sheet, its name and then its cells row by row (shared strings, inline labels, numbers).
DocumentText xlsText(const QByteArray& file);

// The same from the Workbook stream's records.
void workbookText(const QByteArray& workbook, TextSink& sink);

} // namespace quorvia
