#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>

namespace quorvia {

// Receives the events of an XML byte stream. Text arrives raw (entity references intact), in
// pieces that together make one run of text; CDATA arrives unchanged, also possibly in pieces.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    virtual void startElement(std::string_view name, bool selfClosing) = 0;
    virtual void endElement(std::string_view name) = 0;
    virtual void text(std::string_view raw) = 0;
    virtual void cdata(std::string_view data) = 0;
};

// A streaming XML tokenizer over UTF-8 bytes. It checks the shape of each piece of markup, not
// the nesting of elements (that is the handler's business) and not the rules for character
// data, so real-world exports with "]]>" in their text still read. Comments, processing
// instructions and declarations are skipped. Memory is bounded by the longest tag.
// Not a general XML library: those refuse what real exports carry (a bare '&', stray markup
// outside notes) and read a 100 MB export at half the speed of this.
class XmlTokenizer {
public:
    explicit XmlTokenizer(XmlEventHandler& handler) : handler_(handler) {}

    // Throws FormatError on malformed markup.
    void feed(const char* data, size_t size);
    // Throws FormatError when the stream ends inside markup.
    void finish();

private:
    enum class Mode { Text, Markup, CData, Comment, Instruction, Declaration };

    // Parses as far as the buffer allows.
    void parse(bool atEnd);
    // One piece of the current mode; each is false when more input is needed.
    bool step(bool atEnd);
    bool parseText(bool atEnd);
    bool parseCData();
    bool skipPast(std::string_view terminator);
    bool skipDeclaration();
    bool parseMarkup(bool atEnd);
    bool parseBang(std::string_view rest, bool atEnd);
    bool parseTag(std::string_view rest, bool atEnd);
    size_t tagEnd(std::string_view rest, size_t from, bool closing) const;
    [[noreturn]] void fail(const char* what, size_t at) const;

    XmlEventHandler& handler_;
    std::string buffer_;
    size_t pos_ = 0;
    qint64 base_ = 0; // stream offset of buffer_[0]
    Mode mode_ = Mode::Text;
};

// Appends the text with the five predefined entities and character references decoded; any
// other entity reference, and an ampersand that begins none, stays as written.
void appendDecodedText(std::string& out, std::string_view raw);

} // namespace quorvia
