#pragma once

#include <exception>
#include <forward_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apiclient/json_view.h"
#include "common/padded_text.h"

namespace velorin::chatfile {

// What the analysis of a chat file reads of a comment: views of its keys' JSON values inside
// its page (null when a key is absent), named as in the chat replay comment records.
struct ChatComment {
  apiclient::JsonView created_at;
  apiclient::JsonView channel_id;
  apiclient::JsonView content_id;
  apiclient::JsonView content_offset_seconds;
  struct {
    apiclient::JsonView display_name;
  } commenter;
  struct {
    apiclient::JsonView body;
  } message;
};

// A page of a chat file's comments, {"comments": [...]}, read in one pass over its text with
// the chat replay page's value reader: every value is checked as a replay page's are, and a
// comment is refused where a replay comment record could not be built (no commenter or
// message object, a list of emoticons, fragments or badges that is not a list of objects), but
// only the fields the analysis reads are kept. The page owns the text and every comment; a
// shared ChatComment keeps its whole page alive.
class ChatPage {
 public:
  // Throws std::runtime_error for a text that is not JSON or holds no "comments" array. A
  // comment that cannot be a record ends the page there: the comments before it are kept,
  // and `failure` tells why.
  static std::shared_ptr<const ChatPage> parse(std::shared_ptr<const common::PaddedText> text);

  explicit ChatPage(std::shared_ptr<const common::PaddedText> text) : _text(std::move(text)) {}
  ChatPage(const ChatPage&) = delete;
  ChatPage& operator=(const ChatPage&) = delete;

  std::span<const ChatComment> comments() const { return _comments; }
  // Why the comment after the last one could not be a record; null when every comment was.
  const std::exception_ptr& failure() const { return _failure; }

 private:
  friend class ChatPageReader;

  std::shared_ptr<const common::PaddedText> _text;
  std::vector<ChatComment> _comments;
  std::forward_list<std::string> _unescaped;  // texts with escapes, as the comments read them
  std::exception_ptr _failure;
};

}  // namespace velorin::chatfile
