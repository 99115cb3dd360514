/*
 * Runs a loopback HTTP/1.1 server, plain or TLS, that answers by route. Server forwards to Impl,
 * whose single thread runs coroutines: accept starts one per connection, serve reads its requests
 * in turn, answer and routed choose the reply, and serve then delays, writes, cuts, stalls or
 * resets as the Reply says. Callers on other threads may add routes or read the records while
 * requests are served, so one mutex guards that shared state. Handlers are called after it is
 * released.
 */
#include "sandbox/server.h"

#include "common/text.h"

#include <fmt/format.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace velorin::sandbox {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

Reply Reply::json(std::string body, int status) {
  Reply reply;
  reply.status = status;
  reply.headers.add("Content-Type", "application/json");
  // The body sits behind a shared pointer to const, so copying a Reply out of a fault or a script
  // shares the text instead of duplicating it.
  reply.body = std::make_shared<const std::string>(std::move(body));
  return reply;
}

Reply Reply::text(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.headers.add("Content-Type", "text/plain");
  reply.body = std::make_shared<const std::string>(std::move(body));
  return reply;
}

namespace {

// A malformed escape stays as it came: the tests see what was sent.
std::string formDecode(std::string_view text) {
  return common::percentDecoded(text, common::PercentForm::Form).value_or(std::string(text));
}

ReceivedRequest toReceived(const bhttp::request<bhttp::string_body>& request) {
  ReceivedRequest received;
  received.method = std::string(request.method_string());
  const std::string_view target = request.target();
  // Splits at the first "?" only: "/a?x=1?y" gives path "/a" and query "x=1?y". With no "?", find
  // returns npos and the whole target is the path. Neither part is decoded here, so routes match
  // the path exactly as sent.
  const auto question = target.find('?');
  received.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) received.query = std::string(target.substr(question + 1));
  for (const auto& field : request) {
    received.headers.add(std::string(field.name_string()), std::string(field.value()));
  }
  received.body = request.body();
  return received;
}

// Builds the status line and headers by hand. Content-Length and Connection are added here, so a
// reply that carried them itself would send them twice.
std::string replyHead(const Reply& reply, bool keepAlive) {
  std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\n", reply.status,
      std::string_view(bhttp::obsolete_reason(static_cast<bhttp::status>(reply.status))));
  for (const auto& [name, value] : reply.headers)
    head += fmt::format("{}: {}\r\n", name, value);
  // Gives the full body size even when serve sends less: a 100-byte body cut at 64 still announces
  // 100, which is how the client can tell that the body is incomplete.
  head += fmt::format("Content-Length: {}\r\n", reply.body->size());
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

void closeSocket(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}
// Acts on the TCP socket under the TLS stream. No TLS shutdown exchange is run, so closing never
// waits for the client.
void closeSocket(asio::ssl::stream<tcp::socket>& stream) {
  closeSocket(stream.next_layer());
}

// Closes with a TCP reset instead of an orderly end.
void resetSocket(tcp::socket& socket) {
  boost::system::error_code ignored;
  // Lingering with a timeout of zero makes close discard unsent data and send RST; without it,
  // close would end the connection in the orderly way.
  socket.set_option(tcp::socket::linger(true, 0), ignored);
  socket.close(ignored);
}
void resetSocket(asio::ssl::stream<tcp::socket>& stream) {
  resetSocket(stream.next_layer());
}

// Sends nothing more and returns (by throwing) once the client closes the connection.
template <typename Stream>
asio::awaitable<void> holdUntilClosed(Stream& stream) {
  // Reading is how the close is noticed: at the end of the stream the read fails, use_awaitable
  // throws the error and serve catches it. Whatever the client sends meanwhile is dropped, so a
  // further request gets no answer.
  std::array<char, 1024> ignored{};
  for (;;)
    co_await stream.async_read_some(asio::buffer(ignored), asio::use_awaitable);
}

}  // namespace

