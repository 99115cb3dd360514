#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velorin::testing {

// An HTTP answer as a test sees it.
struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One plain HTTP/1.1 request to 127.0.0.1:port. `host` is sent as the Host header (the
// default is the UI's own "127.0.0.1:port"); `headers` are added as given.
HttpAnswer httpGet(std::uint16_t port, const std::string& target,
                   const std::map<std::string, std::string>& headers = {},
                   std::optional<std::string> host = std::nullopt);

// A POST of `body`, as httpGet sends its request.
HttpAnswer httpPost(std::uint16_t port, const std::string& target, const std::string& body,
                    const std::map<std::string, std::string>& headers = {},
                    std::optional<std::string> host = std::nullopt);

// Any request; with a body its Content-Length is set (unless `headers` set it otherwise).
HttpAnswer httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::optional<std::string>& body,
                       const std::map<std::string, std::string>& headers = {},
                       std::optional<std::string> host = std::nullopt);

// Sends raw bytes on a fresh connection (as far as the server reads them) and answers
// whatever comes back until the server closes it.
std::string sendRaw(std::uint16_t port, const std::string& bytes);

// A page connected to the bridge's WebSocket, as a browser would be. Every wait is bounded
// (a few seconds) so that a fault fails the test instead of hanging it.
class PageClient {
 public:
  // Connects to ws://127.0.0.1:port/bridge with the given Origin (the UI's own by default).
  // Throws std::runtime_error when the handshake fails; the message holds the status.
  explicit PageClient(std::uint16_t port, std::optional<std::string> origin = std::nullopt,
                      const std::string& target = "/bridge");
  ~PageClient();
  PageClient(const PageClient&) = delete;
  PageClient& operator=(const PageClient&) = delete;

  void send(const std::string& text);
  void sendBinary(const std::string& bytes);
  // The next text frame; throws std::runtime_error after `timeout` or when the connection
  // ends.
  std::string receive(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when the server ends the connection within `timeout`.
  bool waitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velorin::testing
