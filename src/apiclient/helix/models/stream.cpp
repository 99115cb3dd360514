/*
 * Fills a stream's fields from the raw copy held by the base class, which is built before them,
 * and finds the broadcaster through a separate user look-up on each call.
 */
#include "apiclient/helix/models/stream.h"

#include <boost/json/array.hpp>

#include "apiclient/helix/resources/users.h"

namespace velorin::apiclient::helix {

// Only an absent `community_ids` becomes an empty list; a key present with null stays null.
Stream::Stream(std::shared_ptr<API> api, const boost::json::object& data_)
    : Model(std::move(api), data_),
      id(field("id")),
      user_id(field("user_id")),
      game_id(field("game_id")),
      community_ids(data.contains("community_ids") ? field("community_ids")
                                                   : boost::json::value(boost::json::array())),
      type(field("type")),
      title(field("title")),
      viewer_count(field("viewer_count")),
      started_at(field("started_at")),
      language(field("language")),
      thumbnail_url(field("thumbnail_url")) {}

std::string Stream::str() const {
  return displayText(title);
}

std::shared_ptr<const User> Stream::user() const {
  return userById(_api, user_id);
}

}  // namespace velorin::apiclient::helix
