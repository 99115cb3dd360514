#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apiclient/chat/line_buffer.h"
#include "apiclient/chat/subject.h"

namespace velorin::apiclient::chat {

// What `IRC::caughtUp` publishes: every line the server has sent so far has been published.
struct CaughtUp {};

// Where the chat server is and which certificates it may present.
struct ChatServer {
  std::string address = "irc.chat.twitch.tv";
  // The chat server's TLS port: the login carries the OAuth token, so it never crosses the
  // network in the clear.
  std::uint16_t port = 6697;
  // A PEM file of further trusted certificates; empty: the system's trust store only.
  std::filesystem::path ca_file;
  // False: plain TCP, which `connect` allows to a loopback address only (a chat server
  // simulated on this computer), so that a token never crosses a network in the clear.
  bool tls = true;
  // The connection counts as dead and is closed when the server sends no PING for this
  // long (it pings about every 5 minutes); zero: never.
  std::chrono::milliseconds ping_limit{0};
};

// Whether `address` is a loopback address ("localhost", 127.0.0.0/8 or ::1).
bool isLoopback(const std::string& address);

// One connection to the chat server, run by a thread of its own (`start`): it connects
// over TLS (the certificate is verified against `address`), logs in, reads lines, answers
// the server's keep-alive PING and publishes every line read to `incoming`.
//
// With `requestTags` the login starts with "CAP REQ :twitch.tv/tags", so that each chat
// line carries its server time, display name, ids and emote positions. An empty token
// logs in without a PASS line: the anonymous read-only login (a `justinfan` nickname).
//
// Create it with std::make_shared: the connection thread shares its ownership, so the object
// stays valid until that thread has ended. Lines may be sent from any thread; they are
// queued whole and written by the connection thread in the order they were sent.
//
// Diagnostics go to the console: a connection that cannot be made prints
// "IRC connection to ADDRESS:PORT failed: REASON"; the server's refusal of the login prints
// "CRITICAL: IRC authentication error: " followed by the server's line (the critical
// severity: the chat can never work with these credentials); an over-long line that is
// dropped prints "IRC line longer than N bytes dropped".
class IRC : public std::enable_shared_from_this<IRC> {
 public:
  // What the chat server expects in front of the token in the PASS line.
  static constexpr std::string_view OAUTH_MARKER = "oauth:";
  // The longest line read, without its LF: IRCv3's 8,191 bytes of message tags followed by
  // the classic 512-byte message. Longer lines are dropped unread.
  static constexpr std::size_t MAX_LINE_LENGTH = 8191 + 512;

  // `token` may carry the OAuth marker in front or not; the PASS line is the same. Nothing
  // is sent until the connection thread runs.
  IRC(std::string nickname, std::string_view token, ChatServer server = {},
      bool requestTags = false);
  ~IRC();
  IRC(const IRC&) = delete;
  IRC& operator=(const IRC&) = delete;

  // Runs `run` on a new thread, the connection thread.
  void start();
  // The connection thread's body: `connect`, `authenticate`, then the read loop until the
  // connection ends, the login is refused or `stop` is called.
  void run();
  // Opens the connection (TCP, then the TLS handshake). Throws on failure.
  void connect();
  // Sends the CAP line when tags are requested, the PASS line unless the login is
  // anonymous, then the NICK line.
  void authenticate();
  // Makes the connection thread end at once: `active` turns false and pending I/O is
  // abandoned. Safe from any thread, also from a handler on the connection thread.
  void stop();
  // Waits until the connection thread has ended; returns at once on that thread itself or
  // when it was never started. After `stop` the wait is short: no I/O is waited for.
  void join();

  // Sends `message` as exactly one line: LFs at its start are dropped, and every CR or LF
  // inside it becomes a blank. Throws when the connection is not open (not yet connected,
  // or ended).
  void send_raw(std::string_view message);
  void send_message(std::string_view message, std::string_view channel);
  // The channel name may be given with or without leading "#".
  void join_channel(std::string_view channel);
  // Throws std::invalid_argument when the channel is not joined; nothing is sent then.
  void leave_channel(std::string_view channel);
  // One PART line for all names. Throws std::invalid_argument when a name is not joined;
  // then no name is removed and nothing is sent. An empty list sends nothing.
  void leave_channels(const std::vector<std::string>& channels);

  // Every line read, as its raw bytes without the LF, published on the connection thread.
  Subject<std::string>& incoming() { return _incoming; }
  // Published on the connection thread after the lines of a read that took all the bytes
  // the server had sent: no further line waits to be read for now.
  Subject<CaughtUp>& caughtUp() { return _caughtUp; }

  // The joined channel names without "#", in join order; a name joined twice is listed
  // twice.
  std::vector<std::string> channels() const;
  const std::string& nickname() const { return _nickname; }
  const ChatServer& server() const { return _server; }
  bool active() const { return _active; }
  // True once the connection thread has ended (or was never able to connect).
  bool ended() const { return _ended; }
  bool on_connection_thread() const;
  // Why the connection ended ("" while it runs, or when `stop` ended it).
  std::string end_reason() const;

 private:
  struct Io;  // the Asio side: I/O context, TLS context and stream, read buffer

  void enqueueLocked(std::string line);
  void writeNext();
  void readNext();
  void armPingTimer();
  void endWith(std::string reason);
  void onRead(std::size_t size);
  // Handles one line read; false when the connection must end (login refused).
  bool handleLine(std::string_view raw);
  void finish();

  const std::string _nickname;
  const std::string _password;  // empty: the anonymous login, without PASS
  const bool _requestTags;
  const ChatServer _server;
  std::unique_ptr<Io> _io;
  LineBuffer _lines{MAX_LINE_LENGTH};
  std::string _line;  // the line being published; only the connection thread touches it
  Subject<std::string> _incoming;
  Subject<CaughtUp> _caughtUp;
  std::atomic<bool> _active{true};
  std::atomic<bool> _ended{false};
  std::thread _thread;

  // The connection lock: the queue of lines to write and the list of joined channels.
  mutable std::mutex _lock;
  std::vector<std::string> _channels;
  std::deque<std::string> _outgoing;
  bool _open = false;     // connected and not yet ended: lines may be queued
  bool _writing = false;  // the connection thread is writing the queue
  std::string _endReason;
};

}  // namespace velorin::apiclient::chat
