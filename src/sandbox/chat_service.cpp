/*
 * Runs a local chat server that speaks the part of Twitch's IRC dialect a reading client uses. The
 * line server hands each client line to answer, which replies and records the nick and joined
 * channels in the connection's state. sendToChannel later reads that state to pick the receivers,
 * so a client must have sent its JOIN before a message is sent or it will not get it. The waiting
 * methods work from the lines received and let a caller hold back until then.
 */
#include "sandbox/chat_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <set>

namespace velorin::sandbox {

namespace {

// The longest line the server takes from a client, as Twitch's own limit on what it reads.
constexpr std::size_t MAX_CLIENT_LINE = 8192;

// Returns what follows the first blank, or nothing without one. The result points into the line
// and must not outlive it.
std::string_view argumentOf(std::string_view line) {
  const auto blank = line.find(' ');
  return blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

// Splits a comma-separated list and strips leading # signs, so names are kept bare: "#a,,b" gives
// a and b. Empty entries are dropped.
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

// Escapes a value for an IRCv3 message tag, where blanks and semicolons would end the value early:
// "a b;c" becomes a\sb\:c.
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

// Only the tag values are escaped; the text comes last and goes out as it is. The channel is given
// without its #, and the line has no ending because sendToChannel adds it.
std::string privmsgLine(const ChatLine& line) {
  return fmt::format(
      "@badge-info=;badges=;color=;display-name={};emotes={};first-msg=0;flags=;id={};mod=0;"
      "room-id={};subscriber=0;tmi-sent-ts={};turbo=0;user-id={};user-type= "
      ":{}!{}@{}.tmi.twitch.tv PRIVMSG #{} :{}",
      escapeTagValue(line.display_name), escapeTagValue(line.emotes), escapeTagValue(line.id),
      escapeTagValue(line.room_id), line.sent_ms, escapeTagValue(line.user_id), line.login,
      line.login, line.login, line.channel, line.text);
}

namespace {

// What the chat server keeps for one client.
struct Client {
  // Empty until the client sends NICK; JOIN and PART replies use whatever is here.
  std::string nick;
  // Names without the #, as channelsOf returns them.
  std::set<std::string> channels;
};

std::string welcome(std::string_view nick) {
  std::string lines;
  for (const auto* numeric : {"001 {0} :Welcome, GLHF!", "002 {0} :Your host is tmi.twitch.tv",
                              "003 {0} :This server is rather new", "004 {0} :-", "375 {0} :-",
                              "372 {0} :You are in a maze of twisty passages.", "376 {0} :>"})
    lines += ":tmi.twitch.tv " + fmt::format(fmt::runtime(numeric), nick) + "\r\n";
  return lines;
}

// Answers one line of a client as Twitch's chat server does.
void answer(LineServer::Connection& connection, const std::string& line) {
  // The state is created on a client's first line, whatever that line is.
  if (!connection.state.has_value()) connection.state = Client{};
  // Cast to a reference so that changes stay in the connection; a cast to a value would alter a
  // copy.
  auto& client = std::any_cast<Client&>(connection.state);
  const auto argument = argumentOf(line);
  if (line.starts_with("CAP REQ ")) {
    connection.send(fmt::format(":tmi.twitch.tv CAP * ACK {}\r\n", argument));
  } else if (line.starts_with("NICK ")) {
    client.nick = std::string(argument);
    connection.send(welcome(client.nick));
  } else if (line.starts_with("JOIN ")) {
    // Each channel of the list gets its own confirmation, even if the client is in it already.
    for (const auto& channel : channelsOf(argument)) {
      client.channels.insert(channel);
      connection.send(
          fmt::format(":{0}!{0}@{0}.tmi.twitch.tv JOIN #{1}\r\n", client.nick, channel));
    }
  } else if (line.starts_with("PART ")) {
    for (const auto& channel : channelsOf(argument)) {
      client.channels.erase(channel);
      connection.send(
          fmt::format(":{0}!{0}@{0}.tmi.twitch.tv PART #{1}\r\n", client.nick, channel));
    }
  } else if (line.starts_with("PING")) {
    // Echoes the client's token with exactly one colon: both "PING :abc" and "PING abc" are
    // answered with ":abc".
    connection.send(fmt::format(":tmi.twitch.tv PONG tmi.twitch.tv :{}\r\n",
                                argument.starts_with(':') ? argument.substr(1) : argument));
  }
}

bool joined(const LineServer::Connection& connection, const std::string& channel) {
  // The pointer form gives null instead of throwing for a connection that has not sent a line yet
  // and so has no Client.
  const auto* client = std::any_cast<Client>(&connection.state);
  return client != nullptr && client->channels.contains(channel);
}

}  // namespace

ChatService::ChatService()
    : _server({.tls = std::nullopt, .longest_line = MAX_CLIENT_LINE}, answer) {}

// The port is read from the running server, and tls is false to match the server's setup in the
// constructor.
apiclient::chat::ChatServer ChatService::endpoint() const {
  apiclient::chat::ChatServer server;
  server.address = "127.0.0.1";
  server.port = _server.port();
  server.tls = false;
  return server;
}

// The channel must be written as clients joined it, without the # and in the same case. The filter
// holds its own copy of the name, so it does not depend on the caller's text.
void ChatService::sendToChannel(std::string_view channel, std::string_view line) {
  _server.send(std::string(line) + "\r\n",
               [channel = std::string(channel)](const LineServer::Connection& connection) {
                 return joined(connection, channel);
               });
}

// Sends the bytes unchanged, with no line ending added and no channel filter, so a caller can send
// part of a line or several at once.
void ChatService::sendBytes(std::string bytes) {
  _server.send(std::move(bytes));
}

void ChatService::closeConnections() {
  _server.closeConnections();
}

std::vector<std::string> ChatService::lines() const {
  return _server.lines();
}

int ChatService::connections() const {
  return _server.connections();
}

bool ChatService::waitForLines(const std::function<bool(const std::vector<std::string>&)>& ready,
                               std::chrono::milliseconds limit) const {
  return _server.waitUntil([&](const LineServer::Seen& seen) { return ready(seen.lines); }, limit);
}

// Counts how often the channel was named in JOIN lines, over all clients together. A PART takes
// nothing off, so this tells how many joins were asked for, not who is still there.
bool ChatService::waitForJoins(std::string_view channel, int count,
                               std::chrono::milliseconds limit) const {
  return waitForLines(
      [&](const std::vector<std::string>& lines) {
        // Counted afresh from the full list on each check, so joins from before the call count
        // too. "JOIN #a,#b" adds one for a and one for b.
        int joins = 0;
        for (const auto& line : lines)
          if (line.starts_with("JOIN ")) {
            const auto channels = channelsOf(argumentOf(line));
            joins += static_cast<int>(std::count(channels.begin(), channels.end(), channel));
          }
        return joins >= count;
      },
      limit);
}

}  // namespace velorin::sandbox
