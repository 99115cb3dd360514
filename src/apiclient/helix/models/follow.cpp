/*
 * Copies a follow's fields out of its raw object, an absent key giving null. Either user is looked
 * up by id only when asked for, through userById, and nothing is kept between calls.
 */
#include "apiclient/helix/models/follow.h"

#include "apiclient/helix/resources/users.h"

namespace velorin::apiclient::helix {

Follow::Follow(std::shared_ptr<API> api, const boost::json::object& data_)
    : Model(std::move(api), data_),
      from_id(field("from_id")),
      from_name(field("from_name")),
      to_id(field("to_id")),
      to_name(field("to_name")),
      followed_at(field("followed_at")) {}

std::shared_ptr<const User> Follow::follower() const {
  return userById(_api, from_id);
}

std::shared_ptr<const User> Follow::followed() const {
  return userById(_api, to_id);
}

}  // namespace velorin::apiclient::helix
