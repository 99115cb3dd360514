#pragma once

#include "bridge/shared_state.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace velorin::bridge {

class WebsocketSession;

// An acceptor listening on `host`:`port` (0: any free port). Throws std::system_error when
// the address cannot be bound.
boost::asio::ip::tcp::acceptor listenOn(boost::asio::io_context& io, const std::string& host,
                                        std::uint16_t port);

// Accepts connections and watches the pages' lifecycle.
//
// When no connection can be accepted for want of descriptors, accepting pauses until one of
// the bridge's own connections ends or the retry delay has passed. Once a page has opened
// and the last one has closed, the io_context stops unless a page opens again within the
// grace period (a reload or a navigation).
class Listener {
 public:
  Listener(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor,
           SharedState& state);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Reported by the sessions, on the network thread.
  void pageOpened(const std::shared_ptr<WebsocketSession>& page);
  void pageClosed(const WebsocketSession* page);
  // A connection has ended and frees its descriptor once its handler returns.
  void connectionEnding();

 private:
  void accept();
  void pauseAccepting(const boost::system::error_code& error);
  void resumeAccepting();
  // Ends serving after the grace period unless a page comes back or the program asks to
  // keep serving (then asks again after each further period).
  void waitForPages(bool first);

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  SharedState& state_;
  boost::asio::steady_timer closeTimer_{io_};
  // Set while accepting waits for a descriptor to be freed.
  boost::asio::steady_timer acceptRetryTimer_{io_};
  bool acceptPaused_ = false;
};

}  // namespace velorin::bridge
