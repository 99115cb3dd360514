#include "app/credentials_commands.h"

#include "config/ini.h"

namespace velorin::app {

bool checkCredentials(const std::filesystem::path& settingsFile) {
  const auto settings = config::Ini::readFile(settingsFile);
  return settings.hasKey("settings", "client_id") && settings.hasKey("settings", "secret");
}

}  // namespace velorin::app
