#pragma once

#include <emmintrin.h>
#include <simdjson.h>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "apiclient/v5/models/json_checks.h"
#include "apiclient/v5/models/page_text.h"
#include "common/padded_text.h"

// How the page reader matches the keys of a record's members with the keys it reads.
namespace velorin::apiclient::v5::detail {

namespace od = simdjson::ondemand;

// A member's key: its characters inside the text when it has no escapes (Twitch's keys never
// do), else its checked, unescaped copy in the parser's buffer.
inline std::string_view keyOf(od::field& field) {
  const char* begin = field.key().raw();
  const char* end = begin;
  // The key is a whole string token: its closing quote lies ahead.
  while (*end != '"' && *end != '\\')
    ++end;
  if (*end == '"') return {begin, static_cast<std::size_t>(end - begin)};
  return take(field.unescaped_key());
}

// A key as written, compared with a key token of a page sixteen bytes at a time.
class WrittenKey {
 public:
  constexpr WrittenKey() = default;
  constexpr explicit WrittenKey(std::string_view key) : _size(key.size()) {
    if (key.size() >= CAPACITY) throw std::length_error("key longer than a written key holds");
    for (std::size_t i = 0; i < key.size(); ++i)
      _chars[i] = key[i];
  }

  // Whether the key token whose characters start at `raw` is this key. The loads may reach
  // past the token into the page or its padding, which is longer than a key.
  bool isAt(const char* raw) const {
    if (raw[_size] != '"') return false;
    for (std::size_t at = 0; at < _size; at += 16) {
      const __m128i token = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + at));
      const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_chars.data() + at));
      const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(token, key)));
      const unsigned wanted = bytesInside(_size - at);
      if ((same & wanted) != wanted) return false;
    }
    return true;
  }

  std::string_view view() const { return {_chars.data(), _size}; }

 private:
  static constexpr std::size_t CAPACITY = 32;
  static_assert(common::PaddedText::PADDING >= CAPACITY);

  std::array<char, CAPACITY> _chars{};
  std::size_t _size = 0;
};

// The keys a record reads, in the order Twitch sends them: each lookup first tries the key
// after the last one found, so a comment in the usual order costs one comparison a key.
template <std::size_t N>
class KeyOrder {
 public:
  static constexpr std::size_t NONE = N;

  constexpr explicit KeyOrder(std::array<std::string_view, N> keys) {
    for (std::size_t i = 0; i < N; ++i)
      _keys[i] = WrittenKey(keys[i]);
  }

  // The key of `field` compared as it is written; a key written with escapes is checked and
  // compared unescaped.
  std::size_t find(od::field& field, std::size_t& next) const {
    const char* const key = field.key().raw();
    if (next < N && _keys[next].isAt(key)) return next++;
    for (std::size_t i = 0; i < N; ++i) {
      if (_keys[i].isAt(key)) {
        next = i + 1;
        return i;
      }
    }
    const std::string_view unescaped = keyOf(field);
    if (unescaped.data() == key) return NONE;
    for (std::size_t i = 0; i < N; ++i) {
      if (_keys[i].view() == unescaped) {
        next = i + 1;
        return i;
      }
    }
    return NONE;
  }

 private:
  std::array<WrittenKey, N> _keys;
};

}  // namespace velorin::apiclient::v5::detail
