/*
 * Keeps the bridge's networking inside Impl, around a single io_context. Construction binds the
 * port, then builds the shared state and the listener on it. run() handles the network work on the
 * calling thread, while stop() and callPageFunction() reach it through the io_context.
 */
#include "bridge/bridge.h"

#include "bridge/json_rpc.h"
#include "bridge/listener.h"
#include "bridge/shared_state.h"

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <utility>

namespace velorin::bridge {

namespace {
namespace net = boost::asio;
}  // namespace

// The network thread's io_context, the shared state of the connections and the listener.
class Bridge::Impl {
 public:
  // Binds first, so that the shared state knows the port that pages use.
  Impl(BridgeOptions options, const CommandTable& commands)
      : acceptor_(listenOn(io_, options.host, options.port)),
        state_(std::move(options), commands, acceptor_.local_endpoint().port()),
        listener_(io_, std::move(acceptor_), state_) {
    if (state_.options().stopOnSignals) waitForSignals();
  }

  const SharedState& state() const { return state_; }
  void run() { io_.run(); }
  // A stop before run() stays in force: run() then returns at once.
  void stop() { io_.stop(); }

  void callPageFunction(std::string_view name, const boost::json::array& arguments) {
    // Serialised once, on the caller's thread; the pages share the one string.
    auto message = std::make_shared<const std::string>(rpcNotification(name, arguments));
    // Posted so that the sending happens on the thread in run(); a call made earlier waits in the
    // queue.
    net::post(io_, [this, message = std::move(message)] { state_.sendToPages(message); });
  }

 private:
  void waitForSignals() {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    signals_.async_wait([this](boost::system::error_code error, int /*signal*/) {
      if (!error) stop();
    });
  }

  // Members are initialised in this order: the acceptor must read the options before they are
  // moved into the state, which needs the bound port.
  net::io_context io_{1};
  net::ip::tcp::acceptor acceptor_;  // moved into the listener once the state is made
  SharedState state_;
  Listener listener_;
  net::signal_set signals_{io_};
};

Bridge::Bridge(BridgeOptions options, const CommandTable& commands)
    : impl_(std::make_unique<Impl>(std::move(options), commands)) {}

// Defined here because unique_ptr can delete Impl only where it is complete.
Bridge::~Bridge() = default;

std::uint16_t Bridge::port() const {
  return impl_->state().port();
}

std::string Bridge::startPageUrl() const {
  const auto& state = impl_->state();
  return fmt::format("http://{}:{}/{}", hostForUrl(state.options().host), state.port(),
                     state.options().startPage);
}

void Bridge::run() {
  impl_->run();
}

void Bridge::stop() {
  impl_->stop();
}

void Bridge::callPageFunction(std::string_view name, const boost::json::array& arguments) {
  impl_->callPageFunction(name, arguments);
}

}  // namespace velorin::bridge
