#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "apiclient/v5/models/comment.h"
#include "common/time_text.h"

namespace velorin::analysis {

// Comments whose text is longer than this many characters are not analysed.
inline constexpr std::size_t kLongestText = 30;
inline constexpr std::string_view kCommandPrefix = "!";
// Chat bots whose comments are not analysed (display names, exact case).
inline constexpr std::array<std::string_view, 4> kKnownBots = {"Nightbot", "Fossabot", "Moobot",
                                                               "PhantomBot"};

// Whether a comment goes to the detectors: not a "!" command, at most kLongestText
// characters, not from a known chat bot.
bool isAnalysed(const apiclient::v5::Comment& comment);
// The same test on a message's text and its sender's display name.
bool isAnalysedText(std::string_view text, std::string_view displayName);

// Seconds into the VOD of a comment: its own offset, else its time less the video's
// start; nothing when its offset is a number that has no whole-number value (1e32,
// infinity, NaN), and the job then skips the comment.
std::optional<std::int64_t> offsetOf(const apiclient::v5::Comment& comment,
                                     common::LocalTime videoStart);

}  // namespace velorin::analysis
