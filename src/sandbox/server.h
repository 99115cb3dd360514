#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apiclient/http/headers.h"

namespace velorin::sandbox {

using Headers = apiclient::http::Headers;

// One request as the server received it.
struct ReceivedRequest {
  std::string method;
  std::string path;   // the target before "?"
  std::string query;  // the raw text after "?", in the order sent; empty when none
  Headers headers;
  std::string body;

  // The first value of a query key, form-decoded; none when the key is absent.
  std::optional<std::string> query_value(std::string_view key) const;
  // Every value of a query key, form-decoded, in the order sent.
  std::vector<std::string> query_values(std::string_view key) const;
  // The form-decoded pairs of the query, in the order sent.
  std::vector<std::pair<std::string, std::string>> query_pairs() const;
};

// What the server answers to one request.
struct Reply {
  int status = 200;
  Headers headers;
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  // Waits this long before answering.
  std::chrono::milliseconds delay{0};
  // Sends the head and only this many bytes of the body, then drops the connection.
  std::optional<std::size_t> drop_after_body_bytes;
  // Sends the head and only this many bytes of the body (none at all when 0 and
  // `stall_before_head`), then holds the connection open, sending nothing more, until the
  // client closes it.
  std::optional<std::size_t> stall_after_body_bytes;
  bool stall_before_head = false;
  // Resets the connection (TCP RST) instead of answering.
  bool reset = false;

  static Reply json(std::string body, int status = 200);
  static Reply text(int status, std::string body = {});
};

using Handler = std::function<Reply(const ReceivedRequest&)>;
// Gives the reply to one request; callable from any thread, once.
using Responder = std::function<void(Reply)>;
// A handler that may answer later: it keeps the responder and calls it when the reply is
// known, without holding up the server's thread meanwhile.
using DeferredHandler = std::function<void(const ReceivedRequest&, Responder)>;

// The certificate and private key (PEM files) of an HTTPS server.
struct TlsFiles {
  std::filesystem::path certificate;
  std::filesystem::path private_key;
};

// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) that runs on a thread of its own
// and answers by route: a method and an exact path (or a path prefix). Unrouted requests get 404.
// Service modules (see v5_service.h) add the routes of one Twitch service. Every request received
// is recorded, so tests can assert on what went out. Connections are kept alive.
class Server {
 public:
  Server();
  explicit Server(const TlsFiles& tls);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  unsigned short port() const;
  // "http://127.0.0.1:PORT" (or https), without a trailing "/".
  std::string base_url() const;

  // Answers every request on this route with the handler (called on the server's thread).
  void route(const std::string& method, const std::string& path, Handler handler);
  // Answers every request on this route through a handler that may answer later; the other
  // requests are served meanwhile. A responder kept must be called or dropped before the
  // server ends.
  void route_deferred(const std::string& method, const std::string& path, DeferredHandler handler);
  // Answers requests whose path starts with `prefix` and that no exact route takes; the
  // longest matching prefix wins.
  void route_prefix(const std::string& method, const std::string& prefix, Handler handler);
  // Answers the route's requests with the replies in turn; the last one then repeats.
  void script(const std::string& method, const std::string& path, std::vector<Reply> replies);
  // A fault on a route, whatever serves it: after `skip` requests answered as usual, the
  // next `times` requests get `reply` instead (an error status, a stall, a reset...).
  void fault(const std::string& method, const std::string& path, Reply reply, std::size_t times = 1,
             std::size_t skip = 0);

  std::vector<ReceivedRequest> requests() const;
  std::size_t request_count() const;
  // The number of TCP connections accepted so far.
  std::size_t connection_count() const;

 private:
  class Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace velorin::sandbox
