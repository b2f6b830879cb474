#pragma once

#include "documents/document_text.h"

#include <QByteArray>

namespace quorvia {

// The text of a DOCX (its body, then its footnotes, endnotes, comments, headers and footers; a
// note's mark where it is referred to and before its text) or
// an HWPX document (its body sections in the order of the package's manifest), from the file's bytes.
DocumentText docxText(const QByteArray& file);
DocumentText hwpxText(const QByteArray& file);
// A workbook sheet by sheet in its order, each under its name: a line per row, cells apart by tabs.
DocumentText xlsxText(const QByteArray& file);
// The slides in order, each followed by its notes and a form feed.
DocumentText pptxText(const QByteArray& file);
// An OpenDocument text (then its headers and footers), spreadsheet (as `xlsxText`) or presentation
// (as `pptxText`).
DocumentText odfText(const QByteArray& file);
// An HWPML document (.hml, Hangul's XML): the paragraphs of its body.
DocumentText hmlText(const QByteArray& file);

// The text of one body part: runs, tabs and breaks; a table row by row, its cells apart by tabs;
// one branch of alternate content; a tracked move at its new place only, deleted text left out.
void packageXmlText(const QByteArray& xml, TextSink& sink);

// What a ZIP package holds by its own declaration ("docx", "xlsx", "pptx", "odt", "ods", "odp",
// "hwpx"), or "" when it says nothing we read.
QString packageKind(const QByteArray& file);

} // namespace quorvia
