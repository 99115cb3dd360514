/*
 * Holds a video's fields and leads on to its owner and its chat replay. The owner comes from a
 * Helix user look-up, the replay from a separate v5 facade built for each call.
 */
#include "apiclient/helix/models/video.h"

#include "apiclient/helix/resources/users.h"
#include "apiclient/v5/v5.h"

namespace velorin::apiclient::helix {

Video::Video(std::shared_ptr<API> api, const boost::json::object& data_)
    : Model(std::move(api), data_),
      id(field("id")),
      user_id(field("user_id")),
      user_name(field("user_name")),
      title(field("title")),
      description(field("description")),
      created_at(field("created_at")),
      published_at(field("published_at")),
      url(field("url")),
      thumbnail_url(field("thumbnail_url")),
      viewable(field("viewable")),
      view_count(field("view_count")),
      language(field("language")),
      type(field("type")),
      duration(field("duration")) {}

std::string Video::str() const {
  return displayText(title);
}

v5::Comments Video::comments() const {
  v5::V5Options options;
  // Only the two cache settings are copied; other options keep their V5Options defaults.
  options.use_cache = _api->use_cache;
  options.cache_duration = _api->cache_duration;
  const v5::V5 facade(_api->client_id.value_or(""), std::move(options));
  // displayText gives a text id without JSON quotes, so "123" is passed on as 123.
  return facade.comments(displayText(id));
}

std::shared_ptr<const User> Video::user() const {
  return userById(_api, user_id);
}

}  // namespace velorin::apiclient::helix
