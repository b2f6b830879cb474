#pragma once

#include <string>
#include <string_view>

namespace quorvia {

// The last steps of the plain-text rules, on text whose tags are gone, written as it arrives:
// the common entities decoded ("&amp;" yields a plain '&' that starts nothing), runs of three
// or more line ends shortened to two, white space trimmed at both ends. A reference split
// between two pieces still decodes.
class PlainTextWriter {
public:
    explicit PlainTextWriter(std::string& out) : out_(out), begin_(out.size()) {}

    void write(std::string_view piece);
    // Writes what is held back and trims the end.
    void finish();

private:
    // Text with its entities decoded.
    void put(std::string_view text);
    // Resolves the held-back reference once it is whole or can no longer become one.
    void settleHeld();

    std::string& out_;
    size_t begin_;
    std::string held_;   // the start of a reference at the end of the last piece
    int newlines_ = 0;   // line ends at the end of the output, at most two
    bool started_ = false;
};

} // namespace quorvia
