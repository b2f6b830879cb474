#pragma once

#include <QByteArray>
#include <QString>

namespace quorvia {

// The kind of a document by what it holds, whatever its name says: "pdf", "hwp", "hwpx", "hml",
// "docx", "xlsx", "pptx", "odt", "ods", "odp", "doc", "doc6" (Word 6/95), "xls", "ppt", "rtf",
// "encrypted-package" (an Office package locked with a password), or "" when its first bytes
// name none of them.
QString sniffDocumentKind(const QByteArray& bytes);

// Whether the first bytes of a file are those of a PDF; `named` when its name ends in .pdf.
bool looksLikePdf(const QByteArray& head, bool named);

} // namespace quorvia
