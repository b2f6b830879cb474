#include "documents/pdf_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace quorvia {

namespace {

// The way a slanted line advances on the page's axis nearest to it (the one the library measured
// its pieces on). Text is taken to run left to right: on the vertical axis, only lines that move
// right as they go are followed.
enum class Axis { Right, Down, Up };
constexpr std::array<Axis, 3> axes{Axis::Right, Axis::Down, Axis::Up};

// Where a piece's box begins or ends along the axis, as a position that grows with the line.
double along(Axis axis, const QRectF& box, bool end) {
    switch (axis) {
    case Axis::Right:
        return end ? box.right() : box.left();
    case Axis::Down:
        return end ? box.bottom() : box.top();
    case Axis::Up:
        return end ? -box.top() : -box.bottom();
    }
    return 0;
}
double beginning(Axis axis, const QRectF& box) { return along(axis, box, false); }
double ending(Axis axis, const QRectF& box) { return along(axis, box, true); }
double length(Axis axis, const QRectF& box) { return axis == Axis::Right ? box.width() : box.height(); }
double crossLow(Axis axis, const QRectF& box) { return axis == Axis::Right ? box.top() : box.left(); }
double crossHigh(Axis axis, const QRectF& box) { return axis == Axis::Right ? box.bottom() : box.right(); }
double crossSize(Axis axis, const QRectF& box) { return axis == Axis::Right ? box.height() : box.width(); }

// The library's pieces of a slanted line are a letter or a few, more the nearer the line lies to
// the axis; a letter drawn at a slant is measured narrower along the axis than across it, or not
// much wider.
constexpr qsizetype maxPieceLetters = 64;
// Gaps and slopes, as shares of the letters' size across the axis.
constexpr double touching = 0.04;  // the next letter begins where the last ends: one word
constexpr double widestGap = 0.5;  // a space or two between words; more, and the line has ended
constexpr double flattest = 0.05;  // less slope, and the library joined the line itself
constexpr double steepest = 1.2;   // the axis is the one nearest the line: a slope of about 1 at most
constexpr double widestShift = 1.5; // across the axis from one piece to the next
constexpr double level = 0.02;     // words of one line of the library's: the same across the axis
// A font may declare an ascent and descent of less than its size, which makes its letters
// measure less across the axis than they are.
constexpr double slantedLetter = 1.5;
constexpr int candidatesLooked = 64;
constexpr int maxSpaceRounds = 16;

bool isPiece(const PlacedWord& word, Axis axis) {
    if (word.text.isEmpty() || word.text.size() > maxPieceLetters || word.box.isEmpty()) {
        return false;
    }
    for (const QRectF& letter : {word.firstChar, word.lastChar}) {
        if (letter.isEmpty() || length(axis, letter) >= slantedLetter * crossSize(axis, letter)) {
            return false;
        }
    }
    return word.firstChar == word.lastChar || beginning(axis, word.lastChar) > beginning(axis, word.firstChar);
}

struct Link {
    int to = -1;
    Axis axis = Axis::Right;
    double gap = 0;   // along the axis, from the end of one piece to the beginning of the next
    double slope = 0; // across the axis per unit along it
};

// How piece `b` continues piece `a` along the axis, if it does.
std::optional<Link> linkOf(const PlacedWord& a, const PlacedWord& b, int to, Axis axis) {
    const double size = std::min(crossSize(axis, a.box), crossSize(axis, b.box));
    const double gap = beginning(axis, b.firstChar) - ending(axis, a.lastChar);
    const double advance = beginning(axis, b.firstChar) - beginning(axis, a.firstChar);
    if (gap < -touching * size || gap > widestGap * size || advance <= 0) {
        return std::nullopt;
    }
    // The edge that leads: both edges of the next piece move the same way across the axis.
    const double low = crossLow(axis, b.box) - crossLow(axis, a.box);
    const double high = crossHigh(axis, b.box) - crossHigh(axis, a.box);
    if ((low > 0) != (high > 0) || low == 0 || high == 0 || (axis != Axis::Right && low < 0)) {
        return std::nullopt;
    }
    // Letters of one slanted line overlap across the axis; a word of the line below does not.
    const double shift = low > 0 ? low : high;
    const double slope = shift / advance;
    if (std::abs(slope) < flattest || std::abs(slope) > steepest || std::abs(shift) > widestShift * size) {
        return std::nullopt;
    }
    return Link{to, axis, gap, slope};
}

// Whether word `b` goes on from word `a` along the axis, as the next word of a line does: after
// it, on the same baseline in the same size.
bool followsAlong(const PlacedWord& a, const PlacedWord& b, Axis axis) {
    const double size = std::min(crossSize(axis, a.box), crossSize(axis, b.box));
    const double gap = beginning(axis, b.firstChar) - ending(axis, a.lastChar);
    return gap >= -touching * size && gap <= widestGap * size &&
           std::abs(crossLow(axis, b.box) - crossLow(axis, a.box)) <= level * size &&
           std::abs(crossHigh(axis, b.box) - crossHigh(axis, a.box)) <= level * size;
}

bool isTight(const Link& link, const PlacedWord& a, const PlacedWord& b) {
    return std::abs(link.gap) <= touching * std::min(crossSize(link.axis, a.box), crossSize(link.axis, b.box));
}

bool sameSlope(double slope, std::optional<double> expected) {
    return !expected || std::abs(slope - *expected) <= 0.25 * std::abs(*expected) + 0.03;
}

class SlantedLines {
public:
    explicit SlantedLines(const std::vector<PlacedWord>& words) : words_(words), next_(words.size()), before_(words.size(), -1) {
        for (const Axis axis : axes) {
            auto& starts = starts_[static_cast<size_t>(axis)];
            for (int i = 0; i < static_cast<int>(words.size()); ++i) {
                if (isPiece(words[i], axis)) {
                    starts.emplace_back(beginning(axis, words[i].firstChar), i);
                }
            }
            std::sort(starts.begin(), starts.end());
        }
        // Letters of one word first, then the spaces between words, each at the slope of its words:
        // a word joined gives its slope to the next space.
        linkPieces(true);
        for (int round = 0; round < maxSpaceRounds && linkPieces(false); ++round) {
        }
    }

