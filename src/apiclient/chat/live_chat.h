#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apiclient/chat/irc.h"
#include "apiclient/chat/irc_line.h"

namespace velorin::apiclient::chat {

// One chat message of a joined channel, with what its tags tell.
struct LiveMessage {
  std::string channel;  // the channel's login, without "#"
  std::string id;       // the message's id; empty when the line had none
  // The server's time in milliseconds since the epoch; nothing when the line had none.
  std::optional<std::int64_t> sent_ms;
  std::string login;         // the sender's login (from the prefix)
  std::string display_name;  // may be empty
  std::string user_id;
  std::string room_id;
  std::string text;  // for an action ("/me"), the text without its framing
  bool action = false;
  std::vector<EmoteSpan> emotes;  // Twitch emotes in the text, by code point
};

// The chat message of a PRIVMSG line, or nothing for any other line.
std::optional<LiveMessage> liveMessageOf(const IrcLine& line);

// What a live chat tells its owner. `onMessage`, `onCaughtUp` and `onConnected` run on the
// connection thread, `onDisconnected` on the chat's own thread once that connection has ended; they
// never overlap.
class LiveChatListener {
 public:
  virtual ~LiveChatListener() = default;
  virtual void onMessage(LiveMessage message) = 0;
  // Logged in again and the channels joined again.
  virtual void onConnected() = 0;
  // The connection ended; the chat connects again after a pause.
  virtual void onDisconnected(const std::string& reason) = 0;
  // Every message the server has sent so far has been delivered: what gathers messages
  // may pass them on now rather than wait for more.
  virtual void onCaughtUp() {}
};

// Who a live chat logs in as.
struct ChatLogin {
  // Empty: an anonymous read-only login with a `justinfan` nickname of random digits.
  std::string nickname;
  std::string token;
};

// How long a live chat waits before it connects again.
struct ReconnectPauses {
  std::chrono::milliseconds first_pause{1000};
  std::chrono::milliseconds longest_pause{60000};
};

// How fast channels are joined: Twitch takes about 20 joins per 10 seconds from an ordinary
// login, and more are dropped.
struct JoinRate {
  std::size_t joins = 20;
  std::chrono::milliseconds window{10000};
};

// Reads the live chat of any number of channels over one connection to the chat server,
// with Twitch's tags, and keeps it up: whenever the connection ends (the server's
// RECONNECT, an I/O error, no PING for the server's ping limit) it connects again after a
// pause that doubles from `first_pause` up to `longest_pause` while attempts fail, and
// joins every channel again. Joins are spread out: at most `JoinRate::joins` channels in any
// `JoinRate::window`, the others wait their turn in join order.
class LiveChat {
 public:
  using Login = ChatLogin;
  using Pauses = ReconnectPauses;
  using Rate = JoinRate;
  // Channels per JOIN line.
  static constexpr std::size_t JOIN_GROUP = 20;

  LiveChat(ChatServer server, LiveChatListener& listener, Login login = {}, Pauses pauses = {},
           Rate rate = {});
  // Ends the connection and the chat's thread.
  ~LiveChat();
  LiveChat(const LiveChat&) = delete;
  LiveChat& operator=(const LiveChat&) = delete;

  // Starts the chat's thread, which connects.
  void start();
  // Ends the connection and the chat's thread; nothing is delivered afterwards.
  void stop();

  // Joins a channel (login, with or without "#"): when connected, as soon as the join rate
  // allows, otherwise at the next login. Joining a joined channel does nothing.
  void join(std::string_view channel);
  void leave(std::string_view channel);
  std::vector<std::string> channels() const;
  const std::string& nickname() const { return _login.nickname; }

 private:
  void run();
  void onLine(IRC& irc, const std::string& raw);
  void joinAll(IRC& irc);
  // Sends a line on the current connection when it has logged in; called with `_lock` held.
  void sendLocked(const std::string& line);
  // Sends the JOIN lines that the join rate allows now; called with `_lock` held. Answers
  // how long until the next waiting channel may go, or nothing when none waits.
  std::optional<std::chrono::milliseconds> sendJoinsLocked();
  // Sends the waiting joins in turn until the connection ends or the chat stops.
  void paceJoins(const IRC& irc);
  bool waitUnlessStopped(std::chrono::milliseconds pause);

  const ChatServer _server;
  LiveChatListener& _listener;
  Login _login;
  const Pauses _pauses;
  const Rate _rate;
  std::thread _thread;

  mutable std::mutex _lock;
  std::condition_variable _stopped;
  bool _stopping = false;
  std::set<std::string> _channels;
  std::deque<std::string> _waiting;  // channels to join on this connection, in order
  std::deque<std::chrono::steady_clock::time_point> _joined;  // joins in the last window
  std::shared_ptr<IRC> _irc;                                  // the current connection
  bool _welcomed = false;  // the current connection has logged in
  bool _reconnectAsked = false;
};

}  // namespace velorin::apiclient::chat
