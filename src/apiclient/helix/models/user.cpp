/*
 * Ties a user record to the collections that depend on it: videos, follows, the live stream and
 * chat. Each call builds a new collection or facade from the record's id or login and the shared
 * request layer, so the record itself stays unchanged.
 */
#include "apiclient/helix/models/user.h"

#include "apiclient/helix/resources/follows.h"
#include "apiclient/helix/resources/streams.h"
#include "apiclient/helix/resources/videos.h"
#include "apiclient/tmi/resources/chatters.h"
#include "apiclient/tmi/tmi.h"
#include "apiclient/whole_number.h"

namespace velorin::apiclient::helix {

User::User(std::shared_ptr<API> api, const boost::json::object& data_)
    : Model(std::move(api), data_),
      broadcaster_type(field("broadcaster_type")),
      description(field("description")),
      display_name(field("display_name")),
      email(field("email")),
      id(field("id")),
      login(field("login")),
      offline_image_url(field("offline_image_url")),
      profile_image_url(field("profile_image_url")),
      type(field("type")),
      view_count(field("view_count")) {}

std::string User::str() const {
  return displayText(login);
}

std::int64_t User::idNumber() const {
  return wholeNumber(id);
}

Videos User::videos(const QueryArgs& args) const {
  // The caller's arguments are applied after the id and can replace it, unlike in following() and
  // followers(), where the id is set last and wins.
  QueryArgs query{{"user_id", idNumber()}};
  for (const auto& [key, value] : args)
    query.set(key, value);
  return Videos(_api, {}, std::move(query));
}

std::shared_ptr<const Stream> User::stream() const {
  // Streams throws from its constructor when it finds nothing, so element 0 exists here.
  return Streams(_api, {{"user_id", idNumber()}})[0];
}

bool User::is_live() const {
  try {
    // Only StreamNotFound means not live; a failed request still reaches the caller.
    return stream() != nullptr;
  } catch (const StreamNotFound&) {
    return false;
  }
}

Follows User::following(QueryArgs args) const {
  args.set("from_id", idNumber());
  return Follows(_api, std::string(Follows::FOLLOWING), std::move(args));
}

Follows User::followers(QueryArgs args) const {
  args.set("to_id", idNumber());
  return Follows(_api, std::string(Follows::FOLLOWERS), std::move(args));
}

tmi::Chatters User::chatters() const {
  const tmi::TMI facade(_api->client_id.value_or(""), facadeOptionsOf(*_api));
  return facade.chatters(displayText(login));
}

}  // namespace velorin::apiclient::helix
