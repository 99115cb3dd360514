#pragma once

#include <memory>
#include <optional>
#include <string>

#include "apiclient/api.h"
#include "apiclient/facade_options.h"
#include "apiclient/tmi/resources/chatters.h"

namespace velorin::apiclient::tmi {

using TMIOptions = FacadeOptions;

// The client facade of Twitch's chatters service: who is present in a channel's chat.
class TMI {
 public:
  // The configured TMI base address.
  static std::string BASE_URL();

  explicit TMI(std::string client_id, TMIOptions options = {});

  const std::shared_ptr<API> api;

  // The chatter list of the chat of `user` (a login name), asked for at once.
  Chatters chatters(const std::string& user) const;
};

}  // namespace velorin::apiclient::tmi
