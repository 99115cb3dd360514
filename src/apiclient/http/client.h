#pragma once

#include <filesystem>
#include <optional>

#include "apiclient/http/request.h"
#include "apiclient/http/response.h"

namespace velorin::apiclient::http {

struct ClientOptions {
  // A file of trusted certificates (PEM) used instead of the system's store.
  std::optional<std::filesystem::path> ca_file;
};

// HTTP(S) on libcurl. Redirects are followed (http and https only), server certificates and
// host names are verified. Each thread keeps one connection pool, so a series of requests
// to one service reuses its connection instead of paying a TLS handshake per request.
// A Client holds only its options and may be used from several threads at once.
class Client {
 public:
  explicit Client(ClientOptions options = {});

  // Sends the request and returns the final answer, whatever its status. Throws
  // ConnectError when no connection can be made or it breaks before the answer is
  // complete, RequestTimeout when a time limit of the request runs out, RequestCancelled
  // when its caller gave it up, and
  // std::invalid_argument for a request that cannot be sent as given.
  Response send(const Request& request) const;

 private:
  ClientOptions _options;
};

}  // namespace velorin::apiclient::http
