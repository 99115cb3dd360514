/*
 * Passes the check and the writing of the Twitch credentials straight on to config; exceptions
 * from there reach the caller unchanged.
 */
#include "app/credentials_commands.h"

namespace velorin::app {

bool checkCredentials(const std::filesystem::path& settingsFile) {
  return config::hasCredentials(settingsFile);
}

void enterCredentials(const std::string& client_id, const std::string& client_secret,
                      const std::filesystem::path& settingsFile) {
  config::writeCredentials({client_id, client_secret}, settingsFile);
}

}  // namespace velorin::app
