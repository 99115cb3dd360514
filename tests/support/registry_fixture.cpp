/*
 * Connects a registry to the simulated services and to files in the test's temporary folder.
 * options supplies the addresses and the two file paths, and the write functions take their paths
 * from it, so the registry is given the files they wrote. Both files have to be written before a
 * registry loads them.
 */
#include "support/registry_fixture.h"

#include "common/files.h"
#include "common/unicode.h"

namespace velorin::testing {

config::ServiceAddresses RegistryTest::services() const {
  config::ServiceAddresses addresses;
  addresses.oauthUrl = tokens.base_url();
  addresses.helixUrl = helix.base_url() + "/";
  addresses.bttvApiUrl = emotes.bttv_api_url();
  addresses.bttvCdnUrl = emotes.bttv_cdn_url();
  addresses.subEmotesUrl = emotes.sub_emotes_url();
  addresses.ffzApiUrl = emotes.ffz_api_url();
  // The .example domain is reserved, so this address reaches no real server.
  addresses.twitchEmoteCdnUrl = "https://emotes.twitch.example/";
  return addresses;
}

models::DavuDovOptions RegistryTest::options() const {
  return {services(), folder.path() / "config" / "config.ini",
          folder.path() / "config" / "channels.ini"};
}

void RegistryTest::writeSettings(const std::string& client_id, const std::string& secret) const {
  std::filesystem::create_directories(folder.path() / "config");
  common::writeFileAtomically(options().settingsFile, "[settings]\nclient_id = " + client_id +
                                                          "\nsecret = " + secret + "\n");
}

void RegistryTest::writeChannelList(const std::string& text) const {
  std::filesystem::create_directories(folder.path() / "config");
  common::writeFileAtomically(options().channelListFile, text);
}

void RegistryTest::addChannelUser(std::int64_t id, const std::string& display_name) {
  // The login is the display name in lower case, "Streamer" giving "streamer"; Helix and the emote
  // services get the same one.
  const std::string login = common::toLowerCase(display_name);
  auto user = sandbox::makeUser(std::to_string(id), login, display_name);
  helix.add_user(std::move(user));
  emotes.set_none(id, login);
}

}  // namespace velorin::testing
