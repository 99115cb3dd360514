#pragma once

#include <memory>
#include <string>

#include "apiclient/helix/models/model.h"
#include "apiclient/query.h"

namespace velorin::apiclient::tmi {
class Chatters;
}

namespace velorin::apiclient::helix {

class Videos;
class Follows;
class Stream;

// A Twitch user, from one element of a `users` answer.
class User : public Model {
 public:
  User(std::shared_ptr<API> api, const boost::json::object& data);

  const boost::json::value broadcaster_type;
  const boost::json::value description;
  const boost::json::value display_name;
  const boost::json::value email;
  const boost::json::value id;  // text of decimal digits
  const boost::json::value login;
  const boost::json::value offline_image_url;
  const boost::json::value profile_image_url;
  const boost::json::value type;
  const boost::json::value view_count;

  // The string form: the login.
  std::string str() const;

  // The user's videos: `user_id` = this user's id, followed by `args`.
  Videos videos(const QueryArgs& args = {}) const;
  // The user's live stream; throws StreamNotFound when the user is not live.
  std::shared_ptr<const Stream> stream() const;
  bool is_live() const;
  // The follows this user made (`from_id` = the id, replacing any given).
  Follows following(QueryArgs args = {}) const;
  // The follows this user receives (`to_id` = the id, replacing any given).
  Follows followers(QueryArgs args = {}) const;
  // Who is in the user's chat, through a chatters facade with this user's client settings.
  tmi::Chatters chatters() const;

 private:
  std::int64_t idNumber() const;
};

}  // namespace velorin::apiclient::helix