// Splits the raw query first and decodes each piece afterwards, so an encoded "&" or "=" stays
// inside its key or value. "a=1&b&a=x=y" gives (a, 1), (b, empty), (a, x=y). An empty piece
// between two "&" gives a pair of empty strings, while a single "&" at the end adds nothing.
std::vector<std::pair<std::string, std::string>> ReceivedRequest::query_pairs() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string_view rest = query;
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    const auto equals = pair.find('=');
    pairs.emplace_back(
        formDecode(pair.substr(0, equals)),
        equals == std::string_view::npos ? std::string() : formDecode(pair.substr(equals + 1)));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return pairs;
}

std::optional<std::string> ReceivedRequest::query_value(std::string_view key) const {
  for (auto& [name, value] : query_pairs()) {
    // The pairs are a fresh copy made for this loop, so moving the value out leaves the recorded
    // query untouched.
    if (name == key) return std::move(value);
  }
  return std::nullopt;
}

std::vector<std::string> ReceivedRequest::query_values(std::string_view key) const {
  std::vector<std::string> values;
  for (auto& [name, value] : query_pairs()) {
    if (name == key) values.push_back(std::move(value));
  }
  return values;
}

class Server::Impl {
 public:
  // Binds to port 0, so the system picks a free port that port() reads back. The certificate is
  // loaded and the accept loop queued before the thread starts, and the thread starts in the body
  // because it uses members declared after it.
  explicit Impl(const std::optional<TlsFiles>& tls)
      : _acceptor(_io, {asio::ip::make_address("127.0.0.1"), 0}) {
    if (tls) {
      _tls.emplace(asio::ssl::context::tls_server);
      _tls->use_certificate_chain_file(tls->certificate.string());
      _tls->use_private_key_file(tls->private_key.string(), asio::ssl::context::pem);
    }
    asio::co_spawn(_io, accept(), asio::detached);
    _thread = std::thread([this] { _io.run(); });
  }

  // Stopping the context makes run() return even while connections are open or stalled. The join
  // must come before the members go, since the thread uses them.
  ~Impl() {
    _io.stop();
    _thread.join();
  }

  unsigned short port() const { return _acceptor.local_endpoint().port(); }
  bool secure() const { return _tls.has_value(); }

  void route(const std::string& method, const std::string& path, Handler handler) {
    const std::lock_guard lock(_mutex);
    // Held by shared pointer so that routed can take the handler out of the map, unlock and call
    // it, even if another call replaces this route meanwhile.
    _routes[{method, path}] = std::make_shared<const Handler>(std::move(handler));
  }

  void route_deferred(const std::string& method, const std::string& path, DeferredHandler handler) {
    const std::lock_guard lock(_mutex);
    _deferredRoutes[{method, path}] = std::make_shared<const DeferredHandler>(std::move(handler));
  }

  void route_prefix(const std::string& method, const std::string& prefix, Handler handler) {
    const std::lock_guard lock(_mutex);
    _prefixRoutes[{method, prefix}] = std::make_shared<const Handler>(std::move(handler));
  }

  void fault(const std::string& method, const std::string& path, Reply reply, std::size_t times,
             std::size_t skip) {
    const std::lock_guard lock(_mutex);
    // Setting a fault on the same route again replaces the old one, with whatever counts it had
    // left.
    _faults[{method, path}] = Fault{std::move(reply), times, skip};
  }

  std::vector<ReceivedRequest> requests() const {
    const std::lock_guard lock(_mutex);
    return _requests;
  }

  std::size_t request_count() const {
    const std::lock_guard lock(_mutex);
    return _requests.size();
  }

