#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apiclient/chat/irc.h"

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
  ~ChatService();
  ChatService(const ChatService&) = delete;
  ChatService& operator=(const ChatService&) = delete;

  std::uint16_t port() const { return _port; }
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
  struct Io;
  class Session;

  void accept();
  void record(std::string line);

  std::unique_ptr<Io> _io;
  std::uint16_t _port = 0;
  std::thread _thread;

  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::vector<std::string> _lines;
  int _connections = 0;
};

}  // namespace velorin::sandbox
