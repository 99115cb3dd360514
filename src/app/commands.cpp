#include "app/commands.h"

#include "app/credentials_commands.h"

namespace velorin::app {

void registerCommands(bridge::CommandTable& table, Bot& bot,
                      const config::ServicesSettings& settings) {
  const models::DavuDovOptions registryOptions{settings.services};
  table.add("initDavuDov", [&bot, registryOptions] { initDavuDov(bot, registryOptions); });
  table.add("validBot", [&bot] { return validBot(bot); });
  table.add("checkCredentials", [] { return checkCredentials(); });
  table.add("enterCredentials", [](std::string client_id, std::string client_secret) {
    enterCredentials(client_id, client_secret);
  });
  table.add("getChannels", [&bot] { return getChannels(bot); });
  table.add("getChannel", [&bot](boost::json::value id) { return getChannel(bot, id); });
  table.add("getChannelEmotes", [&bot](std::int64_t id) { return getChannelEmotes(bot, id); });
  table.add("searchChannel",
            [&bot](std::string channel_name) { return searchChannel(bot, channel_name); });
}

}  // namespace velorin::app
