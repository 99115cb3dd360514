#pragma once

#include <memory>

#include "app/registry_commands.h"
#include "bridge/command_table.h"
#include "bridge/page_functions.h"
#include "config/services_settings.h"

namespace velorin::app {

// Registers every command that the pages may call, each under its name. The commands
// reach the registry through `bot` and build new registries with `settings`; both must
// outlive the table. Analysis jobs deliver their results through `pages`.
void registerCommands(
    bridge::CommandTable& table, Bot& bot, const config::ServicesSettings& settings,
    std::shared_ptr<bridge::PageFunctions> pages = std::make_shared<bridge::PageFunctions>());

}  // namespace velorin::app
