#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/server.h"

namespace velorin::sandbox {

// A server of text lines on 127.0.0.1 (an ephemeral port), over plain TCP or TLS, on a
// thread of its own: what a chat server stands on. It records every line a client sends
// (without its LF or CR LF), then hands it to the handler; the bytes sent to a client go
// out in the order they were sent.
class LineServer {
 public:
  // One client's connection. Touched on the server's thread only: in the handler and in
  // the choice of the clients that `send` sends to.
  class Connection {
   public:
    virtual ~Connection() = default;
    // Sends `bytes` after those sent before.
    virtual void send(std::string bytes) = 0;
    virtual void close() = 0;

    // What the handler keeps for the connection (its login, the channels it joined...).
    std::any state;
  };
  using LineHandler = std::function<void(Connection& client, const std::string& line)>;

  struct Options {
    std::optional<TlsFiles> tls;  // plain TCP without
    // The longest line taken from a client; a longer one ends the connection.
    std::size_t longest_line = std::numeric_limits<std::size_t>::max();
  };

  // What the server has seen so far.
  struct Seen {
    const std::vector<std::string>& lines;  // from all clients, in arrival order
    int connections;                        // made (over TLS: with the handshake done)
    int disconnections;                     // of those, the ones that have ended
  };

  LineServer(Options options, LineHandler handler);
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  std::uint16_t port() const { return _port; }

  // Sends `bytes` unchanged to every client that `to` picks, or to every client.
  void send(std::string bytes, std::function<bool(const Connection&)> to = {});
  // Closes every client's connection.
  void closeConnections();

  std::vector<std::string> lines() const;
  int connections() const;
  // Waits (at most `limit`) until `ready` holds for what the server has seen.
  bool waitUntil(const std::function<bool(const Seen&)>& ready,
                 std::chrono::milliseconds limit) const;

 private:
  struct Io;
  class Session;

  void accept();
  void record(std::string line);
  void counted(int LineServer::*count);

  const std::size_t _longestLine;
  const LineHandler _handler;
  std::unique_ptr<Io> _io;
  std::uint16_t _port = 0;
  std::thread _thread;

  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::vector<std::string> _lines;
  int _connections = 0;
  int _disconnections = 0;
};

}  // namespace velorin::sandbox
