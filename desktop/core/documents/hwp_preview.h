#pragma once

#include "documents/document_text.h"

#include <QByteArray>

#include <optional>

namespace quorvia {

// The text of an HWP 5 document; when its body cannot be read (a file cut short, a damaged
// section) but its preview text (PrvText) still can, that text, marked partial. A document with
// a password stays unreadable.
DocumentText hwpTextOrPreview(const QByteArray& file);

// The preview text of a compound file, as far as its sectors are there; nothing when it has none.
std::optional<QString> hwpPreviewText(const QByteArray& file);

} // namespace quorvia
