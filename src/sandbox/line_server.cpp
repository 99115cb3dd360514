/*
 * Runs a TCP or TLS server for text lines on one background thread. Each accepted socket becomes a
 * Session, which reads a line, records it, passes it to the handler and reads on. Sends and closes
 * requested through LineServer are posted to that thread, so sessions and their queues need no
 * lock; the recorded lines and the counters are read by other threads and are guarded by `_mutex`,
 * with `_changed` waking those who wait.
 */
#include "sandbox/line_server.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <istream>
#include <variant>

namespace velorin::sandbox {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view HOST = "127.0.0.1";

using Stream = std::variant<tcp::socket, ssl::stream<tcp::socket>>;

Stream streamOf(tcp::socket socket, std::optional<ssl::context>& tls) {
  if (tls) return Stream(std::in_place_index<1>, std::move(socket), *tls);
  return Stream(std::in_place_index<0>, std::move(socket));
}

}  // namespace

// `context` is declared first so that the acceptor built on it is destroyed before it.
struct LineServer::Io {
  asio::io_context context;
  std::optional<ssl::context> tls;
  tcp::acceptor acceptor{context};
  std::vector<std::shared_ptr<Session>> sessions;  // touched on the server thread only
};

// One client connection: reads lines and hands them on, writes queued bytes in order.
class LineServer::Session final : public Connection, public std::enable_shared_from_this<Session> {
 public:
  Session(LineServer& server, tcp::socket socket)
      : _server(server),
        _stream(streamOf(std::move(socket), server._io->tls)),
        _input(server._longestLine) {}

  // A plain connection counts at once, a TLS one after its handshake; a failed handshake is never
  // counted.
  void start() {
    auto* tls = std::get_if<ssl::stream<tcp::socket>>(&_stream);
    if (tls == nullptr) return connected();
    tls->async_handshake(ssl::stream_base::server,
                         [self = shared_from_this()](boost::system::error_code error) {
                           if (error) return self->end();
                           self->connected();
                         });
  }

  // Writes on one stream must not overlap, so a write starts here just when the queue was empty.
  // Three sends in a row start one write, and its completion starts the next.
  void send(std::string bytes) override {
    _outgoing.push_back(std::move(bytes));
    if (_outgoing.size() == 1) writeNext();
  }

  // Does not touch the session list, which closeConnections is looping over; the pending read
  // fails and its handler calls end().
  void close() override {
    boost::system::error_code ignored;
    std::visit([&](auto& stream) { stream.lowest_layer().close(ignored); }, _stream);
  }

 private:
  void connected() {
    _connected = true;
    _server.counted(&LineServer::_connections);
    readLine();
  }

  void readLine() {
    std::visit(
        [this](auto& stream) {
          asio::async_read_until(
              stream, _input, '\n',
              [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                if (error) return self->end();
                std::string line;
                std::istream in(&self->_input);
                // The read may have fetched more than one line; the rest stays in `_input` for the
                // next call.
                std::getline(in, line);
                if (line.ends_with('\r')) line.pop_back();
                self->_server.record(line);
                self->_server._handler(*self, line);
                self->readLine();
              });
        },
        _stream);
  }

  void writeNext() {
    std::visit(
        [this](auto& stream) {
          asio::async_write(
              stream, asio::buffer(_outgoing.front()),
              [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                if (error) return;
                // The bytes stay queued until now because the buffer given to async_write merely
                // refers to them.
                self->_outgoing.pop_front();
                if (!self->_outgoing.empty()) self->writeNext();
              });
        },
        _stream);
  }

  void end() {
    auto& sessions = _server._io->sessions;
    const auto found = std::find(sessions.begin(), sessions.end(), shared_from_this());
    // A session already removed stops here, so a disconnection is counted once.
    if (found == sessions.end()) return;
    sessions.erase(found);
    close();
    if (_connected) _server.counted(&LineServer::_disconnections);
  }

  LineServer& _server;
  Stream _stream;
  // Capped at the longest line, line end included; if it fills up without a newline, the read
  // fails and the session ends.
  asio::streambuf _input;
  std::deque<std::string> _outgoing;
  bool _connected = false;
};

LineServer::LineServer(Options options, LineHandler handler)
    : _longestLine(options.longest_line),
      _handler(std::move(handler)),
      _io(std::make_unique<Io>()) {
  if (options.tls) {
    _io->tls.emplace(ssl::context::tls_server);
    _io->tls->use_certificate_chain_file(options.tls->certificate.string());
    _io->tls->use_private_key_file(options.tls->private_key.string(), ssl::context::pem);
  }
  // Port 0 lets the system choose a free port, which is known once bind has run.
  const tcp::endpoint endpoint(asio::ip::make_address(HOST), 0);
  _io->acceptor.open(endpoint.protocol());
  _io->acceptor.bind(endpoint);
  _io->acceptor.listen();
  _port = _io->acceptor.local_endpoint().port();
  // Has to precede the thread: run() returns at once when there is no pending work.
  accept();
  _thread = std::thread([this] { _io->context.run(); });
}

// Joining before the members are destroyed keeps handlers from using them; sends still waiting are
// dropped.
LineServer::~LineServer() {
  _io->context.stop();
  _thread.join();
}

// `to` is called on the server thread, and an empty one selects every session.
void LineServer::send(std::string bytes, std::function<bool(const Connection&)> to) {
  asio::post(_io->context, [this, bytes = std::move(bytes), to = std::move(to)]() mutable {
    std::vector<std::shared_ptr<Session>> receivers;
    for (const auto& session : _io->sessions)
      if (!to || to(*session)) receivers.push_back(session);
    // Each receiver but the last gets a copy; the last takes the bytes themselves, so that a
    // large block to one connection is never copied.
    for (std::size_t i = 0; i < receivers.size(); ++i)
      receivers[i]->send(i + 1 == receivers.size() ? std::move(bytes) : bytes);
  });
}

void LineServer::closeConnections() {
  asio::post(_io->context, [this] {
    for (const auto& session : _io->sessions)
      session->close();
  });
}

std::vector<std::string> LineServer::lines() const {
  const std::lock_guard lock(_mutex);
  return _lines;
}

int LineServer::connections() const {
  const std::lock_guard lock(_mutex);
  return _connections;
}

// `ready` runs with `_mutex` held, so it must not call lines() or connections(), which lock it
// too.
bool LineServer::waitUntil(const std::function<bool(const Seen&)>& ready,
                           std::chrono::milliseconds limit) const {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, limit, [&] {
    return ready(Seen{_lines, _connections, _disconnections});
  });
}

void LineServer::accept() {
  _io->acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error) return;
    auto session = std::make_shared<Session>(*this, std::move(socket));
    // Listed before it starts, since end() ignores sessions that are not in the list.
    _io->sessions.push_back(session);
    session->start();
    accept();
  });
}

void LineServer::record(std::string line) {
  {
    const std::lock_guard lock(_mutex);
    _lines.push_back(std::move(line));
  }
  _changed.notify_all();
}

void LineServer::counted(int LineServer::*count) {
  {
    const std::lock_guard lock(_mutex);
    ++(this->*count);
  }
  _changed.notify_all();
}

}  // namespace velorin::sandbox
