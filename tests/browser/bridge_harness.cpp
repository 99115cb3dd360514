// The program's bridge and commands, served the way the program serves them, plus one
// command that only tests need: "callPageFunction" makes the program call a page function
// on every open page, as an analysis does when it ends.
#include "app/commands.h"
#include "bridge/bridge.h"
#include "common/console.h"

#include <cstdio>
#include <optional>

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  using namespace velorin;
  bridge::CommandTable commands;
  app::Bot bot;
  const auto settings = config::readServicesSettings();
  app::registerCommands(commands, bot, settings);
  std::optional<bridge::Bridge> server;
  commands.add("callPageFunction", [&server](std::string name, boost::json::array arguments) {
    server->callPageFunction(name, arguments);
  });
  bridge::BridgeOptions options;
  options.webFolder = VELORIN_WEB_FOLDER;
  options.closeGrace = std::chrono::milliseconds(500);
  options.stopOnSignals = true;
  server.emplace(options, commands);
  common::printLine("Test bridge is running at {}", server->startPageUrl());
  server->run();
  return 0;
}
