#pragma once

#include "documents/document_text.h"

namespace quorvia {

// The text of a PDF file in reading order, a form feed after each page.
DocumentText pdfText(QIODevice& file);

} // namespace quorvia
