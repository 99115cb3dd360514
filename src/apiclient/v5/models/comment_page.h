#pragma once

#include <exception>
#include <forward_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apiclient/v5/models/comment.h"
#include "common/padded_text.h"

namespace velorin::apiclient::v5 {

namespace detail {
class RecordReader;
}

// One page of a chat replay, {"comments": [...], "_next": "..."}, read in one pass over its
// text: its comments as records that refer into the text, and the cursor of the next page.
// The page owns the text and every record; a shared Comment keeps its whole page alive.
class CommentPage : public std::enable_shared_from_this<CommentPage> {
 public:
  // Throws std::runtime_error for a text that is not JSON, a page without a `comments`
  // array, or a `_next` that is neither a text nor null. A comment that cannot be built
  // ends the page there: the comments before it are kept, and `failure` tells why.
  static std::shared_ptr<const CommentPage> parse(std::shared_ptr<API> api,
                                                  std::shared_ptr<const common::PaddedText> text);

  // The page of one comment, read from a comment object's JSON text alone. Throws
  // std::runtime_error as `parse`, and also when the comment cannot be built.
  static std::shared_ptr<const CommentPage> single(std::shared_ptr<API> api,
                                                   std::shared_ptr<const common::PaddedText> text);

  CommentPage(const CommentPage&) = delete;
  CommentPage& operator=(const CommentPage&) = delete;

  std::span<const Comment> comments() const { return _comments; }
  // A comment of the page, sharing the page's ownership.
  std::shared_ptr<const Comment> share(std::size_t index) const {
    return {shared_from_this(), &_comments[index]};
  }
  // The cursor of the following page; none on the last page (also when `_next` is null or
  // empty, which would otherwise start the replay over).
  const std::optional<std::string>& next() const { return _next; }
  // Why the comment after the last record could not be built; null when every comment was.
  const std::exception_ptr& failure() const { return _failure; }
  // The page's text, which the records refer into.
  const common::PaddedText& text() const { return *_text; }

  // An empty page; `parse` and `single` fill it.
  CommentPage(std::shared_ptr<API> api, std::shared_ptr<const common::PaddedText> text)
      : _api(std::move(api)), _text(std::move(text)) {}

 private:
  friend class detail::RecordReader;

  std::shared_ptr<API> _api;
  std::shared_ptr<const common::PaddedText> _text;
  std::vector<Comment> _comments;
  std::vector<Emoticon> _emoticons;
  std::vector<Fragment> _fragments;
  std::vector<UserBadge> _user_badges;
  std::forward_list<std::string> _unescaped;  // texts with escapes, as the records read them
  std::optional<std::string> _next;
  std::exception_ptr _failure;
};

}  // namespace velorin::apiclient::v5
