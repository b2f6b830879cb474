#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <vector>

namespace quorvia {

// A word of a PDF page as the PDF library gives it, in its reading order: its box and those of
// its first and last characters, in points with y downwards.
struct PlacedWord {
    QString text;
    QRectF box;
    QRectF firstChar;
    QRectF lastChar;
    bool spaceAfter = false;
    bool endsLine = true; // the library's line goes on with the next word
};

// The text of a page, a line break after each line: the library's lines, except for text set at
// a slant (a watermark across the page). The library cuts such text into a word per letter or
// two, since no two of them share a baseline; those pieces are joined again along their slant,
// where each begins where the one before it ends (a space where a gap is left), and the slanted
// line stands where its first piece stood.
QString pageText(const std::vector<PlacedWord>& words);

} // namespace quorvia
