#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "apiclient/http/headers.h"
#include "apiclient/http/url.h"

namespace velorin::apiclient::http {

// Optional time limits of one request: for making the connection (TLS handshake included)
// and for each wait for data once the request is sent. None means no limit.
struct Timeouts {
  std::optional<std::chrono::milliseconds> connect;
  std::optional<std::chrono::milliseconds> read;
};

struct Request {
  std::string method = "GET";
  std::string url;  // without query; the query goes in `query`
  QueryPairs query;
  Headers headers;
  std::optional<std::string> body;
  Timeouts timeouts;
  // Receive the answer's body as a padded text (Response::text) instead of Response::body.
  bool padded_body = false;
  // Asked at least once a second while the request runs; when it answers true the request
  // is given up with RequestCancelled. Empty: never.
  std::function<bool()> cancelled;

  // The address that goes out: `url` with the encoded query.
  std::string fullUrl() const { return withQuery(url, query); }
};

}  // namespace velorin::apiclient::http
