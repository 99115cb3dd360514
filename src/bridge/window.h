#pragma once

#include "config/services_settings.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace velorin::bridge {

// The folders searched for browsers: those of the PATH, then the usual install places.
std::vector<std::filesystem::path> browserFolders();

// An installed Chrome (or Chromium), or Edge, found in the given folders.
std::optional<std::filesystem::path> findChrome(const std::vector<std::filesystem::path>& folders);
std::optional<std::filesystem::path> findEdge(const std::vector<std::filesystem::path>& folders);

// Chrome if installed, else Edge if installed, else the default browser.
config::WindowMode get_preferred_mode(const std::vector<std::filesystem::path>& folders);

// Opens the UI's window: Chrome or Edge in app mode with a profile folder of its own, or the
// default browser through the desktop's opener (xdg-open).
class WindowLauncher {
 public:
  WindowLauncher(std::vector<std::filesystem::path> folders, std::filesystem::path profileFolder);

  // Starts the browser for `url` and answers whether it started. A browser that ends with
  // a failure later is reported with a line that says where the UI is. `Auto` means the
  // preferred mode; `None` opens nothing and answers false.
  bool open(std::string_view url, config::WindowMode mode) const;

 private:
  std::vector<std::filesystem::path> folders_;
  std::filesystem::path profileFolder_;
};

}  // namespace velorin::bridge
