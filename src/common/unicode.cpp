/*
 * Decodes UTF-8 into code points to lower-case texts, build case-insensitive keys, and find or
 * replace malformed bytes. The loops share one decoder, which moves the position forward by at
 * least one byte per call, so they end on any input. It reports a malformed byte as U+FFFD, which
 * a text may also contain properly; callers that care tell the two apart by how far the position
 * moved. White space is instead recognised from the raw bytes, without decoding.
 */
#include "common/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace velorin::common {
namespace {

// Runs of code points with the same lower-case offset: every code point from `first` to
// `last` in steps of `stride` (1, or 2 for alternating capital and small letters) maps to
// itself plus `offset`. Derived from the Unicode 14 character database.
struct LowerCaseRun {
  char32_t first;
  char32_t last;
  std::int32_t offset;
  std::uint8_t stride;
};

// Must stay sorted by `first` and free of overlaps, because toLowerCase finds the run by binary
// search. In {0x0100, 0x012E, 1, 2}, U+0100 maps to U+0101, while U+0101 falls between two steps
// and stays as it is.
constexpr LowerCaseRun kLowerCaseRuns[] = {
    {0x0041, 0x005A, 32, 1},     {0x00C0, 0x00D6, 32, 1},     {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},      {0x0130, 0x0130, -199, 1},   {0x0132, 0x0136, 1, 2},
    {0x0139, 0x0147, 1, 2},      {0x014A, 0x0176, 1, 2},      {0x0178, 0x0178, -121, 1},
    {0x0179, 0x017D, 1, 2},      {0x0181, 0x0181, 210, 1},    {0x0182, 0x0184, 1, 2},
    {0x0186, 0x0186, 206, 1},    {0x0187, 0x0187, 1, 1},      {0x0189, 0x018A, 205, 1},
    {0x018B, 0x018B, 1, 1},      {0x018E, 0x018E, 79, 1},     {0x018F, 0x018F, 202, 1},
    {0x0190, 0x0190, 203, 1},    {0x0191, 0x0191, 1, 1},      {0x0193, 0x0193, 205, 1},
    {0x0194, 0x0194, 207, 1},    {0x0196, 0x0196, 211, 1},    {0x0197, 0x0197, 209, 1},
    {0x0198, 0x0198, 1, 1},      {0x019C, 0x019C, 211, 1},    {0x019D, 0x019D, 213, 1},
    {0x019F, 0x019F, 214, 1},    {0x01A0, 0x01A4, 1, 2},      {0x01A6, 0x01A6, 218, 1},
    {0x01A7, 0x01A7, 1, 1},      {0x01A9, 0x01A9, 218, 1},    {0x01AC, 0x01AC, 1, 1},
    {0x01AE, 0x01AE, 218, 1},    {0x01AF, 0x01AF, 1, 1},      {0x01B1, 0x01B2, 217, 1},
    {0x01B3, 0x01B5, 1, 2},      {0x01B7, 0x01B7, 219, 1},    {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1},      {0x01C4, 0x01C4, 2, 1},      {0x01C5, 0x01C5, 1, 1},
    {0x01C7, 0x01C7, 2, 1},      {0x01C8, 0x01C8, 1, 1},      {0x01CA, 0x01CA, 2, 1},
    {0x01CB, 0x01DB, 1, 2},      {0x01DE, 0x01EE, 1, 2},      {0x01F1, 0x01F1, 2, 1},
    {0x01F2, 0x01F4, 1, 2},      {0x01F6, 0x01F6, -97, 1},    {0x01F7, 0x01F7, -56, 1},
    {0x01F8, 0x021E, 1, 2},      {0x0220, 0x0220, -130, 1},   {0x0222, 0x0232, 1, 2},
    {0x023A, 0x023A, 10795, 1},  {0x023B, 0x023B, 1, 1},      {0x023D, 0x023D, -163, 1},
    {0x023E, 0x023E, 10792, 1},  {0x0241, 0x0241, 1, 1},      {0x0243, 0x0243, -195, 1},
    {0x0244, 0x0244, 69, 1},     {0x0245, 0x0245, 71, 1},     {0x0246, 0x024E, 1, 2},
    {0x0370, 0x0372, 1, 2},      {0x0376, 0x0376, 1, 1},      {0x037F, 0x037F, 116, 1},
    {0x0386, 0x0386, 38, 1},     {0x0388, 0x038A, 37, 1},     {0x038C, 0x038C, 64, 1},
    {0x038E, 0x038F, 63, 1},     {0x0391, 0x03A1, 32, 1},     {0x03A3, 0x03AB, 32, 1},
    {0x03CF, 0x03CF, 8, 1},      {0x03D8, 0x03EE, 1, 2},      {0x03F4, 0x03F4, -60, 1},
    {0x03F7, 0x03F7, 1, 1},      {0x03F9, 0x03F9, -7, 1},     {0x03FA, 0x03FA, 1, 1},
    {0x03FD, 0x03FF, -130, 1},   {0x0400, 0x040F, 80, 1},     {0x0410, 0x042F, 32, 1},
    {0x0460, 0x0480, 1, 2},      {0x048A, 0x04BE, 1, 2},      {0x04C0, 0x04C0, 15, 1},
    {0x04C1, 0x04CD, 1, 2},      {0x04D0, 0x052E, 1, 2},      {0x0531, 0x0556, 48, 1},
    {0x10A0, 0x10C5, 7264, 1},   {0x10C7, 0x10C7, 7264, 1},   {0x10CD, 0x10CD, 7264, 1},
    {0x13A0, 0x13EF, 38864, 1},  {0x13F0, 0x13F5, 8, 1},      {0x1C90, 0x1CBA, -3008, 1},
    {0x1CBD, 0x1CBF, -3008, 1},  {0x1E00, 0x1E94, 1, 2},      {0x1E9E, 0x1E9E, -7615, 1},
    {0x1EA0, 0x1EFE, 1, 2},      {0x1F08, 0x1F0F, -8, 1},     {0x1F18, 0x1F1D, -8, 1},
    {0x1F28, 0x1F2F, -8, 1},     {0x1F38, 0x1F3F, -8, 1},     {0x1F48, 0x1F4D, -8, 1},
    {0x1F59, 0x1F5F, -8, 2},     {0x1F68, 0x1F6F, -8, 1},     {0x1F88, 0x1F8F, -8, 1},
    {0x1F98, 0x1F9F, -8, 1},     {0x1FA8, 0x1FAF, -8, 1},     {0x1FB8, 0x1FB9, -8, 1},
    {0x1FBA, 0x1FBB, -74, 1},    {0x1FBC, 0x1FBC, -9, 1},     {0x1FC8, 0x1FCB, -86, 1},
    {0x1FCC, 0x1FCC, -9, 1},     {0x1FD8, 0x1FD9, -8, 1},     {0x1FDA, 0x1FDB, -100, 1},
    {0x1FE8, 0x1FE9, -8, 1},     {0x1FEA, 0x1FEB, -112, 1},   {0x1FEC, 0x1FEC, -7, 1},
    {0x1FF8, 0x1FF9, -128, 1},   {0x1FFA, 0x1FFB, -126, 1},   {0x1FFC, 0x1FFC, -9, 1},
    {0x2126, 0x2126, -7517, 1},  {0x212A, 0x212A, -8383, 1},  {0x212B, 0x212B, -8262, 1},
    {0x2132, 0x2132, 28, 1},     {0x2160, 0x216F, 16, 1},     {0x2183, 0x2183, 1, 1},
    {0x24B6, 0x24CF, 26, 1},     {0x2C00, 0x2C2F, 48, 1},     {0x2C60, 0x2C60, 1, 1},
    {0x2C62, 0x2C62, -10743, 1}, {0x2C63, 0x2C63, -3814, 1},  {0x2C64, 0x2C64, -10727, 1},
    {0x2C67, 0x2C6B, 1, 2},      {0x2C6D, 0x2C6D, -10780, 1}, {0x2C6E, 0x2C6E, -10749, 1},
    {0x2C6F, 0x2C6F, -10783, 1}, {0x2C70, 0x2C70, -10782, 1}, {0x2C72, 0x2C72, 1, 1},
    {0x2C75, 0x2C75, 1, 1},      {0x2C7E, 0x2C7F, -10815, 1}, {0x2C80, 0x2CE2, 1, 2},
    {0x2CEB, 0x2CED, 1, 2},      {0x2CF2, 0x2CF2, 1, 1},      {0xA640, 0xA66C, 1, 2},
    {0xA680, 0xA69A, 1, 2},      {0xA722, 0xA72E, 1, 2},      {0xA732, 0xA76E, 1, 2},
    {0xA779, 0xA77B, 1, 2},      {0xA77D, 0xA77D, -35332, 1}, {0xA77E, 0xA786, 1, 2},
    {0xA78B, 0xA78B, 1, 1},      {0xA78D, 0xA78D, -42280, 1}, {0xA790, 0xA792, 1, 2},
    {0xA796, 0xA7A8, 1, 2},      {0xA7AA, 0xA7AA, -42308, 1}, {0xA7AB, 0xA7AB, -42319, 1},
    {0xA7AC, 0xA7AC, -42315, 1}, {0xA7AD, 0xA7AD, -42305, 1}, {0xA7AE, 0xA7AE, -42308, 1},
    {0xA7B0, 0xA7B0, -42258, 1}, {0xA7B1, 0xA7B1, -42282, 1}, {0xA7B2, 0xA7B2, -42261, 1},
    {0xA7B3, 0xA7B3, 928, 1},    {0xA7B4, 0xA7C2, 1, 2},      {0xA7C4, 0xA7C4, -48, 1},
    {0xA7C5, 0xA7C5, -42307, 1}, {0xA7C6, 0xA7C6, -35384, 1}, {0xA7C7, 0xA7C9, 1, 2},
    {0xA7D0, 0xA7D0, 1, 1},      {0xA7D6, 0xA7D8, 1, 2},      {0xA7F5, 0xA7F5, 1, 1},
    {0xFF21, 0xFF3A, 32, 1},     {0x10400, 0x10427, 40, 1},   {0x104B0, 0x104D3, 40, 1},
    {0x10570, 0x1057A, 39, 1},   {0x1057C, 0x1058A, 39, 1},   {0x1058C, 0x10592, 39, 1},
    {0x10594, 0x10595, 39, 1},   {0x10C80, 0x10CB2, 64, 1},   {0x118A0, 0x118BF, 32, 1},
    {0x16E40, 0x16E5F, 32, 1},   {0x1E900, 0x1E921, 34, 1},
};

// Encoded properly it takes three bytes (EF BF BD), so an advance of one byte marks a malformed
// one.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `pos` and advances `pos` past it; a malformed sequence gives
// U+FFFD and advances by one byte.
char32_t decodeAt(std::string_view text, std::size_t& pos) {
  // `pos` must be inside the text; there is no check for its end here.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // `minimum` is the smallest code point that needs this length; anything below it was encoded
    // with too many bytes. Leads 0xC0 and 0xC1 could only give such encodings, so they are not
    // accepted above.
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte without a lead, or a byte that starts no valid sequence (0xC0, 0xC1,
    // 0xF5 and up).
    ++pos;
    return kReplacement;
  }
  // The sequence is cut off by the end of the text; reading on would pass the end.
  if (text.size() - pos < length) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead is skipped, so the byte that broke the sequence is decoded anew: E2 followed
      // by "A" gives U+FFFD and then "A".
      ++pos;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800), values past the last code point (F4 90
  // 80 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return codePoint;
}

// Writes the shortest form, the inverse of decodeAt: U+00E9 becomes C3 A9. The code point is not
// checked, so it must be a valid one, as decodeAt and the case table give.
void appendUtf8(std::string& text, char32_t codePoint) {
  if (codePoint < 0x80) {
    text += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    text += static_cast<char>(0xC0 | (codePoint >> 6));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    text += static_cast<char>(0xE0 | (codePoint >> 12));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (codePoint >> 18));
    text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

// The result may differ in length from the input, so byte offsets do not carry over: the Kelvin
// sign U+212A takes three bytes and becomes the one-byte "k", while U+023A grows from two bytes to
// three.
std::string toLowerCase(std::string_view utf8) {
  std::string lower;
  lower.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const char32_t codePoint = decodeAt(utf8, pos);
    // A malformed byte decodes as U+FFFD one byte long; it is kept as it was.
    if (codePoint == kReplacement && pos - start == 1)
      lower += utf8[start];
    else
      appendUtf8(lower, toLowerCase(codePoint));
  }
  return lower;
}

// Maps one code point to exactly one, regardless of its neighbours; a code point without an entry
// in the table comes back unchanged.
char32_t toLowerCase(char32_t codePoint) {
  if (codePoint < 0x80) {
    return (codePoint >= U'A' && codePoint <= U'Z') ? codePoint + 32 : codePoint;
  }
  // Finds the first run that starts after the code point; the run before it is then the only one
  // that can contain it.
  const auto run = std::upper_bound(
      std::begin(kLowerCaseRuns), std::end(kLowerCaseRuns), codePoint,
      [](char32_t value, const LowerCaseRun& entry) { return value < entry.first; });
  if (run == std::begin(kLowerCaseRuns)) return codePoint;
  const auto& entry = *std::prev(run);
  // U+00D7 lies past the end of the run 0x00C0 to 0x00D6, and U+0101 is one step off in a run of
  // stride 2; both stay unchanged.
  if (codePoint > entry.last || (codePoint - entry.first) % entry.stride != 0) return codePoint;
  // The sum is signed because offsets can be negative: U+0178 is 376, and 376 - 121 = 255 gives
  // U+00FF.
  return static_cast<char32_t>(static_cast<std::int32_t>(codePoint) + entry.offset);
}

// One element per code point. Unlike toLowerCase, it does not keep malformed bytes: each becomes
// U+FFFD, so texts that differ only in such bytes get the same key.
std::u32string lowerCaseKey(std::string_view utf8) {
  std::u32string key;
  key.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();)
    key.push_back(toLowerCase(decodeAt(utf8, pos)));
  return key;
}

