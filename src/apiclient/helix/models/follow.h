#pragma once

#include <memory>

#include "apiclient/helix/models/model.h"

namespace velorin::apiclient::helix {

class User;

// One user following another, from one element of a `users/follows` answer.
class Follow : public Model {
 public:
  Follow(std::shared_ptr<API> api, const boost::json::object& data);

  const boost::json::value from_id;  // text of decimal digits: the follower's user id
  const boost::json::value from_name;
  const boost::json::value to_id;  // text of decimal digits: the followed user's id
  const boost::json::value to_name;
  const boost::json::value followed_at;

  // The follower, or null when Twitch knows no such user.
  std::shared_ptr<const User> follower() const;
  // The followed user, or null when Twitch knows no such user.
  std::shared_ptr<const User> followed() const;
};

}  // namespace velorin::apiclient::helix
