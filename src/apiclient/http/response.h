#pragma once

#include <memory>
#include <string>

#include "apiclient/http/headers.h"
#include "common/padded_text.h"

namespace velorin::apiclient::http {

// The final answer to a request (after any redirects).
struct Response {
  int status = 0;
  Headers headers;
  std::string body;
  // The body instead, when the request asked for a padded one.
  std::shared_ptr<const common::PaddedText> text;
};

}  // namespace velorin::apiclient::http