std::string toValidUtf8(std::string_view bytes) {
  constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  // Runs of valid bytes are copied whole, so that a valid text (nearly every one) costs one
  // scan and one copy.
  std::string text;
  std::size_t copied = 0;  // the bytes before this one are in `text`
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const auto start = pos;
    // A proper U+FFFD moves `pos` by three and counts as valid. A cut-off E2 82 at the end is two
    // malformed bytes and gets two replacements.
    if (decodeAt(bytes, pos) != kReplacement || pos - start != 1) continue;
    if (text.empty()) text.reserve(bytes.size() + REPLACEMENT.size());
    // For "a", FF, "b", this adds "a" and then the replacement; `copied` becomes 2, and the "b" is
    // added after the loop.
    text.append(bytes.substr(copied, start - copied));
    text.append(REPLACEMENT);
    copied = pos;
  }
  // Every replacement sets `copied` to at least 1, so zero means that nothing was malformed.
  if (copied == 0) return std::string(bytes);
  text.append(bytes.substr(copied));
  return text;
}

// Uses the same test as toValidUtf8, so it is true exactly when that function would return the
// bytes unchanged.
bool isValidUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const auto start = pos;
    if (decodeAt(bytes, pos) == kReplacement && pos - start == 1) return false;
  }
  return true;
}