    // The slanted lines, each its pieces in order and whether a space precedes each.
    std::vector<std::vector<std::pair<int, bool>>> lines() const {
        std::vector<std::vector<std::pair<int, bool>>> out;
        std::vector<bool> taken(words_.size(), false);
        for (int start = 0; start < static_cast<int>(words_.size()); ++start) {
            if (before_[start] >= 0 || !next_[start] || taken[start]) {
                continue;
            }
            std::vector<std::pair<int, bool>> line{{start, false}};
            taken[start] = true;
            const Axis axis = next_[start]->axis;
            const double slope = next_[start]->slope;
            bool tight = false;
            bool joined = true; // each piece the next word of the library's line
            for (int at = start; next_[at] && !taken[next_[at]->to];) {
                const Link& link = *next_[at];
                if (link.axis != axis || !sameSlope(link.slope, slope)) {
                    break;
                }
                const bool spaced = !isTight(link, words_[at], words_[link.to]);
                tight = tight || !spaced;
                joined = joined && link.to == at + 1 && !words_[at].endsLine;
                line.emplace_back(link.to, spaced);
                taken[link.to] = true;
                at = link.to;
            }
            if (line.size() >= 2 && tight && !joined) {
                out.push_back(std::move(line));
            }
        }
        return out;
    }

private:
    std::optional<double> slopeAt(int i) const {
        if (next_[i]) {
            return next_[i]->slope;
        }
        if (before_[i] >= 0) {
            return next_[before_[i]]->slope;
        }
        return std::nullopt;
    }

    // Whether word `i` has a neighbour in the library's line, other than `other`, that goes on
    // from it or that it goes on from: such a word is no piece of a slanted line but of the
    // library's (the end of a row of a table beside the next row's word).
    bool keepsItsLine(int i, int other, Axis axis) const {
        const int n = static_cast<int>(words_.size());
        if (i + 1 < n && i + 1 != other && !words_[i].endsLine && followsAlong(words_[i], words_[i + 1], axis)) {
            return true;
        }
        return i > 0 && i - 1 != other && !words_[i - 1].endsLine && followsAlong(words_[i - 1], words_[i], axis);
    }

