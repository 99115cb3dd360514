/*
 * Serves chat replays as chains of JSON pages linked by cursors. Given and generated comments are
 * both serialized up front, then pass through serve to add_paged_replay, which registers the GET
 * route; callers with their own page source enter there directly. For each request the handler
 * turns the cursor into a page index, lets the optional fault answer first, and otherwise wraps
 * the page's comments array in its envelope. The cursors written by replayPageText are the ones
 * pageIndex reads, so the two must change together.
 */
#include "sandbox/v5_service.h"

#include <fmt/format.h>

#include <boost/json/serialize.hpp>

#include "common/text.h"

namespace velorin::sandbox {

namespace {

constexpr std::size_t DISTINCT_GENERATED_PAGES = 8;
constexpr std::string_view REPLAY_CURSOR_PREFIX = "page-";

const char* const BODIES[] = {"KEKW", "LUL LUL LUL", "PogChamp",  "what a play", "OMEGALUL KEKW",
                              "gg",   "monkaS",      "Kappa 123", "no way LUL",  "catJAM catJAM"};

// Maps the empty cursor to page 0 and "page-3" to 3. "page-0" is refused, since the first page has
// no named cursor, and negative numbers are refused before the cast could turn them into huge
// indexes.
std::optional<std::size_t> pageIndex(const std::string& cursor) {
  if (cursor.empty()) return 0;
  if (!cursor.starts_with(REPLAY_CURSOR_PREFIX)) return std::nullopt;
  const auto index =
      common::parseWholeNumber(std::string_view(cursor).substr(REPLAY_CURSOR_PREFIX.size()));
  if (!index || *index <= 0) return std::nullopt;
  return static_cast<std::size_t>(*index);
}

}  // namespace

boost::json::object makeComment(std::size_t n, const std::string& body,
                                const std::string& created_at, const std::string& display_name) {
  // User ids repeat after 5000 comments, while the comment's own `_id` holds the whole n in its
  // last group, so it stays distinct.
  const std::string user_id = std::to_string(40'000'000 + n % 5000);
  boost::json::array fragments;
  // The fragments joined together must equal the message body, " Kappa" included. The emoticon's
  // range is inclusive: for the body "gg" the text is "gg Kappa", with begin 3 and end 7.
  fragments.push_back(boost::json::object{{"text", body}});
  fragments.push_back(boost::json::object{
      {"text", " Kappa"},
      {"emoticon", boost::json::object{{"emoticon_id", "25"}, {"emoticon_set_id", ""}}}});
  return {
      {"_id", fmt::format("6e4f0e4d-{:04x}-4c1b-9d7e-{:012x}", n % 65536, n)},
      {"created_at", created_at},
      {"updated_at", created_at},
      {"channel_id", "23161357"},
      {"content_type", "video"},
      {"content_id", "600123456"},
      {"content_offset_seconds", 12.345 + static_cast<double>(n)},
      {"commenter",
       boost::json::object{{"display_name", display_name},
                           {"_id", user_id},
                           {"name", "someviewer" + user_id},
                           {"type", "user"},
                           {"bio", "Just a viewer who likes the streams and the chat."},
                           {"created_at", "2016-01-01T00:00:00.000Z"},
                           {"updated_at", "2020-04-01T00:00:00.000Z"},
                           {"logo", "https://static-cdn.jtvnw.net/jtv_user_pictures/" + user_id +
                                        "-profile_image-300x300.png"}}},
      {"source", "chat"},
      {"state", "published"},
      {"message",
       boost::json::object{
           {"body", body + " Kappa"},
           {"emoticons", boost::json::array{boost::json::object{
                             {"_id", "25"}, {"begin", body.size() + 1}, {"end", body.size() + 5}}}},
           {"fragments", std::move(fragments)},
           {"is_action", false},
           {"user_badges",
            boost::json::array{boost::json::object{{"_id", "subscriber"}, {"version", "12"}},
                               boost::json::object{{"_id", "premium"}, {"version", "1"}}}},
           {"user_color", "#1E90FF"},
           {"user_notice_params", boost::json::object()}}},
      {"more_replies", false},
  };
}

std::vector<std::string> generatedCommentArrays(std::size_t page_count, std::size_t page_size) {
  std::vector<std::string> arrays;
  // Runs on across pages, so ids, bodies and times continue where the page before stopped: with
  // 100 comments a page, page 1 starts at n = 100.
  std::size_t n = 0;
  for (std::size_t page = 0; page < std::min(page_count, DISTINCT_GENERATED_PAGES); ++page) {
    boost::json::array comments;
    for (std::size_t i = 0; i < page_size; ++i, ++n) {
      // One comment a second within a single hour, so the minutes stay below 60: n = 3725 gives
      // 125 seconds and the time 12:02:05.725. After 3600 comments the clock starts over.
      const auto seconds = static_cast<int>(n % 3600);
      comments.push_back(makeComment(
          n, BODIES[n % std::size(BODIES)],
          fmt::format("2020-05-04T12:{:02}:{:02}.{:03}Z", seconds / 60, seconds % 60, n % 1000)));
    }
    arrays.push_back(boost::json::serialize(comments));
  }
  return arrays;
}

std::string replayPageText(std::string_view comments, std::size_t index, std::size_t page_count) {
  std::string body = R"({"comments":)";
  body += comments;
  // Of three pages, index 0 names "page-1" and index 2 names nothing, which ends the replay. The
  // cursor is only the prefix and digits, so it needs no JSON escaping.
  if (index + 1 < page_count)
    body += fmt::format(R"(,"_next":"{}{}")", REPLAY_CURSOR_PREFIX, index + 1);
  body += '}';
  return body;
}

V5Service::V5Service(Server& server, std::string prefix)
    : _server(server), _prefix(std::move(prefix)) {}

std::string V5Service::base_url() const {
  return _server.base_url() + _prefix;
}

std::string V5Service::comments_path(const std::string& video_id) const {
  return fmt::format("{}/videos/{}/comments", _prefix, video_id);
}

void V5Service::add_replay(const std::string& video_id,
                           const std::vector<boost::json::array>& pages) {
  std::vector<std::string> arrays;
  for (const auto& page : pages)
    arrays.push_back(boost::json::serialize(page));
  // Taken before the call, because the same call moves the vector away and the order in which
  // arguments are evaluated is not fixed.
  const std::size_t count = arrays.size();
  serve(video_id, std::move(arrays), count);
}

std::size_t V5Service::add_generated_replay(const std::string& video_id, std::size_t page_count,
                                            std::size_t page_size) {
  std::vector<std::string> arrays = generatedCommentArrays(page_count, page_size);
  // Sums the envelope of every page, not just the distinct ones, because cursors differ in length:
  // "page-10" is a byte longer than "page-9". This has to happen before the arrays are moved into
  // serve.
  std::size_t bytes = 0;
  for (std::size_t page = 0; page < page_count; ++page)
    bytes += replayPageText(arrays[page % arrays.size()], page, page_count).size();
  serve(video_id, std::move(arrays), page_count);
  return bytes;
}

void V5Service::serve(const std::string& video_id, std::vector<std::string> commentArrays,
                      std::size_t page_count) {
  // Shared and constant, so copies of the page source refer to one set of texts. With 8 texts,
  // page 9 gets text 1; with no pages the handler answers 400 before the modulo could divide by
  // zero.
  auto arrays = std::make_shared<const std::vector<std::string>>(std::move(commentArrays));
  add_paged_replay(video_id, page_count,
                   [arrays](std::size_t page) { return (*arrays)[page % arrays->size()]; });
}

void V5Service::add_paged_replay(const std::string& video_id, std::size_t page_count,
                                 PageSource pages, PageFault fault) {
  _server.route("GET", comments_path(video_id),
                [pages = std::move(pages), fault = std::move(fault),
                 page_count](const ReceivedRequest& request) {
                  // A missing cursor counts as an empty one. The range check comes first, so
                  // neither `fault` nor `pages` is called with an index outside the replay.
                  const auto index = pageIndex(request.query_value("cursor").value_or(""));
                  if (!index || *index >= page_count)
                    return Reply::json(R"({"error":"Bad Request"})", 400);
                  if (fault) {
                    if (auto reply = fault(*index)) return std::move(*reply);
                  }
                  return Reply::json(replayPageText(pages(*index), *index, page_count));
                });
}

}  // namespace velorin::sandbox
