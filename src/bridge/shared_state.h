#pragma once

#include "bridge/bridge.h"
#include "bridge/command_runner.h"
#include "bridge/command_table.h"
#include "bridge/web_root.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velorin::bridge {

class WebsocketSession;

// What every connection of the bridge shares: the options, the command table and the
// threads that run commands, the web folder, which Host and Origin values are the UI's own,
// and the open pages.
class SharedState {
 public:
  // `port` is the port the bridge listens on; `commands` must outlive the state.
  SharedState(BridgeOptions options, const CommandTable& commands, std::uint16_t port);

  const BridgeOptions& options() const { return options_; }
  const CommandTable& commands() const { return commands_; }
  const WebRoot& web() const { return web_; }
  std::uint16_t port() const { return port_; }
  CommandRunner& commandRunner() { return commandRunner_; }

  // True when a Host field names the UI itself (a loopback name with the UI's port).
  bool hostAllowed(std::string_view host) const;
  // True when an Origin field is the UI's own ("http://" and an allowed host).
  bool originAllowed(std::string_view origin) const;

  // The open pages; on the network thread only.
  void join(const std::shared_ptr<WebsocketSession>& page);
  void leave(const WebsocketSession* page);
  bool hasPages() const { return !pages_.empty(); }
  void sendToPages(const std::shared_ptr<const std::string>& message);

 private:
  BridgeOptions options_;
  const CommandTable& commands_;
  WebRoot web_;
  std::uint16_t port_;
  std::vector<std::string> authorities_;  // host:port forms a page may use
  std::map<const WebsocketSession*, std::weak_ptr<WebsocketSession>> pages_;
  // Declared last: joined first on destruction, while everything its calls use still
  // exists.
  CommandRunner commandRunner_;
};

// The host as it goes into an address: an IPv6 address in brackets.
std::string hostForUrl(const std::string& host);

}  // namespace velorin::bridge
