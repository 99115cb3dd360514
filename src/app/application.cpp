#include "app/application.h"

#include "apiclient/service_addresses.h"
#include "app/commands.h"
#include "app/instance_file.h"
#include "app/live_commands.h"
#include "app/program_folders.h"
#include "app/upload_commands.h"
#include "bridge/bridge.h"
#include "bridge/window.h"
#include "common/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace velorin::app {
namespace {

constexpr std::string_view kStartPage = "templates/index.html";
// Under the data folder: the browser window's own profile.
constexpr std::string_view kBrowserProfileFolder = "browser-profile";
constexpr std::chrono::seconds kCloseGrace{5};
// Uploaded chat files wait here while they are analysed.
constexpr std::string_view kUploadFolder = "uploads";

// Every API client facade built from now on reaches the services at the configured addresses.
void useServiceAddresses(const config::ServiceAddresses& services) {
  apiclient::ServiceAddresses addresses;
  addresses.helix = services.helixUrl;
  addresses.v5 = services.v5Url;
  addresses.tmi = services.tmiUrl;
  apiclient::setServiceAddresses(std::move(addresses));
}

void openWindow(const std::string& url, config::WindowMode mode) {
  if (mode == config::WindowMode::None) return;
  const bridge::WindowLauncher launcher(bridge::browserFolders(),
                                        common::folders().data / kBrowserProfileFolder);
  if (!launcher.open(url, mode))
    common::printLine("No browser window could be opened; open {} in a browser", url);
}

// Keeps the instance file; a folder that cannot take it costs the kept address, not the run.
void keepInstance(const InstanceRecord& record) {
  try {
    writeInstanceFile(record);
  } catch (const std::exception& error) {
    common::printLine("The address of the pages cannot be kept in {}: {}", instanceFile().string(),
                      error.what());
  }
}

}  // namespace

Application::Application(config::ServicesSettings settings, bridge::PageValues pageValues)
    : settings_(std::move(settings)), pageValues_(std::move(pageValues)) {
  useServiceAddresses(settings_.services);
  // The watcher cannot ask Twitch which channels are live before the bot has its token: it
  // asks at once when the bot is set up, rather than a poll interval later.
  registerCommands(commands_, bot_, settings_, pages_, [this] { watcher_->pollSoon(); });
  watcher_ = std::make_unique<live::Watcher>(watcherOptions(settings_, bot_, liveList_, pages_));
  registerLiveCommands(commands_, bot_, *watcher_, liveList_);
}

int Application::run() {
  const auto previous = readInstanceFile();
  if (const auto running = runningInstanceUrl(previous, kStartPage)) {
    common::printLine("Velorin is already running at {}", *running);
    openWindow(*running, settings_.ui.window);
    return EXIT_SUCCESS;
  }
  bridge::BridgeOptions options;
  options.host = settings_.ui.host;
  options.port = settings_.ui.port;
  // Without a port of its own choosing the program first tries the one it had last time,
  // so that pages still open from then find it again.
  const bool lastPort = options.port == 0 && previous && previous->host == options.host;
  if (lastPort) options.port = previous->port;
  options.webFolder = webFolder();
  options.startPage = std::string(kStartPage);
  options.closeGrace = kCloseGrace;
  options.stopOnSignals = true;
  options.pageValues = pageValues_;
  options.onUpload = [this](bridge::Upload upload) {
    return analyseUpload(bot_, pages_, std::move(upload));
  };
  options.uploadLimit = settings_.ui.uploadLimit;
  options.uploadFolder = common::folders().data / kUploadFolder;
  options.keepServing = [this](bool first) {
    const bool busy = watcher_->busy();
    if (busy && first)
      common::printLine(
          "The last page has closed; Velorin keeps running while it records live chat "
          "(Ctrl-C ends the recordings and the program)");
    return busy;
  };
  std::optional<bridge::Bridge> bridge;
  try {
    try {
      bridge.emplace(options, commands_);
    } catch (const std::system_error&) {
      if (!lastPort) throw;
      options.port = 0;  // taken by another program meanwhile: any free port then
      bridge.emplace(options, commands_);
    }
  } catch (const std::exception& error) {
    common::printLine("Cannot start the UI: {}", error.what());
    return EXIT_FAILURE;
  }
  InstanceRecord instance{options.host, bridge->port(), ::getpid()};
  keepInstance(instance);
  const bridge::PageFunctionsAttachment attachment(*pages_, *bridge);
  const std::string url = bridge->startPageUrl();
  common::printLine("Velorin is running at {}", url);
  openWindow(url, settings_.ui.window);
  watcher_->start();
  bridge->run();
  // The recordings end cleanly: their last lines are written before the process ends.
  watcher_->stop();
  // The lock goes; the address stays for the next start.
  instance.pid.reset();
  keepInstance(instance);
  std::fflush(stdout);
  std::_Exit(EXIT_SUCCESS);
}

int runProgram() {
  try {
    common::makeConfigFolder(common::folders());
    auto settings = config::readServicesSettings();
    printFolders(common::folders());
    Application application(std::move(settings));
    return application.run();
  } catch (const config::SettingsError& error) {
    common::printLine("{}", error.what());
  } catch (const std::filesystem::filesystem_error& error) {
    common::printLine("Cannot make the settings folder: {}", error.what());
  }
  return EXIT_FAILURE;
}

}  // namespace velorin::app
