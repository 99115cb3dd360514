/*
 * Walks through a chat file's JSON as a state machine that keeps its place between pieces, so a
 * piece may end at any byte. feed() uses step() for the top level, a byte at a time, and
 * walkNested() inside a comment, a kept member or a skipped value. beginNested() and endNested()
 * bracket such a value, and keepNested() hands on, stores or drops its text as it is walked.
 * Offsets count from the start of the file, and _line with _lineStart turn them into positions for
 * the faults.
 */
#include "chatfile/json_scanner.h"

#include <emmintrin.h>
#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstdint>

namespace velorin::chatfile {
namespace {

// Nesting deeper than this inside one value is refused rather than followed.
constexpr std::size_t kDeepestNesting = 512;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr bool isControl(unsigned char c) {
  return c < 0x20;
}

// Bytes that the walk through a nested value must look at, outside and inside a text.
constexpr std::array<bool, 256> specialBytes(bool inText) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c)
    table[c] = true;
  table['"'] = true;
  if (inText) {
    table['\\'] = true;
  } else {
    for (const char c : std::string_view("{}[]"))
      table[static_cast<unsigned char>(c)] = true;
    // Tabs and carriage returns are plain spaces between values; the line feed stays special
    // because lines are counted by it.
    table['\t'] = table['\r'] = false;
  }
  return table;
}
constexpr auto kSpecialOutsideText = specialBytes(false);
constexpr auto kSpecialInText = specialBytes(true);

constexpr bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first byte of a JSON value other than an object.
constexpr bool startsOtherValue(char c) {
  return c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
         c == 'n';
}

constexpr bool isScalarByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
         c == '-' || c == '.';
}

// The bytes of a 64-byte block that the walk through a nested value looks at, a bit per byte
// (SSE2, which every x86-64 processor has).
struct BlockBits {
  std::uint64_t quotes = 0, backslashes = 0, openers = 0, closers = 0, newLines = 0;
  std::uint64_t controls = 0;       // bytes below 0x20, line breaks and tabs among them
  std::uint64_t spaceControls = 0;  // tabs and carriage returns
};

BlockBits blockBits(const unsigned char* block) {
  const auto bitsOf = [](__m128i matches) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches)));
  };
  BlockBits bits;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const int shift = 16 * part;
    bits.quotes |= bitsOf(is('"')) << shift;
    bits.backslashes |= bitsOf(is('\\')) << shift;
    bits.openers |= bitsOf(_mm_or_si128(is('{'), is('['))) << shift;
    bits.closers |= bitsOf(_mm_or_si128(is('}'), is(']'))) << shift;
    bits.newLines |= bitsOf(is('\n')) << shift;
    // SSE2 orders bytes only as signed numbers, which would put 0x80 and above below 0x20. The
    // unsigned maximum with 0x1F equals 0x1F just for the bytes 0x00 to 0x1F.
    const __m128i belowSpace =
        _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    bits.controls |= bitsOf(belowSpace) << shift;
    bits.spaceControls |= bitsOf(_mm_or_si128(is('\t'), is('\r'))) << shift;
  }
  return bits;
}

// Each bit set from the bit of a quote on up to the bit of the quote that closes it: the
// bytes of texts, with their opening quotes and without their closing ones.
constexpr std::uint64_t insideTexts(std::uint64_t quotes) {
  // Each bit becomes the parity of the quotes at or below it, gathered in six doubling shifts.
  // Quotes at bits 1 and 4 leave bits 1, 2 and 3 set; a quote without a partner sets everything
  // from itself up to bit 63.
  std::uint64_t inside = quotes;
  for (int shift = 1; shift < 64; shift *= 2)
    inside ^= inside << shift;
  return inside;
}

std::string describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) return fmt::format("'{}'", c);
  return fmt::format("the byte 0x{:02X}", byte);
}

}  // namespace

void JsonScanner::feed(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    _cursor = _pieceStart + at;
    at = _state == State::nested ? walkNested(text, at) : step(text, at);
  }
  _pieceStart += text.size();
  _cursor = _pieceStart;
}

