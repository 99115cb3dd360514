#pragma once

#include "app/registry_commands.h"
#include "bridge/command_table.h"
#include "bridge/page_functions.h"
#include "bridge/templates.h"
#include "config/live_list_file.h"
#include "config/services_settings.h"
#include "live/watcher.h"

#include <filesystem>
#include <memory>

namespace velorin::app {

// The running program: the settings it started with, the current registry `bot` (read
// and replaced atomically by the commands) and the command table the pages call.
class Application {
 public:
  // `pageValues` go to every page template (the sandbox's badge, for one).
  explicit Application(config::ServicesSettings settings, bridge::PageValues pageValues = {});

  const config::ServicesSettings& settings() const { return settings_; }

  // Serves the UI until it is closed (or the program gets SIGINT or SIGTERM), then ends
  // the process at once: commands and background jobs still running end with it, and
  // nothing is saved, since every lasting change was written when it was made. While a
  // live chat is recorded (or its VOD looked for) it keeps serving after the last page has
  // closed, and says so; at the end the recordings are ended cleanly, their last lines
  // written. While it
  // serves, "config/instance.ini" holds its address and process id; a program that finds
  // another one serving from the same folder opens that one's pages instead and answers 0.
  // Without a configured port it first tries the port of the last run. Answers an exit
  // code only when the UI could not be started, or was served by another program.
  int run();

 private:
  config::ServicesSettings settings_;
  bridge::PageValues pageValues_;
  Bot bot_;
  // Shared with the analysis jobs, which may outlive the bridge.
  std::shared_ptr<bridge::PageFunctions> pages_ = std::make_shared<bridge::PageFunctions>();
  config::LiveListFile liveList_;
  // Follows the watched channels and records their live chat.
  std::unique_ptr<live::Watcher> watcher_;
  bridge::CommandTable commands_;
};

// The program: says where its folders are, reads services.ini of the settings folder, then
// serves the UI. Answers the exit code.
int runProgram();

}  // namespace velorin::app
