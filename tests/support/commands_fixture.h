#pragma once

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/commands.h"
#include "support/page_client.h"
#include "support/registry_fixture.h"
#include "support/served_commands.h"

namespace velorin::testing {

// One JSON-RPC call from a page: the whole answer envelope (with "result" or "error").
boost::json::value askPage(PageClient& page, int id, const std::string& method,
                           const std::string& params);

// The program's command table on the fake services, run in the temporary folder with the
// program's relative config paths.
class CommandsTest : public RegistryTest {
 protected:
  CommandsTest();

  // Calls a command directly, as the bridge would; throws for an unknown name.
  boost::json::value call(const std::string& name, boost::json::array params = {});

  WorkingDirectory inFolder{folder.path()};
  config::ServicesSettings settings;
  app::Bot bot;
  bridge::CommandTable table;
};

}  // namespace velorin::testing
