#pragma once

#include <memory>
#include <string>

#include "apiclient/tmi/models/model.h"

namespace velorin::apiclient::helix {
class User;
}

namespace velorin::apiclient::tmi {

// One chatter of a chatter list: a login name and the type of its group.
class Chatter : public Model {
 public:
  Chatter(std::shared_ptr<API> api, std::string name, std::string chatter_type);

  const std::string name;
  const std::string type;

  // The Helix user whose login is `name`, or null when Twitch knows none. Asked for on
  // every call, through a new Helix facade with the client settings of this chatter.
  std::shared_ptr<const helix::User> user() const;
};

}  // namespace velorin::apiclient::tmi
