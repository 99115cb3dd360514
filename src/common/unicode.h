#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velorin::common {

// The simple lower-case form of one code point (one code point to one); code points
// without a lower-case form map to themselves.
char32_t toLowerCase(char32_t codePoint);

// The code points of a UTF-8 text, each lower-cased: the key by which texts are ordered
// case-insensitively (compare the keys code point by code point). Bytes that are not valid
// UTF-8 each count as U+FFFD.
std::u32string lowerCaseKey(std::string_view utf8);

// The byte length of the Unicode white-space character that starts at `text[pos]`, or 0
// when none starts there. `pos` must be below `text.size()`.
std::size_t nonAsciiWhiteSpaceLength(std::string_view text, std::size_t pos);

inline std::size_t whiteSpaceLength(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return (byte == ' ' || (byte >= '\t' && byte <= '\r')) ? 1 : 0;
  return nonAsciiWhiteSpaceLength(text, pos);
}

}  // namespace velorin::common
