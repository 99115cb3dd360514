#pragma once

#include <functional>
#include <memory>

#include "app/registry_commands.h"
#include "bridge/command_table.h"
#include "bridge/page_functions.h"
#include "config/services_settings.h"

namespace velorin::app {

// The kind of a failure that escapes a command, for the page: {"kind": "unreachable"} when
// Twitch or an emote service could not be reached or did not answer in time,
// {"kind": "config-file"} when a file under config/ cannot be read or changed,
// {"kind": "twitch", "status": N} for an error status from Twitch, null otherwise.
boost::json::value describeFailure(const std::exception& error);

// Registers every command that the pages may call, each under its name. The commands
// reach the registry through `bot` and build new registries with `settings`; both must
// outlive the table. Analysis jobs deliver their results through `pages`. Failures reach
// the pages with describeFailure's description. `botReady` runs each time initDavuDov has
// set a registry up, its token obtained and its channels loaded.
void registerCommands(
    bridge::CommandTable& table, Bot& bot, const config::ServicesSettings& settings,
    std::shared_ptr<bridge::PageFunctions> pages = std::make_shared<bridge::PageFunctions>(),
    std::function<void()> botReady = {});

}  // namespace velorin::app