void JsonScanner::finish() {
  _cursor = _pieceStart;
  switch (_state) {
    case State::done:
      return;
    case State::start:
      fault(_pieceStart == 0 ? "the file is empty" : "the file holds no JSON value");
    case State::nested:
      if (_nested == Nested::comment)
        fault(fmt::format("not JSON: the text ends inside comment {}", _comments));
      fault("not JSON: the text ends inside a value");
    default:
      fault("not JSON: the text ends before the JSON value is complete");
  }
}

// Holds only for an offset on the current line, as _lineStart is that line's. With a line starting
// at byte 10, byte 12 is column 3; columns count bytes, not characters.
TextPosition JsonScanner::positionOf(std::uint64_t offset) const {
  return {_line, offset - _lineStart + 1};
}

void JsonScanner::fault(const std::string& reason) const {
  throw TextError(positionOf(_cursor), reason);
}

void JsonScanner::unexpected(char c) const {
  fault(fmt::format("not JSON: unexpected {}", describe(c)));
}

void JsonScanner::newLine(std::uint64_t offset) {
  ++_line;
  _lineStart = offset + 1;
}

std::size_t JsonScanner::step(std::string_view text, std::size_t at) {
  const char c = text[at];
  // A line feed counts as a space in the states handled here, except in a key, where readKeyByte()
  // refuses it. It also ends a scalar, so digits on the next line are not joined to it.
  if (c == '\n' && _state != State::topKeyText) {
    newLine(_cursor);
    if (_state == State::topScalar) _state = State::topAfterValue;
    return at + 1;
  }
  switch (_state) {
    case State::start:
      // _cursor is the offset in the file, so the mark is recognised even when it is split between
      // pieces.
      if (_cursor < kByteOrderMark.size() && c == kByteOrderMark[_cursor]) return at + 1;
      if (isSpace(c)) return at + 1;
      if (c == '{') {
        _state = State::topKeyOrEnd;
      } else if (c == '[') {
        _arrayAtTop = true;
        _state = State::elementOrEnd;
      } else if (startsOtherValue(c)) {
        fault(
            "JSON of another shape: the top level is neither an object with a \"comments\" "
            "array nor an array of comments");
      } else if (isControl(static_cast<unsigned char>(c)) ||
                 static_cast<unsigned char>(c) >= 0x7f) {
        fault("a binary file, not JSON");
      } else {
        unexpected(c);
      }
      return at + 1;
    case State::topKeyOrEnd:
    case State::topKey:
      if (isSpace(c)) return at + 1;
      if (c == '"') {
        _key.clear();
        _keyOther = false;
        _keyEscaped = false;
        _state = State::topKeyText;
      } else if (c == '}' && _state == State::topKeyOrEnd) {
        endTopObject();
      } else {
        unexpected(c);
      }
      return at + 1;
    case State::topKeyText:
      readKeyByte(c);
      return at + 1;
    case State::topColon:
      if (isSpace(c)) return at + 1;
      if (c != ':') unexpected(c);
      _state = State::topValue;
      return at + 1;
    case State::topValue:
      if (isSpace(c)) return at + 1;
      return startMemberValue(c, at);
    case State::topScalar:
      if (isScalarByte(c)) return at + 1;
      if (isSpace(c)) {
        _state = State::topAfterValue;
        return at + 1;
      }
      // The byte that ends a scalar, a comma or "}", belongs to what follows the value and is
      // judged there.
      [[fallthrough]];
    case State::topAfterValue:
      if (isSpace(c)) return at + 1;
      if (c == ',') {
        _state = State::topKey;
      } else if (c == '}') {
        endTopObject();
      } else {
        unexpected(c);
      }
      return at + 1;
    case State::elementOrEnd:
    case State::element:
      if (isSpace(c)) return at + 1;
      if (c == '{') {
        beginNested(Nested::comment);
        // The "{" is not consumed: walkNested() must see it to open the first level and to include
        // it in the comment's text.
        return at;
      }
      if (c == ']' && _state == State::elementOrEnd) {
        endComments();
        return at + 1;
      }
      if (startsOtherValue(c))
        fault(fmt::format("JSON of another shape: comment {} is not an object", _comments + 1));
      unexpected(c);
    case State::afterElement:
      if (isSpace(c)) return at + 1;
      if (c == ',') {
        _state = State::element;
      } else if (c == ']') {
        endComments();
      } else {
        unexpected(c);
      }
      return at + 1;
    case State::done:
      if (!isSpace(c)) fault("not JSON: more text after the end of the JSON value");
      return at + 1;
    case State::nested:
      break;
  }
  return at + 1;
}

