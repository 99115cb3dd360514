#pragma once

#include <boost/json/value.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/registry_commands.h"
#include "bridge/command_table.h"
#include "bridge/page_functions.h"
#include "config/live_list_file.h"
#include "config/services_settings.h"
#include "live/watcher.h"

namespace velorin::app {

// The channels of the watch list as the registry knows them: display name and login from
// its channel records (a channel it no longer holds is left out); before the first
// initDavuDov, the logins stand in for the display names.
std::vector<live::WatchedChannel> watchedChannels(const Bot& bot, const config::LiveListFile& file);

// The watcher of the program: recordings under the data folder, the chat server of the
// settings, the registry's Helix client and categories, the page functions `liveRange`
// and `liveChanged`.
live::Watcher::Options watcherOptions(const config::ServicesSettings& settings, Bot& bot,
                                      const config::LiveListFile& file,
                                      std::shared_ptr<bridge::PageFunctions> pages);

// Turns recording a registered channel's live chat on or off (by display name or login,
// any case) in the watch list file, and has the watcher look at once. Throws
// std::runtime_error "Unknown channel." for a channel the registry does not hold.
void setLiveRecording(const Bot& bot, const config::LiveListFile& file, live::Watcher& watcher,
                      const std::string& channel_name, bool on);

// {"watched": [...], "recordings": [...]}: the watched channels and whether Helix listed
// them at the last look, and the recordings since the program started.
boost::json::value getLiveState(const Bot& bot, const config::LiveListFile& file,
                                const live::Watcher& watcher);

// Registers setLiveRecording and getLiveState; `bot` and `watcher` must outlive the table.
void registerLiveCommands(bridge::CommandTable& table, Bot& bot, live::Watcher& watcher,
                          const config::LiveListFile& file);

}  // namespace velorin::app
