#include "app/commands.h"

#include "app/credentials_commands.h"

namespace velorin::app {

void registerCommands(bridge::CommandTable& table) {
  table.add("checkCredentials", [] { return checkCredentials(); });
}

}  // namespace velorin::app
