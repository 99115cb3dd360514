#pragma once

#include <string_view>
#include <vector>

#include "models/category.h"

namespace velorin::models {

// Checks of names that the user gives and the channel list file and the results store keep.
// A name passes only when it reads back unchanged at the next start; otherwise the check
// throws std::invalid_argument with a message for the pages, so a command can refuse the
// name before it changes anything.

// A category type name (already folded to lower case): a single plain folder name (not
// empty, not dots only, none of the characters that Windows or POSIX file systems forbid in
// a folder name, no control characters) and a key of the channel list file (no "=", no
// "[", "#" or ";" at its start, no white space at its ends).
void checkTypeName(std::string_view type);

// Emote names: each a piece of a value joined by ",", so without ",", line breaks or
// white space at its ends.
void checkEmoteNames(const std::vector<std::string>& emotes);

// A channel id as the pages pass it to addChannel: the decimal digits of a Twitch user id,
// without sign or leading zeros, so that its text names the same section as the number.
// Answers the number.
ChannelId parseChannelIdText(std::string_view id);

}  // namespace velorin::models
