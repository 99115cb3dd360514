/*
 * Builds chatters answers as JSON and scripts each as the GET reply for its login's path on a
 * server the caller owns.
 */
#include "sandbox/tmi_service.h"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

namespace velorin::sandbox {

boost::json::object makeChattersAnswer(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& groups,
    std::optional<std::int64_t> chatter_count) {
  boost::json::object chatters;
  std::int64_t count = 0;
  for (const auto& [key, names] : groups) {
    chatters[key] = boost::json::array(names.begin(), names.end());
    // Counted while the groups are copied, so groups of two names and one name give 3; a count
    // passed by the caller replaces this sum, even when it is 0.
    count += static_cast<std::int64_t>(names.size());
  }
  return {{"_links", boost::json::object()},
          {"chatter_count", chatter_count.value_or(count)},
          {"chatters", std::move(chatters)}};
}

TmiService::TmiService(Server& server, std::string prefix)
    : _server(server), _prefix(std::move(prefix)) {}

std::string TmiService::base_url() const {
  return _server.base_url() + _prefix;
}

std::string TmiService::chatters_path(const std::string& login) const {
  // Starts at the prefix without the server's address, because this is the path the reply is
  // scripted under; clients prepend the server's base address.
  return fmt::format("{}/group/user/{}/chatters", _prefix, login);
}

void TmiService::set_chatters(const std::string& login, const boost::json::object& answer) {
  _server.script("GET", chatters_path(login), {Reply::json(boost::json::serialize(answer))});
}

}  // namespace velorin::sandbox
