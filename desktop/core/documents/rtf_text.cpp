#include "documents/rtf_text.h"

#include "documents/code_page.h"

#include <QHash>

#include <vector>

namespace quorvia {

namespace {

// Deeper than any document's groups; a file past it is built to exhaust the reader.
constexpr qsizetype maxGroups = 4096;

struct Group {
    bool skip = false;   // a destination whose text is no text of the body
    int codePage = 0;    // of the font in use; 0 for the document's
    int unicodeSkip = 1; // \ucN: the characters that stand for each \uN
    bool fontTable = false;
    bool hidden = false; // \v: text the document does not show
};

// Destinations left out whole.
bool skippedDestination(QByteArrayView word) {
    static const QList<QByteArrayView> words{
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata", "themedata",
        "colorschememapping", "datastore", "latentstyles", "listtable", "listoverridetable",
        "rsidtbl", "generator", "xmlnstbl", "fldinst", "pntext", "listtext", "pntxta", "pntxtb",
        "filetbl", "revtbl", "userprops", "mmathPr", "nonshppict", "shpinst", "bkmkstart", "bkmkend"};
    return words.contains(word);
}

class RtfReader {
public:
    explicit RtfReader(const QByteArray& in) : in_(in) {}

    DocumentText read() {
        if (!in_.startsWith("{\\rtf")) {
            throw damagedDocument(QStringLiteral("RTF 문서가 아닙니다"));
        }
        groups_.push_back(Group{});
        while (at_ < in_.size() && !sink_.full()) {
            const char c = in_[at_];
            if (c == '{') {
                ++at_;
                flushBytes();
                pendingSkip_ = 0;
                if (groups_.size() >= maxGroups) {
                    throw damagedDocument(QStringLiteral("RTF 그룹이 너무 깊습니다"));
                }
                groups_.push_back(groups_.back());
                groups_.back().fontTable = false;
                groupStart_ = true;
                continue;
            }
            const bool wasGroupStart = groupStart_;
            groupStart_ = false;
            if (c == '}') {
                ++at_;
                flushBytes();
                pendingSkip_ = 0;
                if (groups_.size() > 1) {
                    const Group ended = groups_.back();
                    groups_.pop_back();
                    if (ended.fontTable) {
                        inFontTable_ = false;
                    }
                }
                continue;
            }
            if (c == '\\') {
                control(wasGroupStart);
                continue;
            }
            ++at_;
            if (c == '\r' || c == '\n') {
                groupStart_ = wasGroupStart;
                continue;
            }
            if (consumeSkip()) {
                continue;
            }
            if (inFontTable_) {
                continue;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                byte(c);
            } else {
                text(QChar(c));
            }
        }
        flushBytes();
        flushRun();
        return sink_.take();
    }

private:
    // One of the characters after \uN that stand in for it; they are dropped.
    bool consumeSkip() {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return true;
        }
        return false;
    }

    void control(bool atGroupStart) {
        ++at_; // the backslash
        if (at_ >= in_.size()) {
            return;
        }
        const char c = in_[at_];
        if (!isLetter(c)) {
            ++at_;
            symbol(c, atGroupStart);
            return;
        }
        const qsizetype start = at_;
        while (at_ < in_.size() && isLetter(in_[at_]) && at_ - start < 32) {
            ++at_;
        }
        const QByteArrayView word(in_.constData() + start, at_ - start);
        bool hasParameter = false;
        long long parameter = 0;
        const qsizetype numberStart = at_;
        if (at_ < in_.size() && (in_[at_] == '-' || isDigit(in_[at_]))) {
            const bool negative = in_[at_] == '-';
            if (negative) {
                ++at_;
            }
            while (at_ < in_.size() && isDigit(in_[at_]) && at_ - numberStart < 11) {
                parameter = parameter * 10 + (in_[at_] - '0');
                ++at_;
            }
            hasParameter = at_ > numberStart + (negative ? 1 : 0);
            parameter = negative ? -parameter : parameter;
        }
        if (at_ < in_.size() && in_[at_] == ' ') {
            ++at_; // the delimiter is part of the word
        }
        word_(word, hasParameter, parameter, atGroupStart);
    }

    void symbol(char c, bool atGroupStart) {
        Group& g = groups_.back();
        if (c == '*') {
            // An ignorable destination: nothing of it is text we know.
            if (atGroupStart) {
                g.skip = true;
            }
            groupStart_ = atGroupStart;
            return;
        }
        if (c == '\'') {
            if (at_ + 2 <= in_.size()) {
                const int hi = hexValue(in_[at_]);
                const int lo = hexValue(in_[at_ + 1]);
                at_ += 2;
                if (hi >= 0 && lo >= 0 && !consumeSkip() && !g.skip && !inFontTable_) {
                    byte(static_cast<char>(hi * 16 + lo));
                }
            }
            return;
        }
        if (consumeSkip() || g.skip || inFontTable_) {
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            text(QChar(c));
            break;
        case '~':
            text(QChar(u' '));
            break;
        case '_':
            text(QChar(u'-'));
            break;
        case '\n':
        case '\r':
            lineEnd();
            break;
        default:
            break; // \- (optional hyphen), \| and the rest: nothing to read
        }
    }