  std::size_t connection_count() const {
    const std::lock_guard lock(_mutex);
    return _connections;
  }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      tcp::socket socket = co_await _acceptor.async_accept(asio::use_awaitable);
      {
        // Counted before any TLS handshake, so a client that refuses the certificate still counts
        // as a connection.
        const std::lock_guard lock(_mutex);
        ++_connections;
      }
      // Turns off Nagle's algorithm, so small writes are not held back waiting for
      // acknowledgements.
      socket.set_option(tcp::no_delay(true));
      if (_tls) {
        asio::co_spawn(_io, serveTls(std::move(socket)), asio::detached);
      } else {
        asio::co_spawn(_io, serve(std::move(socket)), asio::detached);
      }
    }
  }

  asio::awaitable<void> serveTls(tcp::socket socket) {
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *_tls);
    try {
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    } catch (const boost::system::system_error&) {
      co_return;  // the client refused the certificate or went away
    }
    co_await serve(std::move(stream));
  }

  // Serves one connection until the client leaves, the reply ends it or keep-alive is off. The
  // same code takes a plain socket or a TLS stream; the overloads of closeSocket and resetSocket
  // cover the difference.
  template <typename Stream>
  asio::awaitable<void> serve(Stream stream) {
    // Lives outside the loop because a read may take in bytes of the next request, which the next
    // turn must find here.
    beast::flat_buffer buffer;
    try {
      for (;;) {
        bhttp::request<bhttp::string_body> request;
        co_await bhttp::async_read(stream, buffer, request, asio::use_awaitable);
        const Reply reply = co_await answer(toReceived(request));
        // Checked first, so a reset reply ignores its delay and body.
        if (reply.reset) {
          resetSocket(stream);
          co_return;
        }
        if (reply.delay.count() > 0) {
          // Waits on a timer rather than sleeping: the one thread goes on serving other
          // connections.
          asio::steady_timer timer(_io, reply.delay);
          co_await timer.async_wait(asio::use_awaitable);
        }
        if (reply.stall_before_head) co_await holdUntilClosed(stream);
        // The drop count wins when both are set. Either one turns keep-alive off, since a client
        // still expecting body bytes could not find the start of another reply.
        const auto cut = reply.drop_after_body_bytes ? reply.drop_after_body_bytes
                                                     : reply.stall_after_body_bytes;
        const bool keepAlive = request.keep_alive() && !cut;
        const std::string head = replyHead(reply, keepAlive);
        // A cut beyond the end sends the whole body: with 10 bytes and a cut of 64, 10 go out, and
        // the connection still closes or stalls afterwards.
        const std::size_t bodyBytes =
            std::min(cut.value_or(reply.body->size()), reply.body->size());
        const std::array buffers{asio::buffer(head), asio::buffer(reply.body->data(), bodyBytes)};
        co_await asio::async_write(stream, buffers, asio::use_awaitable);
        if (reply.stall_after_body_bytes) co_await holdUntilClosed(stream);
        if (!keepAlive) break;
      }
    } catch (const boost::system::system_error&) {
      // The client closed the connection or it broke: nothing more to serve.
    }
    closeSocket(stream);
  }

  // The handler of the longest prefix route that takes the request, or null. Called with
  // the lock held.
  std::shared_ptr<const Handler> prefixHandler(const ReceivedRequest& received) const {
    std::shared_ptr<const Handler> found;
    // Starts at zero and compares with >=, so an empty prefix can match as a catch-all. Two
    // different prefixes of one path cannot have the same length, so there are no ties.
    std::size_t longest = 0;
    for (const auto& [route, handler] : _prefixRoutes) {
      if (route.first == received.method && received.path.starts_with(route.second) &&
          route.second.size() >= longest) {
        longest = route.second.size();
        found = handler;
      }
    }
    return found;
  }

  // The reply at once, or the deferred handler that gives it later.
  std::variant<Reply, std::shared_ptr<const DeferredHandler>> routed(
      const ReceivedRequest& received) {
    std::shared_ptr<const Handler> handler;
    {
      const std::lock_guard lock(_mutex);
      const std::pair<std::string, std::string> route{received.method, received.path};
      // Recorded before a reply is chosen, so requests that meet a fault or get a 404 are in the
      // record too.
      _requests.push_back(received);
      // With skip 1 and times 2, the first request only lowers skip, the second and third get the
      // fault's reply, and the fourth on are served as usual. The spent entry stays in the map
      // with both counts at zero.
      if (auto fault = _faults.find(route); fault != _faults.end()) {
        if (fault->second.skip > 0) {
          --fault->second.skip;
        } else if (fault->second.times > 0) {
          --fault->second.times;
          return fault->second.reply;
        }
      }
      // A deferred route wins over a plain one for the same method and path; prefixes are tried
      // only when neither exists.
      if (const auto deferred = _deferredRoutes.find(route); deferred != _deferredRoutes.end())
        return deferred->second;
      const auto it = _routes.find(route);
      handler = it != _routes.end() ? it->second : prefixHandler(received);
    }
    // The lock is released by now, so a handler may itself call route, fault or requests without a
    // deadlock.
    if (!handler) return Reply::text(404, "no route");
    return (*handler)(received);
  }

  // Takes the request by value: it then lives in the coroutine frame, and the reference given to a
  // deferred handler stays valid until the reply arrives.
  asio::awaitable<Reply> answer(ReceivedRequest received) {
    auto found = routed(received);
    if (auto* reply = std::get_if<Reply>(&found)) co_return std::move(*reply);
    const auto handler = std::get<std::shared_ptr<const DeferredHandler>>(std::move(found));
    const auto executor = co_await asio::this_coro::executor;
    // Turns the responder callback into something to await. The completion can only be moved while
    // std::function needs a copyable target, hence the shared pointer around it.
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(Reply)>(
        [&](auto completion) {
          // Resumed on the server's thread, whichever thread responds.
          auto waiting = std::make_shared<decltype(completion)>(std::move(completion));
          (*handler)(received, [waiting, executor](Reply reply) {
            // Posting also covers a handler that responds before it returns: the coroutine resumes
            // later, not inside the handler's own call.
            asio::post(executor, [waiting, reply = std::move(reply)]() mutable {
              std::move (*waiting)(std::move(reply));
            });
          });
        },
        asio::use_awaitable);
  }

  asio::io_context _io;
  tcp::acceptor _acceptor;
  std::optional<asio::ssl::context> _tls;
  std::thread _thread;

  // Guards the maps, the recorded requests and the connection count below.
  mutable std::mutex _mutex;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const Handler>> _routes;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const Handler>> _prefixRoutes;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const DeferredHandler>>
      _deferredRoutes;
  struct Fault {
    Reply reply;
    std::size_t times = 0;
    std::size_t skip = 0;
  };
  std::map<std::pair<std::string, std::string>, Fault> _faults;
  std::vector<ReceivedRequest> _requests;
  std::size_t _connections = 0;
};

