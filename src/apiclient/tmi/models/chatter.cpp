/*
 * Builds chatter records and looks up the matching Helix user by login on request.
 */
#include "apiclient/tmi/models/chatter.h"

#include "apiclient/helix/helix.h"

namespace velorin::apiclient::tmi {

// A chatter list gives a bare name for each chatter, so the base gets an empty object as its
// `data`.
Chatter::Chatter(std::shared_ptr<API> api, std::string name_, std::string chatter_type)
    : Model(std::move(api), boost::json::object()),
      name(std::move(name_)),
      type(std::move(chatter_type)) {}

std::shared_ptr<const helix::User> Chatter::user() const {
  const helix::Helix facade(_api->client_id.value_or(""), facadeOptionsOf(*_api));
  return facade.user(name);
}

}  // namespace velorin::apiclient::tmi
