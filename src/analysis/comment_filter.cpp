#include "analysis/comment_filter.h"

#include <algorithm>

#include "analysis/chat_message.h"

namespace velorin::analysis {
namespace {

// The length of a UTF-8 text in characters (code points), as the filter counts it.
std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

}  // namespace

bool isAnalysed(const apiclient::v5::Comment& comment) {
  return isAnalysedText(textOf(comment.message.body), textOf(comment.commenter.display_name));
}

bool isAnalysedText(std::string_view text, std::string_view displayName) {
  if (text.starts_with(kCommandPrefix)) return false;
  // Bytes bound characters from above: most texts are decided without counting.
  if (text.size() > kLongestText && characterCount(text) > kLongestText) return false;
  return std::find(kKnownBots.begin(), kKnownBots.end(), displayName) == kKnownBots.end();
}

std::optional<std::int64_t> offsetOf(const apiclient::v5::Comment& comment,
                                     common::LocalTime videoStart) {
  if (const auto* offset = comment.content_offset_seconds.if_double()) {
    // Infinity, NaN (which fails every comparison) and numbers beyond a 64-bit count of
    // seconds have no whole-number value.
    constexpr double kLimit = 4.0e18;
    if (!(*offset > -kLimit && *offset < kLimit)) return std::nullopt;
    return static_cast<std::int64_t>(*offset);
  }
  if (const auto* offset = comment.content_offset_seconds.if_int64()) return *offset;
  const auto time = common::parseTimeText(textOf(comment.created_at));
  return time ? (*time - videoStart).count() : 0;
}

}  // namespace velorin::analysis
