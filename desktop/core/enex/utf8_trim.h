#pragma once

#include <string_view>

namespace quorvia {

// `trimmed` (text.h) over valid UTF-8: the same white space removed at both ends.
std::string_view trimmedUtf8(std::string_view text);
// The length of the white space that begins the text.
size_t leadingSpaceUtf8(std::string_view text);
// The length of the white space that ends the text.
size_t trailingSpaceUtf8(std::string_view text);

} // namespace quorvia
