#pragma once

#include <stdexcept>
#include <string>

namespace velorin::apiclient {

// An answer with a client or server error status (400 to 599). The message names the method
// and the address without its query, so it never carries a credential.
class HttpStatusError : public std::runtime_error {
 public:
  HttpStatusError(int status, const std::string& message)
      : std::runtime_error(message), _status(status) {}

  int status() const { return _status; }

 private:
  int _status;
};

// A connection that could not be made (refused, unknown host, TLS refused) or that broke
// before the answer was complete.
class ConnectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A time limit given to a request ran out, while connecting or while waiting for data.
class RequestTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The request's caller asked for it to be given up (see http::Request::cancelled).
class RequestCancelled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velorin::apiclient
