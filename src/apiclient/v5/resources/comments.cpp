/*
 * Turns a video's paged chat replay into one run of comments. The constructor checks the id and
 * fills the request path once; each page is then that path asked with another cursor. The iterator
 * keeps a page and an index, and settle() must follow every change of either, since it alone sets
 * the current comment.
 */
#include "apiclient/v5/resources/comments.h"

#include <stdexcept>

#include "apiclient/errors.h"
#include "common/files.h"

namespace velorin::apiclient::v5 {

namespace {

std::string videoIdText(const VideoId& video_id) {
  std::string text = std::visit(
      [](const auto& id) {
        // The branch is chosen at compile time because std::to_string has no overload for a text.
        if constexpr (std::is_same_v<std::decay_t<decltype(id)>, std::string>) {
          return id;
        } else {
          return std::to_string(id);
        }
      },
      video_id);
  if (!common::isPlainPathComponent(text)) {
    throw std::invalid_argument("invalid video id: " + text);
  }
  return text;
}

std::string fillPath(std::string_view pathTemplate, std::string_view videoId) {
  constexpr std::string_view field = "{video_id}";
  std::string path(pathTemplate);
  // "videos/{video_id}/comments" with "42" gives "videos/42/comments"; a template without the
  // field makes replace() throw std::out_of_range.
  path.replace(path.find(field), field.size(), videoId);
  return path;
}

}  // namespace

Comments::Comments(std::shared_ptr<API> api, const VideoId& video_id)
    : BaseResource(std::string(PATH_TEMPLATE), std::move(api)),
      _video_id(videoIdText(video_id)),
      _filled_path(fillPath(_path, _video_id)) {}

std::shared_ptr<const CommentPage> Comments::fragment(const std::string& cursor) const {
  std::shared_ptr<const CommentPage> page;
  try {
    _api->get_text(
        _filled_path, {{"cursor", cursor}},
        [&](const Cache::Text& text) { page = CommentPage::parse(_api, text); }, {}, false,
        _limits);
  } catch (const RequestTimeout& error) {
    // A stalled page is retried like a broken connection by whoever walks the replay.
    throw ConnectError(error.what());
  }
  return page;
}

Comments::Iterator Comments::begin() const {
  return Iterator(*this);
}

Comments::Element Comments::operator[](std::size_t item) const {
  auto it = begin();
  for (std::size_t i = 0; i < item && it != end(); ++i)
    ++it;
  return it == end() ? nullptr : *it;
}

Comments::Iterator::Iterator(const Comments& owner) : _owner(&owner) {
  load("");
  settle();
}

Comments::Iterator& Comments::Iterator::operator++() {
  ++_index;
  settle();
  return *this;
}

void Comments::Iterator::load(const std::string& cursor) {
  // Cleared before the request, so an iterator whose fetch throws compares equal to end().
  _current = nullptr;
  _page = _owner->fragment(cursor);
  _index = 0;
}

void Comments::Iterator::settle() {
  // A loop, because a fetched page may be empty and still name a next one: with 3 comments, index
  // 3 loads the next page, and an empty page is passed over the same way.
  while (_index >= _page->comments().size()) {
    // A comment that cannot be built fails the walk once the comments before it are taken.
    if (_page->failure()) std::rethrow_exception(_page->failure());
    if (!_page->next()) {
      _current = nullptr;
      return;
    }
    const std::string cursor = *_page->next();
    load(cursor);
  }
  _current = Element(_page, &_page->comments()[_index]);
}

}  // namespace velorin::apiclient::v5
