#pragma once

#include "documents/document_text.h"

#include <QByteArray>

namespace quorvia {

// The text of a Word 6 or Word 95 document from its WordDocument stream: 8-bit text in the ANSI
// code page of the document's language (CP949 for Korean), read through the piece table when the
// file was fast-saved and from the FIB's text range otherwise.
DocumentText word6Text(const QByteArray& wordDocument);

} // namespace quorvia
