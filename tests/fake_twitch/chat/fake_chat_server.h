#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/chat/irc.h"
#include "sandbox/line_server.h"
#include "support/temp_dir.h"

namespace velorin::testing::fake_twitch::chat {

// A stand-in for Twitch's chat server on 127.0.0.1 (an ephemeral port), speaking IRC over
// TLS with a throwaway certificate. It records every line its clients send, greets each
// login and sends PINGs and chat lines when a test asks.
class FakeChatServer {
 public:
  static constexpr std::chrono::seconds WAIT_LIMIT{10};
  static constexpr std::string_view LOGIN_FAILED =
      ":tmi.twitch.tv NOTICE * :Login authentication failed";

  FakeChatServer();
  FakeChatServer(const FakeChatServer&) = delete;
  FakeChatServer& operator=(const FakeChatServer&) = delete;

  std::uint16_t port() const { return _server.port(); }
  // Where a client reaches this server, trusting its certificate.
  apiclient::chat::ChatServer endpoint() const;

  // The lines sent in answer to each NICK line; by default the welcome line.
  void setGreeting(std::vector<std::string> lines);
  // Answers the next logins with the login failure notice instead of the welcome.
  void refuseLogin() { setGreeting({std::string(LOGIN_FAILED)}); }

  // Sends `bytes` unchanged to every connected client.
  void sendBytes(std::string bytes) { _server.send(std::move(bytes)); }
  // Sends `line` followed by CR LF to every connected client.
  void sendLine(std::string_view line) { sendBytes(std::string(line) + "\r\n"); }
  void sendPing() { sendLine("PING :tmi.twitch.tv"); }
  void sendChat(std::string_view sender, std::string_view channel, std::string_view text);
  // Closes every client connection.
  void closeConnections() { _server.closeConnections(); }

  // The lines received from all clients, in arrival order, without their line ends.
  std::vector<std::string> lines() const { return _server.lines(); }
  // Waits (at most WAIT_LIMIT) until a received line equals `line`.
  bool waitForLine(std::string_view line) const;
  // Waits (at most WAIT_LIMIT) until `ready` holds for the received lines.
  bool waitForLines(const std::function<bool(const std::vector<std::string>&)>& ready) const;
  // Waits (at most WAIT_LIMIT) until `count` clients have connected and all of them have
  // disconnected again.
  bool waitForDisconnects(int count) const;
  // Waits (at most WAIT_LIMIT) until `count` clients have completed the TLS handshake.
  bool waitForConnections(int count) const;

 private:
  bool waitFor(const std::function<bool(const sandbox::LineServer::Seen&)>& ready) const;
  void answer(sandbox::LineServer::Connection& client, const std::string& line);

  TempDir _dir;
  sandbox::TlsFiles _tls;
  mutable std::mutex _mutex;
  std::vector<std::string> _greeting;  // guarded by _mutex
  sandbox::LineServer _server;         // last: its thread ends first
};

}  // namespace velorin::testing::fake_twitch::chat
