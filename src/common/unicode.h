#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velorin::common {

// The simple lower-case form of one code point (one code point to one); code points
// without a lower-case form map to themselves.
char32_t toLowerCase(char32_t codePoint);

// A UTF-8 text with every code point lower-cased (the simple, one-to-one mapping); bytes
// that are not valid UTF-8 stay as they are.
std::string toLowerCase(std::string_view utf8);

// The code points of a UTF-8 text, each lower-cased: the key by which texts are ordered
// case-insensitively (compare the keys code point by code point). Bytes that are not valid
// UTF-8 each count as U+FFFD.
std::u32string lowerCaseKey(std::string_view utf8);

// The bytes as valid UTF-8: each byte that is not part of a well-formed sequence becomes
// U+FFFD, so that text from outside can always be shown and sent on as JSON.
std::string toValidUtf8(std::string_view bytes);

// Whether every byte is part of a well-formed UTF-8 sequence.
bool isValidUtf8(std::string_view bytes);

// What a byte of UTF-8 text says about white space: none starts with it, it is one
// (ASCII white space), or one may start with it (the lead bytes of the other white-space
// characters).
enum class SpaceByte : std::uint8_t { kNone, kSpace, kMaybe };

inline constexpr std::array<SpaceByte, 256> kSpaceBytes = [] {
  std::array<SpaceByte, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
    table[c] = SpaceByte::kSpace;
  for (const unsigned lead : {0xC2u, 0xE1u, 0xE2u, 0xE3u})
    table[lead] = SpaceByte::kMaybe;
  return table;
}();

// The byte length of the white-space character beyond ASCII that starts at `text[pos]`, or
// 0 when none starts there.
std::size_t nonAsciiWhiteSpaceLength(std::string_view text, std::size_t pos);

// The byte length of the Unicode white-space character that starts at `text[pos]`, or 0
// when none starts there. `pos` must be below `text.size()`.
inline std::size_t whiteSpaceLength(std::string_view text, std::size_t pos) {
  switch (kSpaceBytes[static_cast<unsigned char>(text[pos])]) {
    case SpaceByte::kNone:
      return 0;
    case SpaceByte::kSpace:
      return 1;
    default:
      return nonAsciiWhiteSpaceLength(text, pos);
  }
}

// The next word of `text` at or after `pos`, words being separated by runs of Unicode white
// space; `pos` moves past it. An empty word means that no word is left.
inline std::string_view nextWord(std::string_view text, std::size_t& pos) {
  const std::size_t size = text.size();
  while (pos < size) {
    const auto space = whiteSpaceLength(text, pos);
    if (space == 0) break;
    pos += space;
  }
  const std::size_t start = pos;
  while (pos < size) {
    const auto kind = kSpaceBytes[static_cast<unsigned char>(text[pos])];
    if (kind == SpaceByte::kSpace) break;
    if (kind == SpaceByte::kMaybe && nonAsciiWhiteSpaceLength(text, pos) > 0) break;
    ++pos;
  }
  return text.substr(start, pos - start);
}

}  // namespace velorin::common
