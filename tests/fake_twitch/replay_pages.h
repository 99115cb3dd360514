#pragma once

#include <string_view>
#include <vector>

namespace velorin::testing::fake_twitch {

// Chat replay pages shaped as Twitch's v5 API served them over the years, as their texts:
// older and newer sets of keys, keys in another order, absent and null lists, escapes in
// texts (as Twitch's encoder wrote "<", ">" and "&"), emoji, whole and fractional offsets.
// Each page's `_next` names the next page's cursor; the last page has none.
const std::vector<std::string_view>& replayPages();

}  // namespace velorin::testing::fake_twitch