void JsonScanner::readKeyByte(char c) {
  if (_keyEscaped) {
    // An escaped key is not one of the keys looked for, which are written plainly.
    _keyEscaped = false;
    _keyOther = true;
  } else if (c == '\\') {
    _keyEscaped = true;
  } else if (c == '"') {
    _state = State::topColon;
  } else if (isControl(static_cast<unsigned char>(c))) {
    fault(fmt::format("not JSON: {} inside a text", describe(c)));
  } else if (_key.size() < 16) {
    // The keys looked for have at most 8 bytes, so a key of more than 16 cannot be one of them and
    // need not be held whole.
    _key.push_back(c);
  } else {
    _keyOther = true;
  }
}

std::size_t JsonScanner::startMemberValue(char c, std::size_t at) {
  // A key marked as other reads as empty, which matches no name below, so its value is skipped.
  const std::string_view key = _keyOther ? std::string_view() : std::string_view(_key);
  if (key == "comments") {
    if (_sawComments) fault("JSON of another shape: a second \"comments\" member");
    if (c != '[') {
      if (startsOtherValue(c) || c == '{')
        fault("JSON of another shape: \"comments\" is not an array");
      unexpected(c);
    }
    _sawComments = true;
    _state = State::elementOrEnd;
    return at + 1;
  }
  if (c == '{' && (key == "video" || key == "streamer")) {
    _memberKey = std::string(key);
    beginNested(Nested::member);
    return at;
  }
  // A text is walked as nested too, since topScalar knows neither quotes nor escapes.
  if (c == '{' || c == '[' || c == '"') {
    beginNested(Nested::skipped);
    return at;
  }
  if (!isScalarByte(c)) unexpected(c);
  _state = State::topScalar;
  return at + 1;
}

void JsonScanner::endTopObject() {
  if (!_sawComments) fault("JSON of another shape: no \"comments\" array");
  _state = State::done;
}

void JsonScanner::endComments() {
  _state = _arrayAtTop ? State::done : State::topAfterValue;
}

void JsonScanner::beginNested(Nested kind) {
  _nested = kind;
  _openers.clear();
  _inString = false;
  _escaped = false;
  _nestedBytes = 0;
  _nestedAt = positionOf(_cursor);
  _memberText.clear();
  _state = State::nested;
  if (kind == Nested::comment) {
    // Counted before the comment is read, so that faults inside it name it by its number, from 1.
    ++_comments;
    _sink.beginComment(_nestedAt);
  }
}

std::size_t JsonScanner::walkNested(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = at;
  bool ended = false;
  while (i < size && !ended) {
    // A whole block at a time where it holds nothing unusual; byte by byte where it does
    // (an escape, a fault), which also finds and names every fault.
    if (size - i >= kBlockBytes && !_escaped && walkBlock(bytes, i, ended)) continue;
    i = walkBytes(bytes, i, std::min(size, i + kBlockBytes), ended);
  }
  // The last piece must reach the sink before endNested() closes the comment.
  keepNested(text.substr(at, i - at));
  if (ended) endNested();
  return i;
}

