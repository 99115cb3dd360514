#include "app/commands.h"

#include "app/credentials_commands.h"

namespace velorin::app {

void registerCommands(bridge::CommandTable& table) {
  table.add("checkCredentials", [] { return checkCredentials(); });
  table.add("enterCredentials", [](std::string client_id, std::string client_secret) {
    enterCredentials(client_id, client_secret);
  });
}

}  // namespace velorin::app
