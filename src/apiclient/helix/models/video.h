#pragma once

#include <memory>
#include <string>

#include "apiclient/helix/models/model.h"

namespace velorin::apiclient::v5 {
class Comments;
}

namespace velorin::apiclient::helix {

class User;

// A Twitch video (for example a past broadcast), from one element of a `videos` answer.
class Video : public Model {
 public:
  Video(std::shared_ptr<API> api, const boost::json::object& data);

  const boost::json::value id;       // text of decimal digits
  const boost::json::value user_id;  // text of decimal digits: the owner's user id
  const boost::json::value user_name;
  const boost::json::value title;
  const boost::json::value description;
  const boost::json::value created_at;  // ISO 8601 text
  const boost::json::value published_at;
  const boost::json::value url;
  const boost::json::value thumbnail_url;
  const boost::json::value viewable;
  const boost::json::value view_count;
  const boost::json::value language;
  const boost::json::value type;
  const boost::json::value duration;  // e.g. "3h2m1s"

  // The string form: the title.
  std::string str() const;

  // The video's chat replay, through a new v5 facade with this video's client ID and cache
  // settings. Nothing is requested until the comments are walked.
  v5::Comments comments() const;
  // The owner, or null when Twitch knows no such user.
  std::shared_ptr<const User> user() const;
};

}  // namespace velorin::apiclient::helix