bool JsonScanner::walkBlock(const unsigned char* bytes, std::size_t& i, bool& ended) {
  // A text as the value itself ends at its closing quote, which only the walk byte by byte
  // looks for.
  if (_openers.empty()) return false;
  const BlockBits bits = blockBits(bytes + i);
  // A backslash may hide a quote, which would turn the parity over for the rest of the block.
  if (bits.backslashes != 0) return false;
  // A block that begins inside a text has its mask turned over. With a quote at bit 3 only,
  // insideTexts() gives bits 3 to 63, and the flip leaves bits 0 to 2, the end of that text.
  const std::uint64_t inText = insideTexts(bits.quotes) ^ (_inString ? ~std::uint64_t{0} : 0);
  // A control byte inside a text, or one other than a space outside, is a fault.
  if ((bits.controls & inText) != 0) return false;
  if ((bits.controls & ~inText & ~(bits.newLines | bits.spaceControls)) != 0) return false;
  // Takes the lowest set bit each round and then clears it, so brackets and line breaks are met in
  // text order and _openers stays right.
  for (std::uint64_t events = (bits.openers | bits.closers | bits.newLines) & ~inText; events != 0;
       events &= events - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(events));
    const unsigned char c = bytes[i + at];
    if (c == '\n') {
      newLine(_pieceStart + i + at);
      continue;
    }
    const bool opens = c == '{' || c == '[';
    const bool fits = opens ? _openers.size() < kDeepestNesting
                            : !_openers.empty() && _openers.back() == (c == '}' ? '{' : '[');
    if (!fits) {
      // The walk byte by byte names the fault.
      _inString = false;
      // Earlier brackets and line breaks of this block are already applied, so answering false
      // would apply them twice. The walk starts at the bad bracket itself, which lies outside
      // texts.
      i += at;
      i = walkBytes(bytes, i, i + 1, ended);
      return true;
    }
    if (opens) {
      _openers.push_back(static_cast<char>(c));
    } else {
      _openers.pop_back();
      if (_openers.empty()) {
        // What follows the closer belongs to the top level, so quotes found beyond it must not
        // carry over; i stops right behind the closer for step() to go on from.
        _inString = false;
        i += at + 1;
        ended = true;
        return true;
      }
    }
  }
  // The mask covers an opening quote but not a closing one, so bit 63 tells whether the next block
  // begins inside a text.
  _inString = (inText >> 63) != 0;
  i += kBlockBytes;
  return true;
}

std::size_t JsonScanner::walkBytes(const unsigned char* bytes, std::size_t i, std::size_t size,
                                   bool& ended) {
  // _inString and _escaped are members, so a text or an escape cut by the end of a block or a
  // piece goes on in the next call.
  while (i < size && !ended) {
    if (_inString) {
      if (_escaped) {
        _escaped = false;
        ++i;
        continue;
      }
      while (i < size && !kSpecialInText[bytes[i]])
        ++i;
      if (i == size) break;
      _cursor = _pieceStart + i;
      const unsigned char c = bytes[i++];
      if (c == '\\') {
        _escaped = true;
      } else if (c == '"') {
        _inString = false;
        // True only for a skipped text: with no bracket open, the value was the text itself.
        ended = _openers.empty();
      } else {
        fault(fmt::format("not JSON: {} inside a text", describe(static_cast<char>(c))));
      }
      continue;
    }
    // Commas, colons, numbers and words are passed over without a check; only brackets, quotes and
    // control bytes decide here.
    while (i < size && !kSpecialOutsideText[bytes[i]])
      ++i;
    if (i == size) break;
    _cursor = _pieceStart + i;
    const unsigned char c = bytes[i++];
    switch (c) {
      case '"':
        _inString = true;
        break;
      case '{':
      case '[':
        if (_openers.size() == kDeepestNesting) fault("not JSON: values nested too deeply");
        _openers.push_back(static_cast<char>(c));
        break;
      case '}':
      case ']':
        if (_openers.empty() || _openers.back() != (c == '}' ? '{' : '['))
          unexpected(static_cast<char>(c));
        _openers.pop_back();
        ended = _openers.empty();
        break;
      case '\n':
        newLine(_cursor);
        break;
      default:
        unexpected(static_cast<char>(c));
    }
  }
  return i;
}

void JsonScanner::keepNested(std::string_view piece) {
  // Counts across pieces and is tested before the piece goes on, so neither the sink nor
  // _memberText gets more than the limit; the fault points to where the value began.
  _nestedBytes += piece.size();
  switch (_nested) {
    case Nested::comment:
      if (_nestedBytes > kLargestComment) {
        throw TextError(_nestedAt, fmt::format("comment {} is larger than {} bytes", _comments,
                                               kLargestComment));
      }
      _sink.commentText(piece);
      break;
    case Nested::member:
      if (_nestedBytes > kLargestMember) {
        throw TextError(_nestedAt,
                        fmt::format("\"{}\" is larger than {} bytes", _memberKey, kLargestMember));
      }
      _memberText.append(piece);
      break;
    case Nested::skipped:
      break;
  }
}

void JsonScanner::endNested() {
  switch (_nested) {
    case Nested::comment:
      _sink.endComment();
      _state = State::afterElement;
      return;
    case Nested::member:
      _sink.member(_memberKey, std::move(_memberText), _nestedAt);
      _memberText = std::string();
      break;
    case Nested::skipped:
      break;
  }
  _state = State::topAfterValue;
}

}  // namespace velorin::chatfile
