#include "apiclient/chat/irc.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "apiclient/chat/irc_text.h"
#include "common/console.h"
#include "common/unicode.h"

namespace velorin::apiclient::chat {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

struct IRC::Io {
  asio::io_context context;
  std::optional<ssl::context> tls;
  std::optional<ssl::stream<tcp::socket>> stream;  // over TLS
  std::optional<tcp::socket> plain;                // or plain TCP, to loopback only
  asio::steady_timer pingTimer{context};
  // Large enough that a busy chat takes few reads: each costs a system call and a turn of
  // the I/O loop.
  std::array<char, 65536> chunk{};
  std::string writing;  // the line being written; only the connection thread touches it

  tcp::socket& socket() { return stream ? stream->next_layer() : *plain; }

  // Runs `op` on the stream the connection reads and writes.
  template <typename Op>
  void withStream(Op op) {
    if (stream) {
      op(*stream);
    } else {
      op(*plain);
    }
  }
};

namespace {

std::string passwordFor(std::string_view token) {
  if (token.empty()) return {};
  if (token.starts_with(IRC::OAUTH_MARKER)) token.remove_prefix(IRC::OAUTH_MARKER.size());
  return std::string(IRC::OAUTH_MARKER) + std::string(token);
}

constexpr std::string_view CAPABILITY_REQUEST = "CAP REQ :twitch.tv/tags";
// What the server's notice of a refused login says.
constexpr std::string_view LOGIN_REFUSED = "Login authentication failed";

// The peer must present a certificate that a trusted authority issued for the server's
// address.
void requireVerifiedPeer(ssl::context& tls, const ChatServer& server) {
  tls.set_default_verify_paths();
  if (!server.ca_file.empty()) tls.load_verify_file(server.ca_file.string());
  tls.set_verify_mode(ssl::verify_peer);
}

void requireServerName(ssl::stream<tcp::socket>& stream, const ChatServer& server) {
  stream.set_verify_callback(ssl::host_name_verification(server.address));
  boost::system::error_code notAnAddress;
  asio::ip::make_address(server.address, notAnAddress);
  // Server name indication is for host names only.
  if (notAnAddress && SSL_set_tlsext_host_name(stream.native_handle(), server.address.c_str()) != 1)
    throw std::runtime_error("cannot set the TLS server name");
}

}  // namespace

bool isLoopback(const std::string& address) {
  if (address == "localhost") return true;
  boost::system::error_code notAnAddress;
  const auto parsed = asio::ip::make_address(address, notAnAddress);
  return !notAnAddress && parsed.is_loopback();
}

IRC::IRC(std::string nickname, std::string_view token, ChatServer server, bool requestTags)
    : _nickname(std::move(nickname)),
      _password(passwordFor(token)),
      _requestTags(requestTags),
      _server(std::move(server)),
      _io(std::make_unique<Io>()) {}

IRC::~IRC() {
  if (!_thread.joinable()) return;
  // The connection thread holds a reference until its very end, so when the last one is
  // released elsewhere the thread is just finishing.
  if (_thread.get_id() == std::this_thread::get_id()) {
    _thread.detach();
  } else {
    _thread.join();
  }
}

void IRC::start() {
  _thread = std::thread([self = shared_from_this()] { self->run(); });
}

bool IRC::on_connection_thread() const {
  return _thread.get_id() == std::this_thread::get_id();
}

void IRC::run() {
  try {
    connect();
  } catch (const std::exception& error) {
    if (_active)
      common::printLine("IRC connection to {}:{} failed: {}", _server.address, _server.port,
                        error.what());
    finish();
    return;
  }
  try {
    authenticate();
    armPingTimer();
    readNext();
    _io->context.run();
  } catch (const std::exception& error) {
    common::printLine("IRC connection ended by an error: {}", error.what());
    endWith(error.what());
  }
  finish();
}

std::string IRC::end_reason() const {
  const std::lock_guard lock(_lock);
  return _endReason;
}

void IRC::endWith(std::string reason) {
  const std::lock_guard lock(_lock);
  if (_endReason.empty()) _endReason = std::move(reason);
}

void IRC::connect() {
  auto& io = *_io;
  if (_server.tls) {
    io.tls.emplace(ssl::context::tls_client);
    requireVerifiedPeer(*io.tls, _server);
    io.stream.emplace(io.context, *io.tls);
    requireServerName(*io.stream, _server);
  } else if (isLoopback(_server.address)) {
    io.plain.emplace(io.context);
  } else {
    throw std::runtime_error("plain TCP is allowed to a loopback address only");
  }
  // Stays "aborted" when `stop` interrupts the steps below.
  boost::system::error_code result = asio::error::operation_aborted;
  tcp::resolver resolver(io.context);
  resolver.async_resolve(
      tcp::v4(), _server.address, std::to_string(_server.port),
      [&](boost::system::error_code error, const tcp::resolver::results_type& endpoints) {
        if (error) {
          result = error;
          return;
        }
        asio::async_connect(
            io.socket(), endpoints, [&](boost::system::error_code error, const tcp::endpoint&) {
              if (error || !io.stream) {
                result = error;
                return;
              }
              io.stream->async_handshake(ssl::stream_base::client,
                                         [&](boost::system::error_code error) { result = error; });
            });
      });
  io.context.run();
  // `stop` may have interrupted the steps; their handlers must never run later, so an
  // interrupted connection is never used again (the thread ends).
  io.context.restart();
  if (!_active) result = asio::error::operation_aborted;
  if (result) throw boost::system::system_error(result);
  const std::lock_guard lock(_lock);
  _open = true;
}

void IRC::authenticate() {
  if (_requestTags) send_raw(CAPABILITY_REQUEST);
  if (!_password.empty()) send_raw("PASS " + _password);
  send_raw("NICK " + _nickname);
}

void IRC::armPingTimer() {
  if (_server.ping_limit <= std::chrono::milliseconds::zero()) return;
  _io->pingTimer.expires_after(_server.ping_limit);
  _io->pingTimer.async_wait([this](boost::system::error_code error) {
    // Aborted when a PING re-arms the timer or the connection ends.
    if (error) return;
    const auto reason = fmt::format(
        "no PING for {} s", std::chrono::ceil<std::chrono::seconds>(_server.ping_limit).count());
    common::printLine("IRC connection to {}:{} silent: {}", _server.address, _server.port, reason);
    endWith(reason);
    boost::system::error_code ignored;
    _io->socket().close(ignored);
  });
}

void IRC::stop() {
  _active = false;
  _io->context.stop();
}

void IRC::join() {
  if (_thread.joinable() && !on_connection_thread()) _thread.join();
}

void IRC::send_raw(std::string_view message) {
  const std::lock_guard lock(_lock);
  enqueueLocked(toWireLine(message));
}

void IRC::send_message(std::string_view message, std::string_view channel) {
  send_raw("PRIVMSG #" + withoutLeadingHashes(channel) + " :" + std::string(message));
}

void IRC::join_channel(std::string_view channel) {
  auto name = withoutLeadingHashes(channel);
  const std::lock_guard lock(_lock);
  enqueueLocked(toWireLine("JOIN #" + name));
  _channels.push_back(std::move(name));
}

void IRC::leave_channel(std::string_view channel) {
  leave_channels({std::string(channel)});
}

void IRC::leave_channels(const std::vector<std::string>& channels) {
  if (channels.empty()) return;
  std::string line = "PART ";
  const std::lock_guard lock(_lock);
  auto remaining = _channels;
  for (const auto& channel : channels) {
    const auto name = withoutLeadingHashes(channel);
    const auto found = std::find(remaining.begin(), remaining.end(), name);
    if (found == remaining.end())
      throw std::invalid_argument("Channel #" + name + " is not joined.");
    remaining.erase(found);
    if (&channel != &channels.front()) line += ',';
    line += '#' + name;
  }
  enqueueLocked(toWireLine(line));
  _channels = std::move(remaining);
}

std::vector<std::string> IRC::channels() const {
  const std::lock_guard lock(_lock);
  return _channels;
}

void IRC::enqueueLocked(std::string line) {
  if (!_open) throw std::runtime_error("The chat connection is not open.");
  _outgoing.push_back(std::move(line));
  if (_writing) return;
  _writing = true;
  // Handlers posted to the I/O context run only inside the connection thread's `run`,
  // which holds a reference to this object.
  asio::post(_io->context, [this] { writeNext(); });
}

void IRC::writeNext() {
  {
    const std::lock_guard lock(_lock);
    if (_outgoing.empty()) {
      _writing = false;
      return;
    }
    _io->writing = std::move(_outgoing.front());
    _outgoing.pop_front();
  }
  _io->withStream([this](auto& stream) {
    asio::async_write(stream, asio::buffer(_io->writing),
                      [this](boost::system::error_code error, std::size_t) {
                        if (error) {
                          // A broken connection: ending the reads ends the thread.
                          endWith(error.message());
                          _io->socket().close(error);
                          return;
                        }
                        writeNext();
                      });
  });
}

void IRC::readNext() {
  _io->withStream([this](auto& stream) {
    stream.async_read_some(
        asio::buffer(_io->chunk), [this](boost::system::error_code error, std::size_t size) {
          // An I/O error or the end of the stream ends the loop.
          if (!error) return onRead(size);
          endWith(error == asio::error::eof ? "the server closed the connection" : error.message());
          _io->pingTimer.cancel();
        });
  });
}

void IRC::onRead(std::size_t size) {
  const auto droppedBefore = _lines.dropped();
  _lines.append(std::string_view(_io->chunk.data(), size));
  for (auto dropped = droppedBefore; dropped < _lines.dropped(); ++dropped)
    common::printLine("IRC line longer than {} bytes dropped", MAX_LINE_LENGTH);
  while (auto line = _lines.next()) {
    if (!_active || !handleLine(*line)) {
      _io->pingTimer.cancel();
      return;
    }
  }
  if (!_active) return;
  // A read that left room in the buffer took everything the socket held.
  if (size < _io->chunk.size()) {
    try {
      _caughtUp.publish({});
    } catch (const std::exception& error) {
      common::printLine("IRC line handler failed: {}", error.what());
    }
  }
  readNext();
}

bool IRC::handleLine(std::string_view raw) {
  // Only a line that holds "PING" or the refused login needs its text read; the raw bytes
  // hold them as well when the text does.
  if (raw.find("PING") != std::string_view::npos ||
      raw.find(LOGIN_REFUSED) != std::string_view::npos) {
    std::string repaired;
    const auto text = receivedText(raw, repaired);
    if (text.find("PING") != std::string::npos) {
      send_raw(pongFor(text));
      // Only the server's own keep-alive counts, not a chat text that holds the word.
      if (text.starts_with("PING")) armPingTimer();
    }
    if (text.find(LOGIN_REFUSED, 1) != std::string::npos) {
      common::printLine("CRITICAL: IRC authentication error: {}", text);
      endWith("login refused");
      return false;
    }
  }
  _line.assign(raw);
  try {
    _incoming.publish(_line);
  } catch (const std::exception& error) {
    // A failing subscriber must not end the chat for the others.
    common::printLine("IRC line handler failed: {}", error.what());
  }
  return true;
}

void IRC::finish() {
  {
    const std::lock_guard lock(_lock);
    _open = false;
    _outgoing.clear();
  }
  if (_io->stream || _io->plain) {
    boost::system::error_code ignored;
    _io->socket().close(ignored);
  }
  _ended = true;
}

}  // namespace velorin::apiclient::chat
