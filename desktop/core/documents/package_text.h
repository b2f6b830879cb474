#pragma once

#include "documents/document_text.h"

#include <QByteArray>

namespace quorvia {

// The text of a DOCX (paragraphs of word/document.xml) or an HWPX document (its body sections
// in the order of the package's manifest), from the file's bytes.
DocumentText docxText(const QByteArray& file);
DocumentText hwpxText(const QByteArray& file);

// The text of one body part: runs, tabs and breaks; a table row by row, its cells apart by tabs.
void packageXmlText(const QByteArray& xml, TextSink& sink);

} // namespace quorvia
