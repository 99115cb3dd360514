#pragma once

#include <string>

#include "apiclient/http/headers.h"

namespace velorin::apiclient::http {

// The final answer to a request (after any redirects).
struct Response {
  int status = 0;
  Headers headers;
  std::string body;
};

}  // namespace velorin::apiclient::http
