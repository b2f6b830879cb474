#include "plain_text_writer.h"

#include "enex/utf8_trim.h"

#include <algorithm>

namespace quorvia {

namespace {

struct Entity {
    std::string_view name;
    std::string_view text;
};

constexpr Entity entities[] = {{"&nbsp;", " "},  {"&lt;", "<"},   {"&gt;", ">"}, {"&quot;", "\""},
                               {"&#39;", "'"},   {"&apos;", "'"}, {"&amp;", "&"}};

enum class Reference { None, Partial, Whole };

// What the text at a '&' is: one of the entities (its index in `found`), the start of one
// that the text ends too early to tell, or neither.
Reference reference(std::string_view text, size_t& found) {
    Reference best = Reference::None;
    for (size_t i = 0; i < std::size(entities); ++i) {
        const std::string_view name = entities[i].name;
        if (text.substr(0, name.size()) == name) {
            found = i;
            return Reference::Whole;
        }
        if (text.size() < name.size() && name.substr(0, text.size()) == text) {
            best = Reference::Partial;
        }
    }
    return best;
}

} // namespace

void PlainTextWriter::write(std::string_view piece) {
    while (!held_.empty() && !piece.empty()) {
        held_ += piece.front();
        piece.remove_prefix(1);
        settleHeld();
    }
    while (!piece.empty()) {
        const size_t amp = piece.find('&');
        if (amp == std::string_view::npos) {
            put(piece);
            return;
        }
        put(piece.substr(0, amp));
        piece.remove_prefix(amp);
        size_t found = 0;
        switch (reference(piece, found)) {
        case Reference::Whole:
            put(entities[found].text);
            piece.remove_prefix(entities[found].name.size());
            break;
        case Reference::Partial:
            held_.assign(piece);
            return;
        case Reference::None:
            put("&");
            piece.remove_prefix(1);
            break;
        }
    }
}

void PlainTextWriter::settleHeld() {
    size_t found = 0;
    switch (reference(held_, found)) {
    case Reference::Whole:
        held_.clear();
        put(entities[found].text);
        break;
    case Reference::Partial:
        break;
    case Reference::None: {
        // The '&' stays as written; what follows it is read again.
        const std::string rest = held_.substr(1);
        held_.clear();
        put("&");
        write(rest);
        break;
    }
    }
}

void PlainTextWriter::finish() {
    if (!held_.empty()) {
        const std::string rest = held_;
        held_.clear();
        put(rest);
    }
    const std::string_view text = std::string_view(out_).substr(begin_);
    out_.resize(out_.size() - trailingSpaceUtf8(text));
}

void PlainTextWriter::put(std::string_view text) {
    if (!started_) {
        text.remove_prefix(leadingSpaceUtf8(text));
        if (text.empty()) {
            return;
        }
        started_ = true;
    }
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        if (newline != 0) {
            out_.append(text.substr(0, newline));
            newlines_ = 0;
            if (newline == std::string_view::npos) {
                return;
            }
            text.remove_prefix(newline);
        }
        const size_t run = std::min(text.find_first_not_of('\n'), text.size());
        const int kept = std::min(newlines_ + static_cast<int>(std::min<size_t>(run, 2)), 2) - newlines_;
        out_.append(static_cast<size_t>(kept), '\n');
        newlines_ += kept;
        text.remove_prefix(run);
    }
}

} // namespace quorvia
