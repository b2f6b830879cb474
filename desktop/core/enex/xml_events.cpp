#include "xml_events.h"

#include "errors.h"

#include <QString>

#include <cstring>

namespace quorvia {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(unsigned char c) { return c >= 0x80 || std::isalpha(c) || c == '_' || c == ':'; }

bool isNameEnd(char c) { return isSpace(c) || c == '/' || c == '>'; }

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of "#123" or "#x1F", or 0 when it is not a valid character reference.
char32_t characterReference(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') {
        return 0;
    }
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) {
        return 0;
    }
    char32_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return 0;
        }
        value = value * (hex ? 16 : 10) + digit;
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return value;
}

// The longest entity reference we wait for when a piece of text ends in the middle of one.
constexpr size_t longestReference = 32;

} // namespace

void appendDecodedText(std::string& out, std::string_view raw) {
    size_t i = 0;
    while (i < raw.size()) {
        const size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, amp - i));
        const size_t semi = raw.find(';', amp + 1);
        if (semi == std::string_view::npos || semi - amp > longestReference) {
            out += '&';
            i = amp + 1;
            continue;
        }
        const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        char replacement = 0;
        if (name == "amp") {
            replacement = '&';
        } else if (name == "lt") {
            replacement = '<';
        } else if (name == "gt") {
            replacement = '>';
        } else if (name == "quot") {
            replacement = '"';
        } else if (name == "apos") {
            replacement = '\'';
        }
        if (replacement) {
            out += replacement;
        } else if (const char32_t cp = characterReference(name)) {
            appendUtf8(out, cp);
        } else {
            out.append(raw.substr(amp, semi - amp + 1));
        }
        i = semi + 1;
    }
}

void XmlTokenizer::fail(const char* what, size_t at) const {
    throw FormatError(QStringLiteral("XML 형식 오류: %1 (바이트 위치 %2)")
                          .arg(QString::fromUtf8(what))
                          .arg(base_ + static_cast<qint64>(at)));
}

void XmlTokenizer::feed(const char* data, size_t size) {
    buffer_.append(data, size);
    parse(false);
    // Keep only what is not yet consumed.
    buffer_.erase(0, pos_);
    base_ += static_cast<qint64>(pos_);
    pos_ = 0;
}

void XmlTokenizer::finish() {
    parse(true);
    if (mode_ != Mode::Text) {
        fail("파일이 표시 중간에 끝났습니다", buffer_.size());
    }
}

void XmlTokenizer::parse(bool atEnd) {
    while (pos_ < buffer_.size() && step(atEnd)) {
    }
}

bool XmlTokenizer::step(bool atEnd) {
    switch (mode_) {
    case Mode::Text:
        return parseText(atEnd);
    case Mode::Markup:
        return parseMarkup(atEnd);
    case Mode::CData:
        return parseCData();
    case Mode::Comment:
        return skipPast("-->");
    case Mode::Instruction:
        return skipPast("?>");
    case Mode::Declaration:
        return skipDeclaration();
    }
    return false;
}

bool XmlTokenizer::parseText(bool atEnd) {
    const char* data = buffer_.data();
    const size_t size = buffer_.size();
    const void* lt = std::memchr(data + pos_, '<', size - pos_);
    size_t end = lt ? static_cast<size_t>(static_cast<const char*>(lt) - data) : size;
    if (!lt && !atEnd) {
        // Hold back an entity reference that may continue in the next piece.
        const size_t from = size > longestReference ? std::max(pos_, size - longestReference) : pos_;
        const size_t amp = std::string_view(data, size).rfind('&');
        if (amp != std::string_view::npos && amp >= from
            && std::string_view(data + amp, size - amp).find(';') == std::string_view::npos) {
            end = amp;
        }
    }
    if (end > pos_) {
        handler_.text(std::string_view(data + pos_, end - pos_));
    }
    pos_ = end;
    if (!lt) {
        if (atEnd && pos_ < size) {
            handler_.text(std::string_view(data + pos_, size - pos_));
            pos_ = size;
        }
        return false;
    }
    mode_ = Mode::Markup;
    return true;
}

bool XmlTokenizer::parseCData() {
    const std::string_view data(buffer_);
    const size_t close = data.find("]]>", pos_);
    if (close == std::string_view::npos) {
        // Everything but a possible start of "]]>".
        const size_t safe = data.size() >= 2 ? std::max(pos_, data.size() - 2) : pos_;
        if (safe > pos_) {
            handler_.cdata(data.substr(pos_, safe - pos_));
            pos_ = safe;
        }
        return false;
    }
    if (close > pos_) {
        handler_.cdata(data.substr(pos_, close - pos_));
    }
    pos_ = close + 3;
    mode_ = Mode::Text;
    return true;
}

