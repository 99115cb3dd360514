#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "bridge/bridge.h"
#include "bridge/command_table.h"
#include "bridge/page_functions.h"

namespace velorin::testing {

// Runs the test inside a folder, as the program runs in its working folder.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& folder);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path _previous;
};

// The bridge with a command table, served on a thread of its own from a minimal web folder
// under `web`; page function calls through `pages` reach its pages. Uploads, when handled,
// wait in `web`'s sibling folder "uploads".
class ServedCommands {
 public:
  ServedCommands(const bridge::CommandTable& table, const std::filesystem::path& web,
                 std::shared_ptr<bridge::PageFunctions> pages = nullptr,
                 bridge::UploadHandler onUpload = {}, std::uint64_t uploadLimit = 0);
  ~ServedCommands();
  ServedCommands(const ServedCommands&) = delete;
  ServedCommands& operator=(const ServedCommands&) = delete;

  std::uint16_t port() const { return _bridge->port(); }

 private:
  std::optional<bridge::Bridge> _bridge;
  std::shared_ptr<bridge::PageFunctions> _pages;
  std::future<void> _finished;
};

}  // namespace velorin::testing
