#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/server.h"

namespace velorin::sandbox {

// A chatters answer of the TMI service: `chatter_count` (the number of names unless given)
// and the groups under `chatters`, in the order given.
boost::json::object makeChattersAnswer(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& groups,
    std::optional<std::int64_t> chatter_count = std::nullopt);

// The TMI chatters service under {prefix}: GET {prefix}/group/user/{login}/chatters answers
// the list set for that login; other logins get 404.
class TmiService {
 public:
  explicit TmiService(Server& server, std::string prefix = "/tmi");

  // The base address a TMI client should use.
  std::string base_url() const;
  std::string chatters_path(const std::string& login) const;

  void set_chatters(const std::string& login, const boost::json::object& answer);

 private:
  Server& _server;
  std::string _prefix;
};

}  // namespace velorin::sandbox
