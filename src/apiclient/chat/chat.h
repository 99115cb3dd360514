#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "apiclient/chat/irc.h"
#include "apiclient/chat/message.h"
#include "apiclient/chat/subject.h"

namespace velorin::apiclient::chat {

// One channel's live chat: joins the channel once the server has sent its first line and
// hands every chat message to the subscribers, on the connection thread, as a `Message`.
class Chat : public Subject<Message> {
 public:
  // Returns at once; connecting and logging in happen on the connection thread. `channel`
  // may be given with or without leading "#"; `oauth` with or without the OAuth marker.
  Chat(std::string_view channel, std::string nickname, std::string_view oauth,
       UserLookup helix = {}, ChatServer server = {});
  // Stops the connection and disposes of the subject: once this has begun, no subscriber
  // receives anything more. Returns when the connection thread has ended (at once, as no
  // I/O is waited for), unless called on that thread itself.
  ~Chat();
  Chat(const Chat&) = delete;
  Chat& operator=(const Chat&) = delete;

  // Sends a chat message into the channel, first waiting until the channel is joined.
  // Throws at once when the connection ended before it could join (it never will), or when
  // called on the connection thread itself before the join.
  void send(std::string_view message);

  const std::string& channel() const { return _channel; }
  bool joined() const { return _joined; }
  const std::shared_ptr<IRC>& irc() const { return _irc; }

 private:
  void onLine(const std::string& raw);

  const UserLookup _helix;
  const std::string _channel;
  std::atomic<bool> _joined{false};
  const std::shared_ptr<IRC> _irc;
  Subject<std::string>::Subscription _lineSubscription;
};

}  // namespace velorin::apiclient::chat
