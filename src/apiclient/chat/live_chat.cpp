/*
 * Keeps a chat login alive and turns its lines into listener calls. run makes one IRC connection
 * after another on its own thread, paces the joins while a connection lasts, then reports its end
 * and pauses. Received lines arrive through onLine on the connection's thread, where the login
 * reply triggers joinAll. `_lock` guards the state shared by these threads and the callers;
 * `_channels` holds the wanted channels across connections, while `_waiting` holds those still to
 * be joined on the current one.
 */
#include "apiclient/chat/live_chat.h"

#include <algorithm>
#include <random>
#include <utility>

#include "apiclient/chat/irc_text.h"
#include "common/console.h"
#include "common/unicode.h"

namespace velorin::apiclient::chat {

namespace {

// The literal is split because "A" and "C" are hex digits and would otherwise be read as part of
// the \x escape.
constexpr std::string_view ACTION_START =
    "\x01"
    "ACTION ";

std::string anonymousNickname() {
  std::random_device seed;
  std::uniform_int_distribution<int> digits(10000, 99999);
  return "justinfan" + std::to_string(digits(seed));
}

std::optional<std::int64_t> milliseconds(std::string_view digits) {
  // Eighteen digits always fit into 64 signed bits, so std::stoll cannot throw here.
  if (digits.empty() || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoll(std::string(digits));
}

}  // namespace

std::optional<LiveMessage> liveMessageOf(const IrcLine& line) {
  if (line.command != "PRIVMSG" || line.params.empty() || !line.trailing) return std::nullopt;
  LiveMessage message;
  message.channel = withoutLeadingHashes(line.params.front());
  message.id = line.tags.value("id");
  message.sent_ms = milliseconds(line.tags.value("tmi-sent-ts"));
  message.login = line.nick;
  message.display_name = line.tags.value("display-name");
  message.user_id = line.tags.value("user-id");
  message.room_id = line.tags.value("room-id");
  std::string_view text = *line.trailing;
  if (text.starts_with(ACTION_START)) {
    text.remove_prefix(ACTION_START.size());
    // The closing \x01 is optional; a text without it still counts as an action.
    if (text.ends_with('\x01')) text.remove_suffix(1);
    message.action = true;
  }
  message.text = common::toValidUtf8(text);
  message.emotes = parseEmotesTag(line.tags.value("emotes"));
  return message;
}

LiveChat::LiveChat(ChatServer server, LiveChatListener& listener, Login login, Pauses pauses,
                   Rate rate)
    : _server(std::move(server)),
      _listener(listener),
      _login(std::move(login)),
      _pauses(pauses),
      _rate(rate) {
  // Without a nickname the whole login is replaced, so a token given alone is not used.
  if (_login.nickname.empty()) _login = {anonymousNickname(), {}};
}

LiveChat::~LiveChat() {
  stop();
}

void LiveChat::start() {
  _thread = std::thread([this] { run(); });
}

void LiveChat::stop() {
  std::shared_ptr<IRC> irc;
  {
    const std::lock_guard lock(_lock);
    _stopping = true;
    // The copy keeps the connection alive after the lock is released, even if run drops its own
    // reference meanwhile.
    irc = _irc;
  }
  _stopped.notify_all();
  if (irc) irc->stop();
  // A thread cannot join itself, which would happen when the listener calls stop from
  // onDisconnected.
  if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
}

void LiveChat::join(std::string_view channel) {
  const auto name = common::toLowerCase(withoutLeadingHashes(channel));
  const std::lock_guard lock(_lock);
  if (name.empty() || !_channels.insert(name).second) return;
  // joinAll fills `_waiting` from `_channels` after the login, so nothing needs to be queued
  // before that.
  if (!_irc || !_welcomed) return;  // the next login joins it
  _waiting.push_back(name);
  if (sendJoinsLocked()) _stopped.notify_all();  // the pacing loop sends the rest
}

void LiveChat::leave(std::string_view channel) {
  const auto name = common::toLowerCase(withoutLeadingHashes(channel));
  const std::lock_guard lock(_lock);
  if (_channels.erase(name) == 0) return;
  const auto waiting = std::find(_waiting.begin(), _waiting.end(), name);
  if (waiting != _waiting.end()) {
    _waiting.erase(waiting);  // never joined on this connection
    return;
  }
  sendLocked("PART #" + name);
}

// Sends as many waiting joins as the rate allows and returns how long until the next slot frees,
// or nothing when no join has to wait. The caller must hold `_lock`. `_joined` holds one time per
// channel, oldest first, so the window slides: with 20 joins allowed, 18 still in the window and 5
// waiting, two go out and three stay.
std::optional<std::chrono::milliseconds> LiveChat::sendJoinsLocked() {
  if (!_irc || !_welcomed) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  while (!_joined.empty() && now - _joined.front() >= _rate.window)
    _joined.pop_front();
  std::string line;
  std::size_t inLine = 0;
  const auto send = [&] {
    if (inLine > 0) sendLocked(line);
    line.clear();
    inLine = 0;
  };
  while (!_waiting.empty() && _joined.size() < _rate.joins) {
    line += (inLine == 0 ? "JOIN #" : ",#") + _waiting.front();
    _waiting.pop_front();
    _joined.push_back(now);
    if (++inLine == JOIN_GROUP) send();
  }
  // Sends the last group, which may be smaller than JOIN_GROUP; an empty one sends nothing.
  send();
  if (_waiting.empty()) return std::nullopt;
  // Rounding up keeps the caller from waking just before the oldest join leaves the window.
  return std::chrono::ceil<std::chrono::milliseconds>(_joined.front() + _rate.window - now);
}

void LiveChat::paceJoins(const IRC& irc) {
  // How often the loop looks whether the connection has ended while no join waits.
  constexpr std::chrono::milliseconds kLookEvery{100};
  std::unique_lock lock(_lock);
  while (!_stopping && !irc.ended()) {
    const auto next = sendJoinsLocked();
    // The wait releases the lock, so joins, leaves and received lines can proceed. An early
    // wake-up does no harm, as the next round works everything out again.
    _stopped.wait_for(lock, next ? std::min(*next, kLookEvery) : kLookEvery);
  }
}

void LiveChat::sendLocked(const std::string& line) {
  if (!_irc || !_welcomed) return;
  try {
    _irc->send_raw(line);
  } catch (const std::exception&) {
    // The connection has just ended: the next login joins the channels as they are then.
  }
}

std::vector<std::string> LiveChat::channels() const {
  const std::lock_guard lock(_lock);
  return {_channels.begin(), _channels.end()};
}

void LiveChat::run() {
  // A failed attempt doubles this before waiting: starting from 1 s, the waits are 2 s, 4 s, 8 s
  // and so on, up to `longest_pause`.
  auto pause = _pauses.first_pause;
  while (true) {
    auto irc = std::make_shared<IRC>(_login.nickname, _login.token, _server, true);
    // The handler gets a plain pointer, since a shared one kept by the connection's own subject
    // would make the connection own itself.
    const auto subscription = irc->incoming().subscribe(
        [this, raw = irc.get()](const std::string& line) { onLine(*raw, line); });
    const auto caughtUp =
        irc->caughtUp().subscribe([this](const CaughtUp&) { _listener.onCaughtUp(); });
    {
      const std::lock_guard lock(_lock);
      // Checking and publishing under one lock leaves no gap: either stop finds this connection in
      // `_irc`, or `_stopping` is seen here.
      if (_stopping) return;
      _irc = irc;
      _welcomed = false;
      // `_joined` is not cleared, so joins made on the previous connection still count against the
      // rate.
      _waiting.clear();
      _reconnectAsked = false;
    }
    irc->start();
    paceJoins(*irc);
    // Once the connection thread has ended, no handler can change the flags read below.
    irc->join();
    bool welcomed = false;
    std::string reason;
    {
      const std::lock_guard lock(_lock);
      _irc.reset();
      if (_stopping) return;
      welcomed = _welcomed;
      // A connection ended by its own stop has no end reason, so the flag set in onLine supplies
      // one.
      reason = _reconnectAsked ? "the server asked to reconnect" : irc->end_reason();
    }
    if (reason.empty()) reason = "the connection ended";
    _listener.onDisconnected(reason);
    // A connection that logged in starts the pauses afresh; failing attempts wait longer.
    pause = welcomed ? _pauses.first_pause : std::min(pause * 2, _pauses.longest_pause);
    if (!waitUnlessStopped(pause)) return;
  }
}

bool LiveChat::waitUnlessStopped(std::chrono::milliseconds pause) {
  std::unique_lock lock(_lock);
  // The predicate also catches a stop made before the wait began and ignores other notifications.
  return !_stopped.wait_for(lock, pause, [this] { return _stopping; });
}

void LiveChat::onLine(IRC& irc, const std::string& raw) {
  // Declared out here because the parsed view may point into it; parseIrcLine then copies what it
  // keeps.
  std::string repaired;
  const auto line = parseIrcLine(receivedText(raw, repaired));
  if (!line) return;
  if (line->command == "PRIVMSG") {
    if (auto message = liveMessageOf(*line)) _listener.onMessage(std::move(*message));
  } else if (line->command == "001" || line->command == "376") {
    joinAll(irc);
  } else if (line->command == "RECONNECT") {
    {
      const std::lock_guard lock(_lock);
      _reconnectAsked = true;
    }
    irc.stop();
  }
}

void LiveChat::joinAll(IRC& /*irc*/) {
  {
    const std::lock_guard lock(_lock);
    // Both "001" and "376" lead here, and only the first of them on a connection may queue the
    // joins and report the login.
    if (_welcomed) return;
    // Must come before sendJoinsLocked, which sends nothing until it is set. Joins beyond the rate
    // are left to paceJoins.
    _welcomed = true;
    _waiting.assign(_channels.begin(), _channels.end());
    sendJoinsLocked();
  }
  // Called without the lock, so the listener may call join or leave from here.
  _listener.onConnected();
}

}  // namespace velorin::apiclient::chat
