#pragma once

#include "documents/document_text.h"

namespace quorvia {

// The text of a PDF file in reading order, a form feed after each page. A page with no text but
// something drawn on it (a scan) is read by character recognition with `recognize`, else counted
// in `unrecognizedPages`.
DocumentText pdfText(QIODevice& file, bool recognize = false);

} // namespace quorvia