    // Whether a link was made.
    bool linkPieces(bool tight) {
        std::vector<std::optional<Link>> found(words_.size());
        for (int a = 0; a < static_cast<int>(words_.size()); ++a) {
            if (next_[a]) {
                continue;
            }
            for (const Axis axis : axes) {
                if (!isPiece(words_[a], axis) || (before_[a] >= 0 && next_[before_[a]]->axis != axis)) {
                    continue;
                }
                const auto& starts = starts_[static_cast<size_t>(axis)];
                const double end = ending(axis, words_[a].lastChar);
                const double size = crossSize(axis, words_[a].box);
                auto it = std::lower_bound(starts.begin(), starts.end(), std::pair(end - touching * size, -1));
                for (int looked = 0; it != starts.end() && it->first <= end + widestGap * size && looked < candidatesLooked;
                     ++it, ++looked) {
                    const int b = it->second;
                    if (b == a || before_[b] >= 0 || (next_[b] && next_[b]->axis != axis) || keepsItsLine(a, b, axis) ||
                        keepsItsLine(b, a, axis)) {
                        continue;
                    }
                    const std::optional<Link> link = linkOf(words_[a], words_[b], b, axis);
                    // A space joins words of a slope already seen: two words that merely stand
                    // near each other on lines of their own do not make a slanted line.
                    if (!link || isTight(*link, words_[a], words_[b]) != tight ||
                        (!tight && ((!slopeAt(a) && !slopeAt(b)) || !sameSlope(link->slope, slopeAt(a)) ||
                                    !sameSlope(link->slope, slopeAt(b))))) {
                        continue;
                    }
                    if (!found[a] || std::abs(link->gap) < std::abs(found[a]->gap)) {
                        found[a] = link;
                    }
                }
            }
        }
        // A piece follows one other only: the closest.
        std::vector<int> from(words_.size(), -1);
        for (int a = 0; a < static_cast<int>(words_.size()); ++a) {
            if (found[a]) {
                int& taken = from[found[a]->to];
                if (taken < 0 || std::abs(found[a]->gap) < std::abs(found[taken]->gap)) {
                    taken = a;
                }
            }
        }
        bool linked = false;
        for (int b = 0; b < static_cast<int>(words_.size()); ++b) {
            if (from[b] >= 0) {
                next_[from[b]] = found[from[b]];
                before_[b] = from[b];
                linked = true;
            }
        }
        return linked;
    }

    const std::vector<PlacedWord>& words_;
    std::array<std::vector<std::pair<double, int>>, axes.size()> starts_;
    std::vector<std::optional<Link>> next_;
    std::vector<int> before_;
};

} // namespace

QString pageText(const std::vector<PlacedWord>& words) {
    const std::vector<std::vector<std::pair<int, bool>>> slanted = SlantedLines(words).lines();
    // Each slanted line by the first of its pieces in the library's order; -1 for the others.
    std::vector<int> lineOf(words.size(), -1);
    std::vector<bool> first(words.size(), false);
    for (size_t l = 0; l < slanted.size(); ++l) {
        int earliest = slanted[l].front().first;
        for (const auto& [piece, spaced] : slanted[l]) {
            lineOf[piece] = static_cast<int>(l);
            earliest = std::min(earliest, piece);
        }
        first[earliest] = true;
    }
    QString out;
    QString line;
    auto endLine = [&] {
        line = line.trimmed();
        if (!line.isEmpty()) {
            out += line;
            out += u'\n';
        }
        line.clear();
    };
    for (size_t i = 0; i < words.size(); ++i) {
        if (lineOf[i] >= 0) {
            if (first[i]) {
                endLine();
                for (const auto& [piece, spaced] : slanted[static_cast<size_t>(lineOf[i])]) {
                    if (spaced) {
                        line += u' ';
                    }
                    line += words[piece].text;
                }
                endLine();
            }
        } else {
            line += words[i].text;
            if (words[i].spaceAfter) {
                line += u' ';
            }
        }
        if (words[i].endsLine) {
            endLine();
        }
    }
    endLine();
    return out;
}

} // namespace quorvia
