#pragma once

#include "documents/document_text.h"

#include <QByteArray>

namespace quorvia {

// The text of an HWP 5 document (a compound file) held in memory: every paragraph of its body
// sections, tables, notes, headers and footers among them, in stream order. A distribution
// document's sections (ViewText) are decrypted with the key each carries; a password is refused.
DocumentText hwpText(const QByteArray& file);

// The paragraph text of one body section's records, already inflated.
void hwpSectionText(const QByteArray& records, TextSink& sink);

// The records of one section of a distribution document (a ViewText stream): its first record
// holds the key, scrambled; the rest is AES-128 in ECB mode, then raw deflate when `compressed`.
QByteArray distributedSectionRecords(const QByteArray& stream, bool compressed);

// Raw deflate as HWP stores its streams; stops with `UnreadableDocument` past `limit` bytes.
QByteArray inflateRaw(const QByteArray& compressed, qsizetype limit);

} // namespace quorvia
