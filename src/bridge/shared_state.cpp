#include "bridge/shared_state.h"

#include "bridge/websocket_session.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace velorin::bridge {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string hostForUrl(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

SharedState::SharedState(BridgeOptions options, const CommandTable& commands, std::uint16_t port)
    : options_(std::move(options)),
      commands_(commands),
      web_(options_.webFolder),
      port_(port),
      commandRunner_(options_.commandThreads) {
  const std::string portText = std::to_string(port_);
  authorities_ = {"localhost:" + portText, hostForUrl(options_.host) + ":" + portText};
}

bool SharedState::hostAllowed(std::string_view host) const {
  return std::any_of(authorities_.begin(), authorities_.end(),
                     [&](const std::string& allowed) { return equalsIgnoringCase(host, allowed); });
}

bool SharedState::originAllowed(std::string_view origin) const {
  if (!origin.starts_with("http://")) return false;
  return hostAllowed(origin.substr(7));
}

void SharedState::join(const std::shared_ptr<WebsocketSession>& page) {
  pages_.emplace(page.get(), page);
}

void SharedState::leave(const WebsocketSession* page) {
  pages_.erase(page);
}

void SharedState::sendToPages(const std::shared_ptr<const std::string>& message) {
  for (const auto& [key, weak] : pages_)
    if (auto page = weak.lock()) page->send(message);
}

}  // namespace velorin::bridge
