#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "apiclient/baseresource.h"
#include "apiclient/v5/models/comment_page.h"

namespace velorin::apiclient::v5 {

// A video id as callers give it: a text or a whole number (which becomes its decimal text).
using VideoId = std::variant<std::string, std::int64_t>;

// The chat replay of one video, walked page by page with the v5 cursor. Holds no records:
// every walk (iteration or indexing) starts again from the first page, fetches the next page
// only after the last comment of the current one was taken, and builds each Comment only
// when it is reached. Status and connection errors reach the walker.
class Comments : public BaseResource<Comment> {
 public:
  static constexpr std::string_view PATH_TEMPLATE = "videos/{video_id}/comments";

  class Iterator;

  // Time limits of a page request: a page that stalls holds its walker no longer than this
  // and then counts as a broken connection.
  static constexpr std::chrono::seconds PAGE_CONNECT_LIMIT{10};
  static constexpr std::chrono::seconds PAGE_READ_LIMIT{30};

  // Throws std::invalid_argument for a video id that is not a single plain path component.
  Comments(std::shared_ptr<API> api, const VideoId& video_id);

  // One page: the answer to the comments path with the query `cursor` (sent also when empty),
  // through the response cache when the request layer uses it, read into its records. A page
  // that runs out of time raises ConnectError; one given up through stopWhen raises
  // RequestCancelled.
  std::shared_ptr<const CommentPage> fragment(const std::string& cursor = "") const;

  // Replaces the page time limits.
  void setPageLimits(http::Timeouts limits) { _limits.timeouts = limits; }
  // Gives up a page request within about a second once `stop` answers true.
  void stopWhen(std::function<bool()> stop) { _limits.cancelled = std::move(stop); }

  Iterator begin() const;
  std::default_sentinel_t end() const { return std::default_sentinel; }

  // The comment at `item` (from 0) of a new walk, or null when the replay is shorter.
  Element operator[](std::size_t item) const;

  const std::string& video_id() const { return _video_id; }

 private:
  std::string _video_id;
  std::string _filled_path;
  RequestLimits _limits{{PAGE_CONNECT_LIMIT, PAGE_READ_LIMIT}, {}};
};

// An input iterator over one walk; it holds the current page and must not outlive the
// collection it came from. Each comment it hands out shares its page's ownership.
class Comments::Iterator {
 public:
  using value_type = Element;
  using difference_type = std::ptrdiff_t;

  explicit Iterator(const Comments& owner);
  Iterator(Iterator&&) noexcept = default;
  Iterator& operator=(Iterator&&) noexcept = default;

  const Element& operator*() const { return _current; }
  const Element* operator->() const { return &_current; }
  // The current page and the current comment's position in it (for a consumer that hands
  // comments on page by page).
  const std::shared_ptr<const CommentPage>& page() const { return _page; }
  std::size_t index() const { return _index; }
  Iterator& operator++();
  void operator++(int) { ++*this; }
  bool operator==(std::default_sentinel_t) const { return _current == nullptr; }

 private:
  void load(const std::string& cursor);
  void settle();

  const Comments* _owner;
  std::shared_ptr<const CommentPage> _page;
  std::size_t _index = 0;
  Element _current;
};

}  // namespace velorin::apiclient::v5