Server::Server() : _impl(std::make_unique<Impl>(std::nullopt)) {}

Server::Server(const TlsFiles& tls) : _impl(std::make_unique<Impl>(tls)) {}

Server::~Server() = default;

unsigned short Server::port() const {
  return _impl->port();
}

std::string Server::base_url() const {
  return fmt::format("{}://127.0.0.1:{}", _impl->secure() ? "https" : "http", port());
}

void Server::route(const std::string& method, const std::string& path, Handler handler) {
  _impl->route(method, path, std::move(handler));
}

void Server::route_deferred(const std::string& method, const std::string& path,
                            DeferredHandler handler) {
  _impl->route_deferred(method, path, std::move(handler));
}

void Server::route_prefix(const std::string& method, const std::string& prefix, Handler handler) {
  _impl->route_prefix(method, prefix, std::move(handler));
}

void Server::script(const std::string& method, const std::string& path,
                    std::vector<Reply> replies) {
  if (replies.empty()) throw std::invalid_argument("a script needs at least one reply");
  struct Script {
    std::mutex mutex;
    std::vector<Reply> replies;
    std::size_t next = 0;
  };
  // Shared because the handler is kept in a std::function and may be copied; the copies must
  // advance one position. Scripting the route again starts from a new one.
  auto script = std::make_shared<Script>();
  script->replies = std::move(replies);
  route(method, path, [script](const ReceivedRequest&) {
    const std::lock_guard lock(script->mutex);
    const Reply& reply = script->replies[script->next];
    // Stops at the last index: replies A, B, C are given as A, B, C, C and so on.
    if (script->next + 1 < script->replies.size()) ++script->next;
    return reply;
  });
}

void Server::fault(const std::string& method, const std::string& path, Reply reply,
                   std::size_t times, std::size_t skip) {
  _impl->fault(method, path, std::move(reply), times, skip);
}

std::vector<ReceivedRequest> Server::requests() const {
  return _impl->requests();
}

std::size_t Server::request_count() const {
  return _impl->request_count();
}

std::size_t Server::connection_count() const {
  return _impl->connection_count();
}

}  // namespace velorin::sandbox
