#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/chat/irc.h"
#include "sandbox/line_server.h"

namespace velorin::sandbox {

// One chat message as the simulated chat server sends it, with Twitch's tags.
struct ChatLine {
  std::string channel;  // login, without "#"
  std::string room_id;
  std::string login;
  std::string display_name;
  std::string user_id;
  std::string id;
  std::int64_t sent_ms = 0;
  std::string text;
  std::string emotes;  // the emotes tag, e.g. "25:0-4"
};

// The PRIVMSG line of a chat message, without its line end; tag values are escaped.
std::string privmsgLine(const ChatLine& line);
// A tag value escaped for a line: blank, semicolon, backslash, CR and LF.
std::string escapeTagValue(std::string_view value);

// A simulated Twitch chat server (IRC over plain TCP) on 127.0.0.1, an ephemeral port, on a
// thread of its own. It acknowledges capability requests, welcomes every NICK, confirms
// JOIN and PART, answers the clients' PINGs and records every line received. Lines go out
// to the clients that joined a channel or to every client.
class ChatService {
 public:
  ChatService();
  ChatService(const ChatService&) = delete;
  ChatService& operator=(const ChatService&) = delete;

  std::uint16_t port() const { return _server.port(); }
  // Where a client reaches this server: loopback, plain TCP.
  apiclient::chat::ChatServer endpoint() const;

  // Sends `line` and CR LF to every client that has joined `channel`.
  void sendToChannel(std::string_view channel, std::string_view line);
  // Sends `bytes` unchanged to every client.
  void sendBytes(std::string bytes);
  void sendLine(std::string_view line) { sendBytes(std::string(line) + "\r\n"); }
  // Closes every client connection.
  void closeConnections();

  // The lines received from all clients, in arrival order, without their line ends.
  std::vector<std::string> lines() const;
  // Connections accepted so far.
  int connections() const;
  // Waits (at most `limit`) until `ready` holds for the lines received.
  bool waitForLines(const std::function<bool(const std::vector<std::string>&)>& ready,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // Waits (at most `limit`) until `count` connections, counted from the first, have joined
  // `channel` (a reconnected client counts again).
  bool waitForJoins(std::string_view channel, int count = 1,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  LineServer _server;
};

}  // namespace velorin::sandbox
