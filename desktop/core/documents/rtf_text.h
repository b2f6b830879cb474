#pragma once

#include "documents/document_text.h"

#include <QByteArray>

namespace quorvia {

// The text of an RTF document: its groups read with destinations that hold no text of the body
// (font and colour tables, styles, pictures, objects, `{\*\…}`) skipped, `\'hh` decoded in the
// code page of the document or of the font in use, `\uN` with its fallback skipped.
DocumentText rtfText(const QByteArray& file);

} // namespace quorvia
