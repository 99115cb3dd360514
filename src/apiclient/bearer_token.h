#pragma once

#include <optional>
#include <string>

namespace velorin::apiclient {

// The Authorization value for a bearer token as a user may give it: trimmed, lower-cased,
// one leading word "bearer" (any letter case) and the white space after it removed, then
// "Bearer " put in front. A bare token and the same token after "Bearer " give the same
// value; normalising a normalised value changes nothing. None or an empty text: none.
std::optional<std::string> normaliseBearerToken(const std::optional<std::string>& token);

}  // namespace velorin::apiclient