// Gives the byte length of the white space character at `pos`, or 0 when there is none. ASCII
// white space also gives 0, so a caller must test for it separately.
std::size_t nonAsciiWhiteSpaceLength(std::string_view text, std::size_t pos) {
  // Unicode white space beyond ASCII: U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
  // U+2029, U+202F, U+205F and U+3000.
  const auto byteAt = [&](std::size_t offset) -> unsigned {
    // A position past the end reads as 0, which matches none of the bytes compared below, so a
    // cut-off sequence is not white space.
    return pos + offset < text.size() ? static_cast<unsigned char>(text[pos + offset]) : 0u;
  };
  const unsigned lead = byteAt(0);
  if (lead == 0xC2) return (byteAt(1) == 0x85 || byteAt(1) == 0xA0) ? 2 : 0;
  const unsigned second = byteAt(1);
  const unsigned third = byteAt(2);
  switch (lead) {
    case 0xE1:
      return (second == 0x9A && third == 0x80) ? 3 : 0;
    case 0xE2:
      if (second == 0x80) {
        // After E2 80, the third bytes 80 to 8A are U+2000 to U+200A, A8 and A9 are the line and
        // paragraph separators, and AF is U+202F.
        return (third <= 0x8A && third >= 0x80) || third == 0xA8 || third == 0xA9 || third == 0xAF
                   ? 3
                   : 0;
      }
      return (second == 0x81 && third == 0x9F) ? 3 : 0;
    case 0xE3:
      return (second == 0x80 && third == 0x80) ? 3 : 0;
    default:
      return 0;
  }
}

}  // namespace velorin::common
