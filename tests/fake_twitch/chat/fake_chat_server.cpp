#include "fake_twitch/chat/fake_chat_server.h"

#include <fmt/format.h>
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

#include "fake_twitch/certificate.h"

namespace velorin::testing::fake_twitch::chat {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view HOST = "127.0.0.1";

// The text after the first blank of `line`, or nothing.
std::string_view argumentOf(std::string_view line) {
  const auto blank = line.find(' ');
  return blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

}  // namespace

struct FakeChatServer::Io {
  asio::io_context context;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{context};
  std::vector<std::shared_ptr<Session>> sessions;  // touched on the server thread only
};

// One client connection: reads lines, writes one queued line at a time.
class FakeChatServer::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(FakeChatServer& server, tcp::socket socket)
      : _server(server), _stream(std::move(socket), server._io->tls) {}

  void start() {
    _stream.async_handshake(ssl::stream_base::server,
                            [self = shared_from_this()](boost::system::error_code error) {
                              if (error) return self->end();
                              {
                                const std::lock_guard lock(self->_server._mutex);
                                ++self->_server._connected;
                              }
                              self->_server._changed.notify_all();
                              self->_handshaken = true;
                              self->readLine();
                            });
  }

  void send(std::string bytes) {
    _outgoing.push_back(std::move(bytes));
    if (_outgoing.size() == 1) writeNext();
  }

  void close() {
    boost::system::error_code ignored;
    _stream.lowest_layer().close(ignored);
  }

 private:
  void readLine() {
    asio::async_read_until(
        _stream, _input, '\n',
        [self = shared_from_this()](boost::system::error_code error, std::size_t) {
          if (error) return self->end();
          std::string line;
          std::istream in(&self->_input);
          std::getline(in, line);
          self->handle(line);
          self->readLine();
        });
  }

  void handle(const std::string& line) {
    _server.record(line);
    if (line.starts_with("NICK ")) _server.onNick(shared_from_this(), argumentOf(line));
  }

  void writeNext() {
    asio::async_write(_stream, asio::buffer(_outgoing.front()),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                        if (error) return;
                        self->_outgoing.pop_front();
                        if (!self->_outgoing.empty()) self->writeNext();
                      });
  }

  void end() {
    auto& sessions = _server._io->sessions;
    const auto found = std::find(sessions.begin(), sessions.end(), shared_from_this());
    if (found == sessions.end()) return;
    sessions.erase(found);
    close();
    if (_handshaken) _server.sessionEnded();
  }

  FakeChatServer& _server;
  ssl::stream<tcp::socket> _stream;
  asio::streambuf _input;
  std::deque<std::string> _outgoing;
  bool _handshaken = false;
};

FakeChatServer::FakeChatServer()
    : _tls(makeCertificate(_dir.path(), "chat", "IP:" + std::string(HOST))),
      _io(std::make_unique<Io>()) {
  _io->tls.use_certificate_chain_file(_tls.certificate.string());
  _io->tls.use_private_key_file(_tls.private_key.string(), ssl::context::pem);
  const tcp::endpoint endpoint(asio::ip::make_address(HOST), 0);
  _io->acceptor.open(endpoint.protocol());
  _io->acceptor.bind(endpoint);
  _io->acceptor.listen();
  _port = _io->acceptor.local_endpoint().port();
  setGreeting({":tmi.twitch.tv 001 {nick} :Welcome, GLHF!"});
  accept();
  _thread = std::thread([this] { _io->context.run(); });
}

FakeChatServer::~FakeChatServer() {
  _io->context.stop();
  _thread.join();
}

apiclient::chat::ChatServer FakeChatServer::endpoint() const {
  return {std::string(HOST), _port, _tls.certificate};
}

void FakeChatServer::setGreeting(std::vector<std::string> lines) {
  const std::lock_guard lock(_mutex);
  _greeting = std::move(lines);
}

void FakeChatServer::sendBytes(std::string bytes) {
  asio::post(_io->context, [this, bytes = std::move(bytes)] {
    for (const auto& session : _io->sessions)
      session->send(bytes);
  });
}

void FakeChatServer::sendChat(std::string_view sender, std::string_view channel,
                              std::string_view text) {
  sendLine(fmt::format(":{0}!{0}@{0}.tmi.twitch.tv PRIVMSG #{1} :{2}", sender, channel, text));
}

void FakeChatServer::closeConnections() {
  asio::post(_io->context, [this] {
    for (const auto& session : _io->sessions)
      session->close();
  });
}

std::vector<std::string> FakeChatServer::lines() const {
  const std::lock_guard lock(_mutex);
  return _lines;
}

bool FakeChatServer::waitForLine(std::string_view line) const {
  return waitForLines([&](const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  });
}

bool FakeChatServer::waitForLines(
    const std::function<bool(const std::vector<std::string>&)>& ready) const {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, WAIT_LIMIT, [&] { return ready(_lines); });
}

bool FakeChatServer::waitForDisconnects(int count) const {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, WAIT_LIMIT,
                           [&] { return _connected >= count && _disconnected >= _connected; });
}

bool FakeChatServer::waitForConnections(int count) const {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, WAIT_LIMIT, [&] { return _connected >= count; });
}

void FakeChatServer::accept() {
  _io->acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error) return;
    auto session = std::make_shared<Session>(*this, std::move(socket));
    _io->sessions.push_back(session);
    session->start();
    accept();
  });
}

void FakeChatServer::record(std::string line) {
  {
    const std::lock_guard lock(_mutex);
    _lines.push_back(std::move(line));
  }
  _changed.notify_all();
}

void FakeChatServer::onNick(const std::shared_ptr<Session>& session, std::string_view nickname) {
  std::string answer;
  {
    const std::lock_guard lock(_mutex);
    for (const auto& line : _greeting)
      answer += line + "\r\n";
  }
  for (auto at = answer.find("{nick}"); at != std::string::npos; at = answer.find("{nick}"))
    answer.replace(at, 6, nickname);
  session->send(std::move(answer));
}

void FakeChatServer::sessionEnded() {
  {
    const std::lock_guard lock(_mutex);
    ++_disconnected;
  }
  _changed.notify_all();
}

}  // namespace velorin::testing::fake_twitch::chat
