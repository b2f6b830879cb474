#pragma once

#include "errors.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>

namespace quorvia {

// A document whose text cannot be had; `what()` is the reason the preview shows.
class UnreadableDocument : public FormatError {
public:
    using FormatError::FormatError;
};

// "암호가 걸린 문서입니다"
UnreadableDocument encryptedDocument();
// "지원하지 않는 형식입니다": a kind we know but do not read
UnreadableDocument unsupportedDocument();
// "보안 프로그램으로 잠긴 문서입니다": wrapped by a document security program (DRM)
UnreadableDocument lockedDocument();
// "너무 커서 읽지 않았습니다": larger than a document the helper reads whole
UnreadableDocument tooLargeDocument();
// "손상된 문서입니다: " + what is wrong
UnreadableDocument damagedDocument(const QString& detail);

// The text of a document, as a reader gives it: paragraphs end with a line break, a page break
// is a form feed where the format knows pages.
struct DocumentText {
    QString text;
    std::optional<int> pages;
    bool truncated = false; // longer than `maxDocumentText`; the rest is left out
    bool partial = false;   // the body could not be read: a part of it, e.g. HWP's preview text
    // Pages that have no text but something drawn (a scan), left for character recognition.
    int unrecognizedPages = 0;
};

// What one document may give: a book of a few thousand pages, not a hostile file's endless text.
inline constexpr qsizetype maxDocumentText = 8 * 1024 * 1024;

// Collects a reader's text up to the limit; it tells the reader when to stop.
class TextSink {
public:
    void append(QStringView part);
    void append(QChar c);
    // Ends a paragraph: one line break, none at the start and none twice.
    void endLine();
    bool full() const { return out_.truncated; }
    DocumentText take() { return std::move(out_); }
    DocumentText& result() { return out_; }

private:
    DocumentText out_;
};

// The reader that takes a file of this extension (lower case, no dot), or nothing.
bool isReadableDocument(const QString& extension);
// The whole text of a document from its opened file, by the kind its first bytes show (by the
// extension of `name` when they show none); raises `UnreadableDocument`. With `recognize`, pages
// without text are read by character recognition; without it they are counted.
DocumentText readDocument(QIODevice& file, const QString& name, bool recognize = false);

} // namespace quorvia
