#pragma once

#include <boost/json/array.hpp>

#include <mutex>
#include <string_view>

namespace velorin::bridge {

class Bridge;

// The page functions that the back end calls, reachable from threads that may outlive the
// bridge (analysis jobs): calls reach the bridge while one is attached and are dropped
// otherwise, so a late call never touches a bridge that has gone.
class PageFunctions {
 public:
  // Calls go to `bridge` until detach(); it must stay alive until then.
  void attach(Bridge& bridge);
  void detach();

  // Calls the page function on every open page, without waiting; nothing when no bridge is
  // attached. Safe from any thread.
  void call(std::string_view name, const boost::json::array& arguments) const;

 private:
  mutable std::mutex _mutex;
  Bridge* _bridge = nullptr;
};

// Attaches a bridge for the life of this object.
class PageFunctionsAttachment {
 public:
  PageFunctionsAttachment(PageFunctions& functions, Bridge& bridge) : _functions(functions) {
    _functions.attach(bridge);
  }
  ~PageFunctionsAttachment() { _functions.detach(); }
  PageFunctionsAttachment(const PageFunctionsAttachment&) = delete;
  PageFunctionsAttachment& operator=(const PageFunctionsAttachment&) = delete;

 private:
  PageFunctions& _functions;
};

}  // namespace velorin::bridge
