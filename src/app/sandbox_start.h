#pragma once

#include <filesystem>
#include <string_view>

#include "bridge/templates.h"
#include "config/services_settings.h"
#include "sandbox/simulated_twitch.h"

namespace velorin::app {

// Shown on every page and on the console while the sandbox runs.
inline constexpr std::string_view kSandboxBadge = "sandbox: simulated Twitch data";
// The page template value that carries the badge.
inline constexpr std::string_view kSandboxBadgeValue = "sandbox";

// Makes the sandbox's folder ready for the program: config/config.ini with the simulated
// services' credentials, config/services.ini with their addresses (the chat server's too)
// and the user's own [ui] and [sandbox] settings, and, when the folder has no channel list
// yet, config/channels.ini with the preloaded channel and config/live.ini with it watched
// (so channels added and recordings turned off in an earlier sandbox run stay so). Gives
// true at the sandbox's first start: when it had no channel list yet.
bool prepareSandboxFolder(const std::filesystem::path& folder,
                          const sandbox::SimulatedTwitch& twitch,
                          const config::ServicesSettings& own);

// The values of the pages' templates in the sandbox: the badge, and at its first start the
// welcome's channels and the VOD to try first.
bridge::PageValues sandboxPageValues(const sandbox::World& world, bool firstStart);

// The program with the simulated Twitch: reads the user's services.ini for its [ui]
// settings, starts the simulated services on loopback, prepares the sandbox folder
// (common::Folders::sandbox) and serves the UI from there as the program does. Answers the
// exit code.
int runSandbox();

}  // namespace velorin::app
