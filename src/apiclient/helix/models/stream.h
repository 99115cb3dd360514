#pragma once

#include <memory>
#include <string>

#include "apiclient/helix/models/model.h"

namespace velorin::apiclient::helix {

class User;

// One live stream, from one element of a `streams` answer.
class Stream : public Model {
 public:
  Stream(std::shared_ptr<API> api, const boost::json::object& data);

  const boost::json::value id;
  const boost::json::value user_id;  // text of decimal digits: the broadcaster's user id
  const boost::json::value game_id;
  const boost::json::value community_ids;  // an empty list when absent
  const boost::json::value type;
  const boost::json::value title;
  const boost::json::value viewer_count;
  const boost::json::value started_at;
  const boost::json::value language;
  const boost::json::value thumbnail_url;

  // The string form: the title.
  std::string str() const;
  // The broadcaster, or null when Twitch knows no such user.
  std::shared_ptr<const User> user() const;
};

}  // namespace velorin::apiclient::helix
