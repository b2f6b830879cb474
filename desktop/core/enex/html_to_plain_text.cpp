#include "html_to_plain_text.h"

#include "enex/plain_text_writer.h"

#include <array>

namespace quorvia {

namespace {

constexpr size_t npos = std::string_view::npos;

bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view lower) {
    if (text.size() - at < lower.size()) {
        return false;
    }
    for (size_t i = 0; i < lower.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// The first '<' for which `begins` holds, or npos.
template <typename Begins>
size_t firstTag(std::string_view segment, Begins begins) {
    for (size_t at = segment.find('<'); at != npos; at = segment.find('<', at + 1)) {
        if (begins(at)) {
            return at;
        }
    }
    return npos;
}

bool beginsLineBreakTag(std::string_view segment, size_t at) {
    for (const std::string_view name : {"br", "/p", "/div", "/li", "/tr"}) {
        if (startsWithIgnoringCase(segment, at + 1, name)) {
            return true;
        }
    }
    return startsWithIgnoringCase(segment, at + 1, "/h") && at + 3 < segment.size() && segment[at + 3] >= '1'
        && segment[at + 3] <= '6';
}

// The rules as stages, each reading the output of the one before, fed piece by piece. Every tag
// rule matches from a '<' to the first '>' after it, so a stage works on segments that end at a
// '>' of its own input: a '>' that an earlier stage removed joins two segments of the text, as
// the rules applied one after another would. A stage holds back only the open segment's text
// from its first '<' on; everything before that '<' cannot be part of a match.
class HtmlToPlainText {
public:
    explicit HtmlToPlainText(std::string& out) : writer_(out) {}

    void run(std::string_view html) {
        size_t from = 0;
        while (true) {
            const size_t gt = html.find('>', from);
            if (gt == npos) {
                push(0, html.substr(from), false);
                break;
            }
            push(0, html.substr(from, gt - from), true);
            from = gt + 1;
        }
        for (int stage = 0; stage < stages; ++stage) {
            // The text ended inside a segment: nothing held matched.
            std::string rest = std::move(held_[stage]);
            held_[stage].clear();
            push(stage + 1, rest, false);
        }
        writer_.finish();
    }

private:
    static constexpr int stages = 4;

    // A piece of stage `stage`'s input; `closed`: a '>' follows it.
    void push(int stage, std::string_view piece, bool closed) {
        if (stage == stages) {
            writer_.write(piece);
            if (closed) {
                writer_.write(">");
            }
            return;
        }
        std::string& held = held_[stage];
        std::string_view rest;
        if (held.empty()) {
            const size_t lt = piece.find('<');
            if (lt == npos) {
                push(stage + 1, piece, closed);
                return;
            }
            if (lt > 0) {
                push(stage + 1, piece.substr(0, lt), false);
            }
            rest = piece.substr(lt);
            if (!closed) {
                held.assign(rest);
                return;
            }
        } else {
            held.append(piece);
            if (!closed) {
                return;
            }
            rest = held;
        }
        const size_t match = matchStart(stage, rest);
        if (match == npos) {
            push(stage + 1, rest, true);
        } else {
            push(stage + 1, rest.substr(0, match), false);
            if (stage == 2) {
                push(stage + 1, "\n", false);
            }
        }
        held.clear();
    }

    // Where the stage's match in a segment that a '>' closes begins, or npos. The segment
    // starts with '<'.
    static size_t matchStart(int stage, std::string_view segment) {
        switch (stage) {
        case 0: {
            // <\?xml[^>]*\?> : a later "<?xml" fails wherever the first one fails.
            const size_t at = segment.find("<?xml");
            return at != npos && segment.size() > at + 5 && segment.back() == '?' ? at : npos;
        }
        case 1: // <!DOCTYPE[^>]*>, ignoring case
            return firstTag(segment, [segment](size_t at) { return startsWithIgnoringCase(segment, at + 1, "!doctype"); });
        case 2: // <(br|/p|/div|/li|/h[1-6]|/tr)[^>]*>, ignoring case
            return firstTag(segment, [segment](size_t at) { return beginsLineBreakTag(segment, at); });
        default: // <[^>]+>
            return segment.size() > 1 ? 0 : npos;
        }
    }

    PlainTextWriter writer_;
    std::array<std::string, stages> held_;
};

} // namespace

void appendPlainText(std::string& out, std::string_view html) { HtmlToPlainText(out).run(html); }

QString htmlToPlainText(const QString& html) {
    const QByteArray utf8 = html.toUtf8();
    std::string text;
    appendPlainText(text, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quorvia
