/*
 * Runs a TLS line server whose handler answers logins from a greeting that tests can replace. A
 * received line reaches answer, which builds its reply from _greeting under _mutex, since
 * setGreeting may run on a test's thread meanwhile. The wait methods narrow down to waitFor, which
 * hands the server a condition on what it has seen and the shared time limit.
 */
#include "fake_twitch/chat/fake_chat_server.h"

#include <fmt/format.h>

#include <algorithm>

#include "fake_twitch/certificate.h"

namespace velorin::testing::fake_twitch::chat {

namespace {

// Goes into both the certificate's subjectAltName and the endpoint; a client that checks the
// address needs the two to agree.
constexpr std::string_view HOST = "127.0.0.1";

}  // namespace

FakeChatServer::FakeChatServer()
    : _tls(makeCertificate(_dir.path(), "chat", "IP:" + std::string(HOST))),
      _greeting{":tmi.twitch.tv 001 {nick} :Welcome, GLHF!"},
      _server({.tls = _tls}, [this](sandbox::LineServer::Connection& client,
                                    const std::string& line) { answer(client, line); }) {}

apiclient::chat::ChatServer FakeChatServer::endpoint() const {
  return {std::string(HOST), _server.port(), _tls.certificate};
}

void FakeChatServer::setGreeting(std::vector<std::string> lines) {
  const std::lock_guard lock(_mutex);
  _greeting = std::move(lines);
}

void FakeChatServer::sendChat(std::string_view sender, std::string_view channel,
                              std::string_view text) {
  sendLine(fmt::format(":{0}!{0}@{0}.tmi.twitch.tv PRIVMSG #{1} :{2}", sender, channel, text));
}

bool FakeChatServer::waitForLine(std::string_view line) const {
  return waitForLines([&](const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  });
}

bool FakeChatServer::waitForLines(
    const std::function<bool(const std::vector<std::string>&)>& ready) const {
  return waitFor([&](const sandbox::LineServer::Seen& seen) { return ready(seen.lines); });
}

bool FakeChatServer::waitForDisconnects(int count) const {
  return waitFor([&](const sandbox::LineServer::Seen& seen) {
    // Compares with all connections, not with `count`: if 3 clients came where 2 were asked for, 3
    // must have left.
    return seen.connections >= count && seen.disconnections >= seen.connections;
  });
}

bool FakeChatServer::waitForConnections(int count) const {
  return waitFor([&](const sandbox::LineServer::Seen& seen) { return seen.connections >= count; });
}

bool FakeChatServer::waitFor(
    const std::function<bool(const sandbox::LineServer::Seen&)>& ready) const {
  return _server.waitUntil(ready, WAIT_LIMIT);
}

// Greets each login, naming the client where the greeting says {nick}.
void FakeChatServer::answer(sandbox::LineServer::Connection& client, const std::string& line) {
  if (!line.starts_with("NICK ")) return;
  const std::string_view nickname = std::string_view(line).substr(5);
  std::string answer;
  {
    // Held just to copy the greeting, not while sending.
    const std::lock_guard lock(_mutex);
    for (const auto& greeting : _greeting)
      answer += greeting + "\r\n";
  }
  // "NICK ann" turns the default greeting into ":tmi.twitch.tv 001 ann :Welcome, GLHF!".
  for (auto at = answer.find("{nick}"); at != std::string::npos; at = answer.find("{nick}"))
    answer.replace(at, 6, nickname);
  client.send(std::move(answer));
}

}  // namespace velorin::testing::fake_twitch::chat
