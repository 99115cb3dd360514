#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/server.h"

namespace velorin::sandbox {

// One chat replay comment shaped like those of Twitch's v5 API (about 900 bytes of JSON),
// the n-th of its replay, posted at `created_at` by `display_name`.
boost::json::object makeComment(std::size_t n, const std::string& body,
                                const std::string& created_at = "2020-05-04T12:00:00.123Z",
                                const std::string& display_name = "SomeViewer");

// The comments arrays (JSON texts) of the first pages of a generated replay: at most a few
// distinct pages of `page_size` comments, which a long replay serves in turn.
std::vector<std::string> generatedCommentArrays(std::size_t page_count, std::size_t page_size);

// The text of page `index` of a replay of `page_count` pages, with this comments array.
std::string replayPageText(std::string_view comments, std::size_t index, std::size_t page_count);

// The v5 chat replay service: GET {prefix}/videos/{video_id}/comments?cursor=... answers one
// page {"comments": [...], "_next": "..."}; the first page is asked for with an empty cursor
// and every page but the last names the cursor of the next. An unknown cursor gets 400.
class V5Service {
 public:
  explicit V5Service(Server& server, std::string prefix = "/v5");

  // The base address a v5 client should use.
  std::string base_url() const;
  std::string comments_path(const std::string& video_id) const;

  // Serves a replay whose pages hold these comments, in order.
  void add_replay(const std::string& video_id, const std::vector<boost::json::array>& pages);
  // The JSON array of the comments of one replay page, made when the page is asked for.
  using PageSource = std::function<std::string(std::size_t page)>;
  // Answers a page request in its own way instead (a fault), or nothing.
  using PageFault = std::function<std::optional<Reply>(std::size_t page)>;
  // Serves a replay of `page_count` pages whose comments `pages` makes on demand; `fault`,
  // when given, is asked first for every page.
  void add_paged_replay(const std::string& video_id, std::size_t page_count, PageSource pages,
                        PageFault fault = {});
  // Serves a replay of `page_count` pages of `page_size` generated comments. A few distinct
  // page texts are served in turn, so a long replay costs the server little memory. Answers the
  // bytes of all its pages.
  std::size_t add_generated_replay(const std::string& video_id, std::size_t page_count,
                                   std::size_t page_size = 100);

 private:
  void serve(const std::string& video_id, std::vector<std::string> commentArrays,
             std::size_t page_count);

  Server& _server;
  std::string _prefix;
};

}  // namespace velorin::sandbox
