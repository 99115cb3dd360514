#include "apiclient/v5/resources/comments.h"

#include <stdexcept>

#include "common/files.h"

namespace velorin::apiclient::v5 {

namespace {

std::string videoIdText(const VideoId& video_id) {
  std::string text = std::visit(
      [](const auto& id) {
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
  path.replace(path.find(field), field.size(), videoId);
  return path;
}

const boost::json::array& pageComments(const boost::json::value& page) {
  const auto* object = page.if_object();
  const auto* comments = object ? object->if_contains("comments") : nullptr;
  if (comments == nullptr || !comments->is_array()) {
    throw std::runtime_error("chat replay page without a comments array");
  }
  return comments->get_array();
}

// The cursor of the following page. A page without `_next` is the last; so is one whose
// `_next` is null or empty, which would otherwise start the replay over from its first page.
std::optional<std::string> nextCursor(const boost::json::value& page) {
  const auto* next = page.get_object().if_contains("_next");
  if (next == nullptr || next->is_null()) return std::nullopt;
  if (!next->is_string()) throw std::runtime_error("chat replay page with an invalid _next");
  if (next->get_string().empty()) return std::nullopt;
  return std::string(next->get_string());
}

}  // namespace

Comments::Comments(std::shared_ptr<API> api, const VideoId& video_id)
    : BaseResource(std::string(PATH_TEMPLATE), std::move(api)),
      _video_id(videoIdText(video_id)),
      _filled_path(fillPath(_path, _video_id)) {}

Cache::Value Comments::fragment(const std::string& cursor) const {
  return _api->get(_filled_path, {{"cursor", cursor}});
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
  _page = _owner->fragment(cursor);
  _comments = &pageComments(*_page);
  _next = nextCursor(*_page);
  _index = 0;
}

void Comments::Iterator::settle() {
  while (_index >= _comments->size()) {
    if (!_next) {
      _current = nullptr;
      return;
    }
    const std::string cursor = std::move(*_next);
    load(cursor);
  }
  const auto& element = (*_comments)[_index];
  if (!element.is_object()) throw std::runtime_error("chat replay comment is not an object");
  _current = std::make_shared<const Comment>(_owner->_api, _page, element.get_object());
}

}  // namespace velorin::apiclient::v5
