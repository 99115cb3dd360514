#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>
#include "common/mapped_range.h"

#include "apiclient/helix/models/user.h"
#include "apiclient/helix/resources/resource.h"
#include "apiclient/helix/resources/videos.h"
#include "apiclient/helix/user_ref.h"

namespace velorin::apiclient::helix {

class Stream;

// Users looked up by id and by login: one request for up to ID_API_LIMIT references that
// the cache does not answer, one per further ID_API_LIMIT beyond. Each user found is kept in the
// shared cache under its id and under its login for the cache's default lifetime, and a
// look-up that the cache answers sends nothing. The collection never pages; it is complete
// when its construction returns and never changes afterwards.
class Users : public Resource<User> {
 public:
  static constexpr std::string_view CACHE_PREFIX_ID = "helix.users.id.";
  static constexpr std::string_view CACHE_PREFIX_LOGIN = "helix.users.login.";
  // The most ids and logins together that Twitch answers in one request.
  static constexpr std::size_t ID_API_LIMIT = 100;

  Users(std::shared_ptr<API> api, const std::vector<UserRefArg>& refs);

  bool _can_paginate() const override { return false; }

  // For each held user in order, lazily: the user and that user's videos with `args`.
  auto videos(QueryArgs args = {}) const {
    return common::mapRange(_data, [args = std::move(args)](const Element& user) {
      return std::pair<Element, Videos>(user, user->videos(args));
    });
  }
  // For each held user in order, lazily: the user and that user's live stream. A user who
  // is not live ends the sequence with StreamNotFound.
  auto streams() const {
    return common::mapRange(_data, [](const Element& user) {
      return std::pair<Element, std::shared_ptr<const Stream>>(user, user->stream());
    });
  }

 private:
  void download(const QueryArgs& query);
};

// The user whose id is the whole-number value of `id` (a text of digits or a number), or
// null when Twitch knows no such user.
std::shared_ptr<const User> userById(const std::shared_ptr<API>& api, const boost::json::value& id);

}  // namespace velorin::apiclient::helix
