#pragma once

#include "bridge/command_table.h"

namespace velorin::app {

// Registers every command that the pages may call, each under its name.
void registerCommands(bridge::CommandTable& table);

}  // namespace velorin::app
