#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <string_view>

#include "common/padded_text.h"

// Small tests of the JSON text of a chat replay page, some sixteen bytes at a time.
namespace velorin::apiclient::v5::detail {

static_assert(common::PaddedText::PADDING >= 16);

inline bool isJsonSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline std::string_view trimEnd(std::string_view text) {
  while (!text.empty() && isJsonSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

// Whether an object's text holds no member.
inline bool isEmptyObject(std::string_view json) {
  std::size_t i = 1;
  while (i < json.size() && isJsonSpace(json[i]))
    ++i;
  return i < json.size() && json[i] == '}';
}

// The bits of a sixteen-byte comparison that fall inside a text with `left` bytes still to go.
inline unsigned bytesInside(std::size_t left) {
  return left < 16 ? (1U << left) - 1 : 0xFFFFU;
}

// Whether a text inside a page holds a backslash, sixteen bytes at a time (SSE2, which every
// x86-64 processor has): most texts are short, and a load may reach past the text's end into
// the page or its padding.
inline bool hasBackslash(std::string_view text) {
  const __m128i backslashes = _mm_set1_epi8('\\');
  for (std::size_t at = 0; at < text.size(); at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslashes)));
    if ((found & bytesInside(text.size() - at)) != 0) return true;
  }
  return false;
}

// Whether a number's exponent has more digits than a double's ever needs (its range ends
// near 1e308 and 1e-324).
inline bool hasLongExponent(std::string_view number) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t digits = 0;
  while (digits < number.size() && isDigit(number[number.size() - 1 - digits]))
    ++digits;
  if (digits <= 3) return false;
  std::size_t at = number.size() - digits;
  if (at > 0 && (number[at - 1] == '+' || number[at - 1] == '-')) --at;
  return at > 0 && (number[at - 1] == 'e' || number[at - 1] == 'E');
}

}  // namespace velorin::apiclient::v5::detail
