/*
 * Switches the process's working folder for a test and runs a bridge on a background thread, both
 * undone by the destructors.
 */
#include "support/served_commands.h"

#include "common/files.h"

namespace velorin::testing {

WorkingDirectory::WorkingDirectory(const std::filesystem::path& folder)
    : _previous(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

WorkingDirectory::~WorkingDirectory() {
  std::filesystem::current_path(_previous);
}

ServedCommands::ServedCommands(const bridge::CommandTable& table, const std::filesystem::path& web,
                               std::shared_ptr<bridge::PageFunctions> pages,
                               bridge::UploadHandler onUpload, std::uint64_t uploadLimit)
    : _pages(std::move(pages)) {
  std::filesystem::create_directories(web / "templates");
  common::writeFileAtomically(web / "templates" / "index.html", "<h1>Velorin</h1>");
  bridge::BridgeOptions options;
  options.webFolder = web;
  options.onUpload = std::move(onUpload);
  options.uploadLimit = uploadLimit;
  options.uploadFolder = web.parent_path() / "uploads";
  _bridge.emplace(options, table);
  // Attached before the thread starts, so the page functions have their bridge by the time it
  // serves.
  if (_pages) _pages->attach(*_bridge);
  _finished = std::async(std::launch::async, [this] { _bridge->run(); });
}

ServedCommands::~ServedCommands() {
  // The pages are detached while the bridge still exists. stop has to come before the wait, which
  // lasts until run returns and so keeps the bridge alive for its thread.
  if (_pages) _pages->detach();
  _bridge->stop();
  _finished.wait();
}

}  // namespace velorin::testing
