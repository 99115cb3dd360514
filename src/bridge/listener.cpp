#include "bridge/listener.h"

#include "bridge/http_session.h"
#include "common/console.h"

#include <fmt/format.h>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <system_error>
#include <utility>

namespace velorin::bridge {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Accept failures that last until a descriptor or some memory is freed: trying again at
// once would only fail again, as fast as the thread can.
bool isOutOfResources(const error_code& error) {
  namespace errc = boost::system::errc;
  return error == errc::too_many_files_open || error == errc::too_many_files_open_in_system ||
         error == errc::no_buffer_space || error == errc::not_enough_memory;
}

}  // namespace

tcp::acceptor listenOn(net::io_context& io, const std::string& host, std::uint16_t port) {
  const tcp::endpoint endpoint(net::ip::make_address(host), port);
  tcp::acceptor acceptor(io);
  try {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
  } catch (const boost::system::system_error& error) {
    throw std::system_error(error.code(), fmt::format("Cannot listen on {}:{}", host, port));
  }
  return acceptor;
}

Listener::Listener(net::io_context& io, tcp::acceptor acceptor, SharedState& state)
    : io_(io), acceptor_(std::move(acceptor)), state_(state) {
  accept();
}

void Listener::accept() {
  acceptor_.async_accept(io_, [this](error_code error, tcp::socket socket) {
    if (error == net::error::operation_aborted) return;
    if (isOutOfResources(error)) return pauseAccepting(error);
    if (!error) std::make_shared<HttpSession>(std::move(socket), state_, *this)->start();
    accept();
  });
}

// Waiting connections stay queued meanwhile; accepting goes on when one of the bridge's
// connections ends, or after the retry delay (the descriptors may belong to others).
void Listener::pauseAccepting(const error_code& error) {
  common::printLine("Cannot accept a connection: {}", error.message());
  acceptPaused_ = true;
  acceptRetryTimer_.expires_after(state_.options().acceptRetryDelay);
  acceptRetryTimer_.async_wait([this](error_code timerError) {
    if (!timerError) resumeAccepting();
  });
}

void Listener::resumeAccepting() {
  if (!acceptPaused_) return;
  acceptPaused_ = false;
  acceptRetryTimer_.cancel();
  accept();
}

void Listener::connectionEnding() {
  // Posted: the connection's descriptor is closed when its session goes, after the
  // handler that is running now.
  if (acceptPaused_) net::post(io_, [this] { resumeAccepting(); });
}

void Listener::pageOpened(const std::shared_ptr<WebsocketSession>& page) {
  state_.join(page);
  closeTimer_.cancel();
}

void Listener::pageClosed(const WebsocketSession* page) {
  state_.leave(page);
  if (state_.hasPages()) return;
  waitForPages(true);
}

void Listener::waitForPages(bool first) {
  closeTimer_.expires_after(state_.options().closeGrace);
  closeTimer_.async_wait([this, first](error_code error) {
    if (error || state_.hasPages()) return;
    const auto& keepServing = state_.options().keepServing;
    if (keepServing && keepServing(first))
      waitForPages(false);
    else
      io_.stop();
  });
}

}  // namespace velorin::bridge