bool XmlTokenizer::skipPast(std::string_view terminator) {
    const std::string_view data(buffer_);
    const size_t close = data.find(terminator, pos_);
    if (close == std::string_view::npos) {
        // Keep what could be the start of the terminator.
        pos_ = data.size() >= terminator.size() ? std::max(pos_, data.size() - (terminator.size() - 1)) : pos_;
        return false;
    }
    pos_ = close + terminator.size();
    mode_ = Mode::Text;
    return true;
}

// <!DOCTYPE ...> with an internal subset in brackets and quoted literals.
bool XmlTokenizer::skipDeclaration() {
    int depth = 0;
    char quote = 0;
    for (size_t i = pos_; i < buffer_.size(); ++i) {
        const char c = buffer_[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            pos_ = i + 1;
            mode_ = Mode::Text;
            return true;
        }
    }
    return false; // rescanned from the start next time: declarations are short
}

// At a '<': decides what it begins and handles a whole tag. False when more input is needed.
bool XmlTokenizer::parseMarkup(bool atEnd) {
    const std::string_view rest(buffer_.data() + pos_, buffer_.size() - pos_);
    if (rest.size() < 2) {
        if (atEnd) {
            fail("파일이 표시 중간에 끝났습니다", pos_);
        }
        return false;
    }
    if (rest[1] == '!') {
        return parseBang(rest, atEnd);
    }
    if (rest[1] == '?') {
        pos_ += 2;
        mode_ = Mode::Instruction;
        return true;
    }
    return parseTag(rest, atEnd);
}

// "<!": a comment, a CDATA section or a declaration.
bool XmlTokenizer::parseBang(std::string_view rest, bool atEnd) {
    auto startsWith = [&rest](std::string_view prefix) { return rest.substr(0, prefix.size()) == prefix; };
    auto couldStartWith = [&rest](std::string_view prefix) {
        return rest.size() < prefix.size() && prefix.substr(0, rest.size()) == rest;
    };
    if (startsWith("<!--")) {
        pos_ += 4;
        mode_ = Mode::Comment;
        return true;
    }
    if (startsWith("<![CDATA[")) {
        pos_ += 9;
        mode_ = Mode::CData;
        return true;
    }
    if (!atEnd && (couldStartWith("<!--") || couldStartWith("<![CDATA["))) {
        return false;
    }
    if (rest.size() > 2 && std::isalpha(static_cast<unsigned char>(rest[2]))) {
        pos_ += 2;
        mode_ = Mode::Declaration;
        return true;
    }
    fail("알 수 없는 <! 표시", pos_);
}

// A start, end or empty-element tag.
bool XmlTokenizer::parseTag(std::string_view rest, bool atEnd) {
    const bool closing = rest[1] == '/';
    const size_t nameStart = closing ? 2 : 1;
    if (rest.size() <= nameStart) {
        if (atEnd) {
            fail("파일이 태그 중간에 끝났습니다", pos_);
        }
        return false;
    }
    if (!isNameStart(static_cast<unsigned char>(rest[nameStart]))) {
        fail("태그 이름이 없는 <", pos_);
    }
    const size_t close = tagEnd(rest, nameStart, closing);
    if (close == std::string_view::npos) {
        if (atEnd) {
            fail("파일이 태그 중간에 끝났습니다", pos_);
        }
        return false;
    }
    size_t nameEnd = nameStart;
    while (nameEnd < close && !isNameEnd(rest[nameEnd])) {
        ++nameEnd;
    }
    const std::string_view name = rest.substr(nameStart, nameEnd - nameStart);
    if (closing) {
        for (size_t i = nameEnd; i < close; ++i) {
            if (!isSpace(rest[i])) {
                fail("끝 태그의 형식이 잘못되었습니다", pos_);
            }
        }
        handler_.endElement(name);
    } else {
        handler_.startElement(name, rest[close - 1] == '/' && close - 1 >= nameEnd);
    }
    pos_ += close + 1;
    mode_ = Mode::Text;
    return true;
}

// The index of the tag's closing '>' outside quoted attribute values, or npos when it is not
// in the buffer yet. Attribute values are not looked into: any byte but their quote may occur.
size_t XmlTokenizer::tagEnd(std::string_view rest, size_t from, bool closing) const {
    char quote = 0;
    for (size_t i = from; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (!closing && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            fail("태그 안의 <", pos_ + i);
        }
    }
    return std::string_view::npos;
}

} // namespace quorvia