    void word_(QByteArrayView word, bool hasParameter, long long parameter, bool atGroupStart) {
        Group& g = groups_.back();
        if (word == "bin") {
            // Raw bytes follow, as many as it says; they are no text.
            flushBytes();
            const long long n = hasParameter ? std::max(0LL, parameter) : 0;
            at_ = n >= in_.size() - at_ ? in_.size() : at_ + static_cast<qsizetype>(n);
            return;
        }
        if (word == "fonttbl") {
            g.skip = true;
            g.fontTable = true;
            inFontTable_ = true;
            return;
        }
        if (inFontTable_) {
            if (word == "f" && hasParameter) {
                font_ = static_cast<int>(parameter);
            } else if (word == "fcharset" && hasParameter) {
                fontPages_[font_] = codePageOfCharset(static_cast<int>(parameter));
            } else if (word == "cpg" && hasParameter) {
                fontPages_[font_] = static_cast<int>(parameter);
            }
            return;
        }
        if (atGroupStart && skippedDestination(word)) {
            g.skip = true;
            return;
        }
        if (word == "deff" && hasParameter) {
            defaultFont_ = static_cast<int>(parameter);
            return;
        }
        if (word == "ansicpg" && hasParameter) {
            documentPage_ = static_cast<int>(parameter);
            return;
        }
        if (word == "uc" && hasParameter) {
            g.unicodeSkip = static_cast<int>(std::clamp(parameter, 0LL, 16LL));
            return;
        }
        if (word == "u" && hasParameter) {
            if (!consumeSkip() && !g.skip) {
                flushBytes();
                text(QChar(static_cast<char16_t>(parameter < 0 ? parameter + 65536 : parameter)));
            }
            pendingSkip_ = g.unicodeSkip;
            return;
        }
        if (word == "f" && hasParameter) {
            flushBytes();
            g.codePage = fontPages_.value(static_cast<int>(parameter), 0);
            return;
        }
        if (consumeSkip() || g.skip) {
            return;
        }
        if (word == "v") {
            flushBytes();
            g.hidden = !hasParameter || parameter != 0;
            return;
        }
        if (word == "plain") {
            flushBytes();
            g.hidden = false;
        }
        if (word == "par" || word == "sect" || word == "page" || word == "row") {
            lineEnd();
        } else if (word == "line") {
            text(QChar(u'\n'));
        } else if (word == "tab" || word == "cell") {
            text(QChar(u'\t'));
        } else if (word == "emdash") {
            text(QChar(0x2014));
        } else if (word == "endash") {
            text(QChar(0x2013));
        } else if (word == "bullet") {
            text(QChar(0x2022));
        } else if (word == "lquote") {
            text(QChar(0x2018));
        } else if (word == "rquote") {
            text(QChar(0x2019));
        } else if (word == "ldblquote") {
            text(QChar(0x201C));
        } else if (word == "rdblquote") {
            text(QChar(0x201D));
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            text(QChar(u' '));
        }
    }

    void byte(char b) {
        if (groups_.back().skip || groups_.back().hidden) {
            return;
        }
        bytes_.append(b);
    }

    // Bytes of one run decode together: a double-byte character comes as two \'hh.
    void flushBytes() {
        if (bytes_.isEmpty()) {
            return;
        }
        int page = groups_.back().codePage;
        if (page == 0) {
            page = fontPages_.value(defaultFont_, 0);
        }
        if (page == 0) {
            page = documentPage_;
        }
        run_.append(decodeCodePage(bytes_, page));
        bytes_.clear();
    }

    void text(QChar c) {
        if (groups_.back().skip || groups_.back().hidden) {
            return;
        }
        flushBytes();
        run_.append(c);
        if (run_.size() >= 4096) {
            flushRun();
        }
    }

    void lineEnd() {
        flushBytes();
        flushRun();
        sink_.endLine();
    }

    void flushRun() {
        sink_.append(run_);
        run_.clear();
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c) {
        if (isDigit(c)) {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    const QByteArray& in_;
    qsizetype at_ = 0;
    std::vector<Group> groups_;
    bool groupStart_ = false;
    bool inFontTable_ = false;
    int font_ = 0;
    int defaultFont_ = -1;
    QHash<int, int> fontPages_;
    int documentPage_ = 1252;
    int pendingSkip_ = 0;
    QByteArray bytes_;
    QString run_;
    TextSink sink_;
};

} // namespace

DocumentText rtfText(const QByteArray& file) { return RtfReader(file).read(); }

} // namespace quorvia
