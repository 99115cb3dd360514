#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velorin::apiclient::helix {

// A Twitch user id. Kept apart from login texts, so that a login made of digits is never
// taken for an id.
struct UserId {
  std::int64_t value = 0;
  friend bool operator==(const UserId&, const UserId&) = default;
};

// One user reference: an id or a login name.
using UserRef = std::variant<UserId, std::string>;

// One argument of a users look-up: a reference, or a sequence of references.
using UserRefArg = std::variant<UserId, std::string, std::vector<UserRef>>;

}  // namespace velorin::apiclient::helix
