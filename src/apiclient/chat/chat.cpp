#include "apiclient/chat/chat.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "apiclient/chat/irc_text.h"
#include "common/unicode.h"

namespace velorin::apiclient::chat {

namespace {

// How often `send` looks whether the channel has been joined.
constexpr std::chrono::milliseconds JOIN_POLL_INTERVAL{10};

}  // namespace

Chat::Chat(std::string_view channel, std::string nickname, std::string_view oauth, UserLookup helix,
           ChatServer server)
    : _helix(std::move(helix)),
      _channel(withoutLeadingHashes(channel)),
      _irc(std::make_shared<IRC>(std::move(nickname), oauth, std::move(server))),
      _lineSubscription(
          _irc->incoming().subscribe([this](const std::string& raw) { onLine(raw); })) {
  _irc->start();
}

Chat::~Chat() {
  _irc->stop();
  // Waits for a line being handled on the connection thread, so none reaches this chat
  // once its storage is gone.
  _lineSubscription.dispose();
  dispose();
  // Nothing outlives the chat unseen: its thread's resources are freed before this returns.
  _irc->join();
}

void Chat::send(std::string_view message) {
  while (!_joined) {
    if (_irc->ended())
      throw std::runtime_error("The chat connection ended before the channel was joined.");
    if (_irc->on_connection_thread())
      throw std::logic_error("The chat cannot wait for its join on its own connection thread.");
    std::this_thread::sleep_for(JOIN_POLL_INTERVAL);
  }
  _irc->send_message(message, _channel);
}

void Chat::onLine(const std::string& raw) {
  if (!_joined) {
    _irc->join_channel(_channel);
    _joined = true;
  }
  const auto line = parseChatLine(withoutLineEnds(common::toValidUtf8(raw)));
  // The last step: a subscriber may destroy this chat.
  if (line) publish(Message(_channel, line->sender, line->text, _helix, this));
}

}  // namespace velorin::apiclient::chat
