#pragma once

#include "documents/document_text.h"

#include <QByteArray>

namespace quorvia {

// The text of an HWP 5 document (a compound file) held in memory: every paragraph of its body
// sections, tables, notes, headers and footers among them, in stream order.
DocumentText hwpText(const QByteArray& file);

// The paragraph text of one body section's records, already inflated.
void hwpSectionText(const QByteArray& records, TextSink& sink);

// Raw deflate as HWP stores its streams; stops with `UnreadableDocument` past `limit` bytes.
QByteArray inflateRaw(const QByteArray& compressed, qsizetype limit);

} // namespace quorvia
