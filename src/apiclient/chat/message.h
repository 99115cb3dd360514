#pragma once

#include <functional>
#include <memory>
#include <string>

namespace velorin::apiclient::helix {
class Helix;
class User;
}  // namespace velorin::apiclient::helix

namespace velorin::apiclient::chat {

class Chat;

// Looks a Twitch user up by login: the Helix user, or null when Twitch knows no such user.
// An empty function stands for a chat without a Helix client.
using UserLookup = std::function<std::shared_ptr<const helix::User>(const std::string& login)>;

// The look-up of a chat through a Helix facade: the facade's user for the login. A null
// facade gives the empty look-up of a chat without a Helix client.
UserLookup usersOf(std::shared_ptr<const helix::Helix> helix);

// One chat message received in a channel's live chat.
class Message {
 public:
  Message(std::string channel, std::string sender, std::string text, UserLookup helix_api = {},
          Chat* chat = nullptr);

  // The channel of the chat that received the message, without "#".
  const std::string& channel() const { return _channel; }
  // The sender's nickname.
  const std::string& sender() const { return _sender; }
  const std::string& text() const { return _text; }
  const UserLookup& helix() const { return _helix; }
  // The chat that received the message; valid while that chat exists, which is always the
  // case inside its subscribers' handlers.
  Chat* chat() const { return _chat; }

  // The sender as a Helix user, looked up on every call; null when Twitch knows no such
  // user, and null without any look-up when the chat has no Helix client.
  std::shared_ptr<const helix::User> user() const;

 private:
  std::string _channel;
  std::string _sender;
  std::string _text;
  UserLookup _helix;
  Chat* _chat;
};

}  // namespace velorin::apiclient::chat
