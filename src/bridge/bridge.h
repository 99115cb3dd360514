#pragma once

#include "bridge/command_table.h"
#include "bridge/templates.h"
#include "bridge/upload.h"

#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velorin::bridge {

struct BridgeOptions {
  std::string host = "127.0.0.1";  // a loopback address
  std::uint16_t port = 0;          // 0: any free port
  std::filesystem::path webFolder;
  // The start page, relative to the web folder; its page templates are in its folder.
  std::string startPage = "templates/index.html";
  // After the last page has gone, how long to wait for one to connect again (a reload or a
  // navigation) before the UI counts as closed.
  std::chrono::milliseconds closeGrace{5000};
  // The most calls of one page that run at once.
  std::size_t commandThreads = 4;
  // When no connection can be accepted for want of descriptors, how long to wait before
  // trying again unless one of the bridge's own connections ends first.
  std::chrono::milliseconds acceptRetryDelay{1000};
  bool stopOnSignals = false;  // end on SIGINT and SIGTERM
  // Asked, on the network thread, when the grace period after the last page has run out:
  // true keeps serving without pages, and it is asked again after each further period
  // (`first` is true for the first time after a page closed).
  std::function<bool(bool first)> keepServing;
  // Values that every page template sees besides its own (see renderPage).
  PageValues pageValues;
  // Files that pages POST to "/upload" go to `onUpload`, at most `uploadLimit` bytes each,
  // received into temporary files in `uploadFolder`. Without a handler "/upload" is not
  // found.
  UploadHandler onUpload;
  std::uint64_t uploadLimit = 0;
  std::filesystem::path uploadFolder;
};

// The UI bridge: a local web server for the web folder and the page channel.
//
// Pages connect to the WebSocket "/bridge" and speak JSON-RPC 2.0 with positional params,
// one message per text frame. Commands run on threads of their own, up to `commandThreads`
// calls of one page at once, and more threads are added as more pages call: several
// commands (from one page or from several) run at the same time, and one page's slow calls
// never hold up another page's. Answers go back in the order the commands finish. All
// network work happens on the one thread that calls run().
//
// Pages may also POST a file to "/upload?name=value&...": the body is the file itself,
// streamed into a temporary file, and the handler's JSON answer goes back.
//
// Only the UI's own pages may talk to it: it listens on loopback only, refuses (403) a
// request whose Host is not a loopback name with the UI's port, and a WebSocket upgrade or
// an upload whose Origin is not the UI's own.
class Bridge {
 public:
  // Starts listening at once (so port() is known); throws std::system_error when the
  // address cannot be bound and std::filesystem::filesystem_error without a web folder.
  // `commands` must outlive the bridge.
  Bridge(BridgeOptions options, const CommandTable& commands);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  std::uint16_t port() const;
  // The address of the start page, e.g. "http://127.0.0.1:8080/templates/index.html".
  std::string startPageUrl() const;

  // Serves until the UI is closed (once a page has connected, the last one has gone and
  // none came back within the grace period, and keepServing does not hold), until stop(),
  // or until a signal when asked.
  void run();
  // Makes run() return soon; safe from any thread, also before run().
  void stop();

  // Calls a page function by name on every open page, without waiting for anything back.
  // Safe from any thread.
  void callPageFunction(std::string_view name, const boost::json::array& arguments);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velorin::bridge
