/*
 * Gives tests two ways to run commands: askPage sends a JSON-RPC request through a page client,
 * while CommandsTest registers the commands in its own table and calls their handlers directly.
 */
#include "support/commands_fixture.h"

#include <fmt/format.h>
#include <boost/json/parse.hpp>

#include <stdexcept>

namespace velorin::testing {

boost::json::value askPage(PageClient& page, int id, const std::string& method,
                           const std::string& params) {
  // `params` must already be JSON text. The next message received is taken as the answer, without
  // comparing ids.
  page.send(
      fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"{}","params":{}}})", id, method, params));
  return boost::json::parse(page.receive());
}

CommandsTest::CommandsTest() {
  settings.services = services();
  app::registerCommands(table, bot, settings);
}

boost::json::value CommandsTest::call(const std::string& name, boost::json::array params) {
  const auto* handler = table.find(name);
  if (!handler) throw std::logic_error("no command " + name);
  return (*handler)(params);
}

}  // namespace velorin::testing
