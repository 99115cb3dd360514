#include "bridge/page_functions.h"

#include "bridge/bridge.h"

namespace velorin::bridge {

void PageFunctions::attach(Bridge& bridge) {
  const std::lock_guard lock(_mutex);
  _bridge = &bridge;
}

void PageFunctions::detach() {
  const std::lock_guard lock(_mutex);
  _bridge = nullptr;
}

void PageFunctions::call(std::string_view name, const boost::json::array& arguments) const {
  // Held while the call is handed over (it only queues the message), so detach() waits
  // for a call in progress.
  const std::lock_guard lock(_mutex);
  if (_bridge) _bridge->callPageFunction(name, arguments);
}

}  // namespace velorin::bridge
