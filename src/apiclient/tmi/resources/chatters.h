#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/baseresource.h"
#include "apiclient/tmi/models/chatter.h"

namespace velorin::apiclient::tmi {

// The chatter list of one channel's chat, asked for at construction (through the response
// cache when the client uses it) and never changed afterwards. Iteration and indexing
// follow `all`; indexing past its end throws std::out_of_range.
class Chatters : public BaseResource<Chatter> {
 public:
  static constexpr std::string_view PATH_TEMPLATE = "group/user/{user}/chatters";

  // Throws std::invalid_argument for a login that is not a single plain path component.
  Chatters(std::shared_ptr<API> api, const std::string& user);

  // The whole answer.
  const Cache::Value answer;
  // The answer's `chatter_count`; -1 when absent.
  const std::int64_t count;
  // The keys of the answer's `chatters` object, in its order.
  const std::vector<std::string> types;

  const std::vector<Element> broadcaster;
  const std::vector<Element> vips;
  const std::vector<Element> moderators;
  const std::vector<Element> staff;
  const std::vector<Element> admins;
  const std::vector<Element> global_mods;
  const std::vector<Element> viewers;

  // The seven groups joined, broadcaster first and viewers last.
  const std::vector<Element>& all() const { return _data; }
};

}  // namespace velorin::apiclient::tmi
