#include "sandbox/chat_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <istream>
#include <set>

namespace velorin::sandbox {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view HOST = "127.0.0.1";
// The longest line the server takes from a client, as Twitch's own limit on what it reads.
constexpr std::size_t MAX_CLIENT_LINE = 8192;

std::string_view argumentOf(std::string_view line) {
  const auto blank = line.find(' ');
  return blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

std::vector<std::string> channelsOf(std::string_view list) {
  std::vector<std::string> channels;
  while (!list.empty()) {
    const auto comma = list.find(',');
    auto name = list.substr(0, comma);
    while (name.starts_with('#'))
      name.remove_prefix(1);
    if (!name.empty()) channels.emplace_back(name);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return channels;
}

}  // namespace

std::string escapeTagValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    switch (c) {
      case ' ':
        escaped += "\\s";
        break;
      case ';':
        escaped += "\\:";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\n':
        escaped += "\\n";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string privmsgLine(const ChatLine& line) {
  return fmt::format(
      "@badge-info=;badges=;color=;display-name={};emotes={};first-msg=0;flags=;id={};mod=0;"
      "room-id={};subscriber=0;tmi-sent-ts={};turbo=0;user-id={};user-type= "
      ":{}!{}@{}.tmi.twitch.tv PRIVMSG #{} :{}",
      escapeTagValue(line.display_name), escapeTagValue(line.emotes), escapeTagValue(line.id),
      escapeTagValue(line.room_id), line.sent_ms, escapeTagValue(line.user_id), line.login,
      line.login, line.login, line.channel, line.text);
}

struct ChatService::Io {
  asio::io_context context;
  tcp::acceptor acceptor{context};
  std::vector<std::shared_ptr<Session>> sessions;  // touched on the server thread only
  // How many connections have joined each channel; guarded by the service's mutex.
  std::vector<std::string> joins;
};

// One client connection: reads lines, answers them, writes queued bytes in order.
class ChatService::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(ChatService& service, tcp::socket socket)
      : _service(service), _socket(std::move(socket)), _input(MAX_CLIENT_LINE) {}

  void start() { readLine(); }

  void send(std::string bytes) {
    _outgoing.push_back(std::move(bytes));
    if (_outgoing.size() == 1) writeNext();
  }

  bool joined(std::string_view channel) const { return _channels.contains(std::string(channel)); }

  void close() {
    boost::system::error_code ignored;
    _socket.close(ignored);
  }

 private:
  void readLine() {
    asio::async_read_until(
        _socket, _input, '\n',
        [self = shared_from_this()](boost::system::error_code error, std::size_t) {
          if (error) return self->end();
          std::string line;
          std::istream in(&self->_input);
          std::getline(in, line);
          if (line.ends_with('\r')) line.pop_back();
          self->handle(line);
          self->readLine();
        });
  }

  void handle(const std::string& line) {
    _service.record(line);
    const auto argument = argumentOf(line);
    if (line.starts_with("CAP REQ ")) {
      send(fmt::format(":tmi.twitch.tv CAP * ACK {}\r\n", argument));
    } else if (line.starts_with("NICK ")) {
      _nick = std::string(argument);
      send(welcome());
    } else if (line.starts_with("JOIN ")) {
      for (const auto& channel : channelsOf(argument))
        joinChannel(channel);
    } else if (line.starts_with("PART ")) {
      for (const auto& channel : channelsOf(argument)) {
        _channels.erase(channel);
        send(fmt::format(":{0}!{0}@{0}.tmi.twitch.tv PART #{1}\r\n", _nick, channel));
      }
    } else if (line.starts_with("PING")) {
      send(fmt::format(":tmi.twitch.tv PONG tmi.twitch.tv :{}\r\n",
                       argument.starts_with(':') ? argument.substr(1) : argument));
    }
  }

  std::string welcome() const {
    std::string lines;
    for (const auto* numeric : {"001 {0} :Welcome, GLHF!", "002 {0} :Your host is tmi.twitch.tv",
                                "003 {0} :This server is rather new", "004 {0} :-", "375 {0} :-",
                                "372 {0} :You are in a maze of twisty passages.", "376 {0} :>"})
      lines += ":tmi.twitch.tv " + fmt::format(fmt::runtime(numeric), _nick) + "\r\n";
    return lines;
  }

  void joinChannel(const std::string& channel) {
    _channels.insert(channel);
    {
      const std::lock_guard lock(_service._mutex);
      _service._io->joins.push_back(channel);
    }
    _service._changed.notify_all();
    send(fmt::format(":{0}!{0}@{0}.tmi.twitch.tv JOIN #{1}\r\n", _nick, channel));
  }

  void writeNext() {
    asio::async_write(_socket, asio::buffer(_outgoing.front()),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                        if (error) return;
                        self->_outgoing.pop_front();
                        if (!self->_outgoing.empty()) self->writeNext();
                      });
  }

  void end() {
    auto& sessions = _service._io->sessions;
    const auto found = std::find(sessions.begin(), sessions.end(), shared_from_this());
    if (found != sessions.end()) sessions.erase(found);
    close();
  }

  ChatService& _service;
  tcp::socket _socket;
  asio::streambuf _input;
  std::deque<std::string> _outgoing;
  std::string _nick;
  std::set<std::string> _channels;
};

ChatService::ChatService() : _io(std::make_unique<Io>()) {
  const tcp::endpoint endpoint(asio::ip::make_address(HOST), 0);
  _io->acceptor.open(endpoint.protocol());
  _io->acceptor.bind(endpoint);
  _io->acceptor.listen();
  _port = _io->acceptor.local_endpoint().port();
  accept();
  _thread = std::thread([this] { _io->context.run(); });
}

ChatService::~ChatService() {
  _io->context.stop();
  _thread.join();
}

apiclient::chat::ChatServer ChatService::endpoint() const {
  apiclient::chat::ChatServer server;
  server.address = std::string(HOST);
  server.port = _port;
  server.tls = false;
  return server;
}

void ChatService::sendToChannel(std::string_view channel, std::string_view line) {
  asio::post(_io->context,
             [this, channel = std::string(channel), bytes = std::string(line) + "\r\n"] {
               for (const auto& session : _io->sessions)
                 if (session->joined(channel)) session->send(bytes);
             });
}

void ChatService::sendBytes(std::string bytes) {
  asio::post(_io->context, [this, bytes = std::move(bytes)] {
    for (const auto& session : _io->sessions)
      session->send(bytes);
  });
}

void ChatService::closeConnections() {
  asio::post(_io->context, [this] {
    for (const auto& session : _io->sessions)
      session->close();
  });
}

std::vector<std::string> ChatService::lines() const {
  const std::lock_guard lock(_mutex);
  return _lines;
}

int ChatService::connections() const {
  const std::lock_guard lock(_mutex);
  return _connections;
}

bool ChatService::waitForLines(const std::function<bool(const std::vector<std::string>&)>& ready,
                               std::chrono::milliseconds limit) const {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, limit, [&] { return ready(_lines); });
}

bool ChatService::waitForJoins(std::string_view channel, int count,
                               std::chrono::milliseconds limit) const {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, limit, [&] {
    return std::count(_io->joins.begin(), _io->joins.end(), channel) >= count;
  });
}

void ChatService::accept() {
  _io->acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error) return;
    auto session = std::make_shared<Session>(*this, std::move(socket));
    _io->sessions.push_back(session);
    {
      const std::lock_guard lock(_mutex);
      ++_connections;
    }
    _changed.notify_all();
    session->start();
    accept();
  });
}

void ChatService::record(std::string line) {
  {
    const std::lock_guard lock(_mutex);
    _lines.push_back(std::move(line));
  }
  _changed.notify_all();
}

}  // namespace velorin::sandbox
