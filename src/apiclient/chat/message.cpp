/*
 * Ties a chat message to a look-up of its sender that runs only when user() is called, and again
 * on each call.
 */
#include "apiclient/chat/message.h"

#include <utility>

#include "apiclient/helix/helix.h"

namespace velorin::apiclient::chat {

UserLookup usersOf(std::shared_ptr<const helix::Helix> helix) {
  if (!helix) return {};
  // The closure shares ownership of the facade, which therefore lives as long as any copy of the
  // look-up.
  return [helix = std::move(helix)](const std::string& login) {
    return helix->user(helix::UserRef(login));
  };
}

Message::Message(std::string channel, std::string sender, std::string text, UserLookup helix_api,
                 Chat* chat)
    : _channel(std::move(channel)),
      _sender(std::move(sender)),
      _text(std::move(text)),
      _helix(std::move(helix_api)),
      _chat(chat) {}

std::shared_ptr<const helix::User> Message::user() const {
  if (!_helix) return nullptr;
  return _helix(_sender);
}

}  // namespace velorin::apiclient::chat
