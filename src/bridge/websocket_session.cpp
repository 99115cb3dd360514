#include "bridge/websocket_session.h"

#include "bridge/json_rpc.h"
#include "bridge/listener.h"
#include "bridge/shared_state.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include <utility>
#include <variant>

namespace velorin::bridge {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;

constexpr std::size_t kMaxFrameBytes = 1024 * 1024;

}  // namespace

WebsocketSession::WebsocketSession(net::ip::tcp::socket socket, SharedState& state,
                                   Listener& listener)
    : stream_(std::move(socket)), state_(state), listener_(listener) {}

void WebsocketSession::start(Request request) {
  stream_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  stream_.read_message_max(kMaxFrameBytes);
  stream_.async_accept(request,
                       beast::bind_front_handler(&WebsocketSession::onAccept, shared_from_this()));
}

void WebsocketSession::send(std::shared_ptr<const std::string> message) {
  if (!open_) return;
  outgoing_.push_back(std::move(message));
  if (outgoing_.size() == 1) write();
}

void WebsocketSession::onAccept(beast::error_code error) {
  if (error) return;
  open_ = true;
  listener_.pageOpened(shared_from_this());
  read();
}

void WebsocketSession::read() {
  stream_.async_read(incoming_,
                     beast::bind_front_handler(&WebsocketSession::onRead, shared_from_this()));
}

void WebsocketSession::onRead(beast::error_code error, std::size_t /*bytes*/) {
  if (error) {
    open_ = false;
    state_.commandRunner().forget(this);
    listener_.pageClosed(this);
    listener_.connectionEnding();
    return;
  }
  std::string frame = beast::buffers_to_string(incoming_.data());
  incoming_.consume(incoming_.size());
  if (stream_.got_text()) {
    handle(frame);
  } else {
    send(std::make_shared<const std::string>(
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request: binary frames are not read"}})"));
  }
  read();
}

void WebsocketSession::handle(std::string_view frame) {
  auto parsed = parseRpcMessage(frame);
  if (auto* immediate = std::get_if<std::string>(&parsed)) {
    send(std::make_shared<const std::string>(std::move(*immediate)));
    return;
  }
  state_.commandRunner().run(this, [self = shared_from_this(), executor = stream_.get_executor(),
                                    request = std::move(std::get<RpcRequest>(parsed))]() mutable {
    auto answer = runRpcRequest(request, self->state_.commands());
    // Back to the network thread, which also drops the last hold on the session there.
    net::post(executor, [self = std::move(self), answer = std::move(answer)]() mutable {
      if (answer) self->send(std::make_shared<const std::string>(std::move(*answer)));
    });
  });
}

void WebsocketSession::write() {
  stream_.text(true);
  stream_.async_write(net::buffer(*outgoing_.front()),
                      beast::bind_front_handler(&WebsocketSession::onWrite, shared_from_this()));
}

void WebsocketSession::onWrite(beast::error_code error, std::size_t /*bytes*/) {
  // A failed write also fails the pending read, which closes the page.
  if (error) return;
  outgoing_.pop_front();
  if (!outgoing_.empty()) write();
}

}  // namespace velorin::bridge
