#pragma once

#include "bridge/responses.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace velorin::bridge {

class Listener;
class SharedState;

// One page's WebSocket: reads frames, hands requests to the command threads and writes the
// answers and page function calls, one write at a time.
class WebsocketSession : public std::enable_shared_from_this<WebsocketSession> {
 public:
  WebsocketSession(boost::asio::ip::tcp::socket socket, SharedState& state, Listener& listener);

  // Completes the upgrade that `request` asks for.
  void start(Request request);
  // Queues a message for the page; on the network thread only.
  void send(std::shared_ptr<const std::string> message);

 private:
  void onAccept(boost::beast::error_code error);
  void read();
  void onRead(boost::beast::error_code error, std::size_t bytes);
  void handle(std::string_view frame);
  void write();
  void onWrite(boost::beast::error_code error, std::size_t bytes);

  boost::beast::websocket::stream<boost::beast::tcp_stream> stream_;
  SharedState& state_;
  Listener& listener_;
  boost::beast::flat_buffer incoming_;
  std::deque<std::shared_ptr<const std::string>> outgoing_;
  bool open_ = false;
};

}  // namespace velorin::bridge
