#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "models/davudov.h"
#include "sandbox/emote_services.h"
#include "sandbox/token_service.h"
#include "support/temp_dir.h"
#include "support/twitch_fixture.h"

namespace velorin::testing {

// A fake Twitch with the token service and the three emote services beside Helix, and a
// temporary folder for the settings and channel list files.
class RegistryTest : public TwitchTest {
 protected:
  static constexpr const char* SECRET = "fakesecret";

  // Addresses of every fake service, as config/services.ini would give them.
  config::ServiceAddresses services() const;
  // A registry on the fake services and the files in the temporary folder.
  models::DavuDovOptions options() const;

  void writeSettings(const std::string& client_id = CLIENT_ID,
                     const std::string& secret = SECRET) const;
  void writeChannelList(const std::string& text) const;
  // A Twitch user the fake Helix knows, for whom every emote service answers empty lists.
  void addChannelUser(std::int64_t id, const std::string& display_name);

  TempDir folder;
  sandbox::TokenService tokens{server, helix};
  sandbox::EmoteServices emotes{server};
};

}  // namespace velorin::testing
