/*
 * Answers Helix requests from lists of JSON records held in memory. The constructor registers a
 * route per endpoint, and each route goes through State::serve, which takes a rate-limit point,
 * checks the token and then runs the endpoint's method; exceptions thrown there become 400 or 404
 * answers. The functions that add or change data lock the same mutex as serve, so a request sees
 * the lists either before or after a change. Records are answered in the order in which their list
 * holds them.
 */
#include "sandbox/helix_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "common/text.h"

namespace velorin::sandbox {

namespace json = boost::json;

namespace {

constexpr std::string_view HELIX_CURSOR_PREFIX = "eyJvZmZzZXQiOj";  // looks like Twitch's cursors

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// An absent key and a value that is not a string both read as "". Ids therefore have to be stored
// as JSON strings; a record with a numeric id is not found by that id.
std::string field(const json::object& record, std::string_view key) {
  const auto* value = record.if_contains(key);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

bool contains(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The status goes out twice, in the JSON body and as the status of the reply.
Reply error(int status, std::string_view name, std::string_view message) {
  return Reply::json(
      json::serialize(json::object{{"error", name}, {"status", status}, {"message", message}}),
      status);
}

// A query that Twitch refuses.
struct BadRequest {
  // Becomes the `message` of the 400 answer.
  std::string message;
};

// One page of `records` from the request's `after` cursor on, `first` records long.
struct Page {
  json::array data;
  // Empty when the page reaches the end of the records.
  std::optional<std::string> cursor;
};

// A cursor is the prefix followed by the index of the next record. With 45 records and no `first`,
// the pages cover 0-19, 20-39 and 40-44; the first two carry cursors ending in 20 and 40, the
// third has none. Invalid parameters throw BadRequest, so this has to run inside serve's try
// block.
Page pageOf(const std::vector<json::object>& records, const ReceivedRequest& request) {
  std::int64_t first = HelixService::DEFAULT_PAGE_SIZE;
  if (const auto text = request.query_value("first")) {
    const auto value = common::parseWholeNumber(*text);
    // Values out of range are refused, not clamped: 0 and 101 both give 400.
    if (!value || *value < 1 || *value > HelixService::MAX_PAGE_SIZE)
      throw BadRequest{"Invalid value for first"};
    first = *value;
  }
  std::size_t offset = 0;
  // An empty `after` counts as absent and starts at the first record.
  if (const auto after = request.query_value("after"); after && !after->empty()) {
    const auto value = after->starts_with(HELIX_CURSOR_PREFIX)
                           ? common::parseWholeNumber(after->substr(HELIX_CURSOR_PREFIX.size()))
                           : std::nullopt;
    if (!value || *value < 0) throw BadRequest{"Invalid cursor"};
    offset = static_cast<std::size_t>(*value);
  }
  Page page;
  // An offset past the end is no error: `end` is then the record count, the loop does not run, and
  // the page is empty and without a cursor.
  const std::size_t end = std::min(records.size(), offset + static_cast<std::size_t>(first));
  for (std::size_t i = offset; i < end; ++i)
    page.data.push_back(records[i]);
  if (end < records.size()) page.cursor = fmt::format("{}{}", HELIX_CURSOR_PREFIX, end);
  return page;
}

// The last page still has a `pagination` object, an empty one, so clients detect the end by the
// missing `cursor`.
json::object pagedAnswer(Page page) {
  json::object pagination;
  if (page.cursor) pagination["cursor"] = *page.cursor;
  return {{"data", std::move(page.data)}, {"pagination", std::move(pagination)}};
}

// Records whose `key` is one of `values`.
std::vector<json::object> matching(const std::vector<json::object>& records, std::string_view key,
                                   const std::vector<std::string>& values) {
  // The result follows the order of `records`, not of `values`, and a value given twice does not
  // list a record twice.
  std::vector<json::object> found;
  for (const auto& record : records) {
    if (contains(values, field(record, key))) found.push_back(record);
  }
  return found;
}

json::array arrayOf(const std::vector<json::object>& records) {
  return json::array(records.begin(), records.end());
}

// Exactly 100 passes. Callers with two kinds of key pass the sum, and repeated ids count each
// time.
void limitIds(std::size_t count) {
  if (count > static_cast<std::size_t>(HelixService::MAX_PAGE_SIZE))
    throw BadRequest{"Too many ids, at most 100"};
}

}  // namespace

// A lookup by id of nothing but videos that were deleted: Twitch answers 404.
struct NotFound {
  std::string message;
};

// Data shared by the routes and the HelixService functions. The mutex guards all other members;
// serve holds it while an endpoint method runs, so those methods must not lock it again.
struct HelixService::State {
  std::mutex mutex;
  std::set<std::string> deleted_videos;
  std::set<std::string> tokens;
  bool anonymous = false;
  bool follow_total = true;
  std::vector<json::object> users, videos, streams, games, top_games, follows;
  int remaining = POINTS;
  // Unix seconds at which the current minute ends; 0 makes the first request open a new one.
  std::int64_t reset = 0;

  // Takes one point of the current minute; false when none is left.
  bool takePoint(Headers& headers) {
    // The system clock is used because the reset time is sent to clients as Unix time.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // Minutes start with a request, not on the clock: one arriving at second 1000 sets the reset
    // to 1060. After 800 requests the next one before 1060 is refused, and the first at or after
    // 1060 finds 800 points again.
    if (now >= reset) {
      reset = now + 60;
      remaining = POINTS;
    }
    const bool allowed = remaining > 0;
    if (allowed) --remaining;
    // Added for refused requests too, so that a client with a 429 learns when to try again.
    headers.add("Ratelimit-Limit", std::to_string(POINTS));
    headers.add("Ratelimit-Remaining", std::to_string(remaining));
    headers.add("Ratelimit-Reset", std::to_string(reset));
    return allowed;
  }

  // `anonymous` matters just for requests without the header. One that sends an unknown or revoked
  // token is refused even when anonymous requests are allowed. The scheme is compared
  // case-sensitively, its blank included.
  bool authorized(const ReceivedRequest& request) const {
    const auto authorization = request.headers.find("Authorization");
    if (!authorization) return anonymous;
    constexpr std::string_view scheme = "Bearer ";
    return authorization->starts_with(scheme) &&
           tokens.contains(std::string(authorization->substr(scheme.size())));
  }

  using Answer = json::object (State::*)(const ReceivedRequest&);

  // Serves one request: authorization, rate limit, then the endpoint's answer.
  Reply serve(const ReceivedRequest& request, Answer answer) {
    const std::lock_guard lock(mutex);
    Headers headers;
    Reply reply;
    // The point is taken before the token is checked, so a 401 costs one as well, and with no
    // points left a bad token gets 429 instead of 401.
    if (!takePoint(headers)) {
      reply = error(429, "Too Many Requests", "Rate limit exceeded");
    } else if (!authorized(request)) {
      reply = error(401, "Unauthorized", "Invalid OAuth token");
    } else {
      try {
        reply = Reply::json(json::serialize((this->*answer)(request)));
      } catch (const BadRequest& bad) {
        reply = error(400, "Bad Request", bad.message);
      } catch (const NotFound& missing) {
        reply = error(404, "Not Found", missing.message);
      }
    }
    // Done last because each branch above assigns a whole new reply, which would discard headers
    // set earlier.
    for (const auto& [name, value] : headers)
      reply.headers.add(name, value);
    return reply;
  }

  // Logins are compared in lower case on both sides, ids exactly. A user matched by both id and
  // login is listed once, unknown ones are left out, and a request naming nobody gets empty data.
  // The limit applies to the sum: 60 ids and 41 logins are refused.
  json::object usersAnswer(const ReceivedRequest& request) {
    const auto ids = request.query_values("id");
    std::vector<std::string> logins;
    for (const auto& login : request.query_values("login"))
      logins.push_back(lower(login));
    limitIds(ids.size() + logins.size());
    json::array data;
    for (const auto& user : users) {
      if (contains(ids, field(user, "id")) || contains(logins, lower(field(user, "login"))))
        data.push_back(user);
    }
    return {{"data", std::move(data)}};
  }

  json::object videosAnswer(const ReceivedRequest& request) {
    // Given ids take precedence: user_id, game_id, type and the page parameters are then ignored.
    if (const auto ids = request.query_values("id"); !ids.empty()) {
      limitIds(ids.size());
      auto found = matching(videos, "id", ids);
      std::erase_if(found, [this](const json::object& video) {
        return deleted_videos.contains(field(video, "id"));
      });
      // Needs both an empty result and a deleted id among those asked for. Asking for a deleted
      // and an existing video returns the existing one; asking for ids that were never added
      // returns empty data with status 200.
      if (found.empty() && std::any_of(ids.begin(), ids.end(), [this](const auto& id) {
            return deleted_videos.contains(std::string(id));
          }))
        throw NotFound{"Video not found"};
      return {{"data", arrayOf(found)}, {"pagination", json::object()}};
    }
    const auto user_id = request.query_value("user_id");
    const auto game_id = request.query_value("game_id");
    // The two are equal when both are given or both are missing, and either case is refused.
    if (user_id.has_value() == game_id.has_value())
      throw BadRequest{"Exactly one of id, user_id or game_id must be given"};
    auto listed =
        user_id ? matching(videos, "user_id", {*user_id}) : matching(videos, "game_id", {*game_id});
    if (const auto type = request.query_value("type"); type && *type != "all")
      listed = matching(listed, "type", {*type});
    return pagedAnswer(pageOf(listed, request));
  }

  // The filters narrow each other: a stream has to match one of the user ids and, if games are
  // given too, one of the game ids. Without filters all streams are listed.
  json::object streamsAnswer(const ReceivedRequest& request) {
    std::vector<json::object> listed = streams;
    if (const auto ids = request.query_values("user_id"); !ids.empty())
      listed = matching(listed, "user_id", ids);
    if (const auto games = request.query_values("game_id"); !games.empty())
      listed = matching(listed, "game_id", games);
    return pagedAnswer(pageOf(listed, request));
  }

  // Names have to match exactly, case included, unlike the logins in usersAnswer.
  json::object gamesAnswer(const ReceivedRequest& request) {
    const auto ids = request.query_values("id");
    const auto names = request.query_values("name");
    if (ids.empty() && names.empty()) throw BadRequest{"Missing required parameter id or name"};
    limitIds(ids.size() + names.size());
    json::array data;
    for (const auto& game : games) {
      if (contains(ids, field(game, "id")) || contains(names, field(game, "name")))
        data.push_back(game);
    }
    return {{"data", std::move(data)}};
  }

  json::object topGamesAnswer(const ReceivedRequest& request) {
    return pagedAnswer(pageOf(top_games, request));
  }

  // With both ids given, just the follows from the one to the other remain.
  json::object followsAnswer(const ReceivedRequest& request) {
    const auto from_id = request.query_value("from_id");
    const auto to_id = request.query_value("to_id");
    if (!from_id && !to_id) throw BadRequest{"A from_id or to_id must be provided"};
    std::vector<json::object> listed = follows;
    if (from_id) listed = matching(listed, "from_id", {*from_id});
    if (to_id) listed = matching(listed, "to_id", {*to_id});
    json::object answer = pagedAnswer(pageOf(listed, request));
    // Counts all matching follows, not those on this page: 45 matches in pages of 20 give 45 on
    // each page.
    if (follow_total) answer["total"] = listed.size();
    return answer;
  }
};

boost::json::object makeUser(const std::string& id, const std::string& login,
                             const std::string& display_name) {
  return {{"id", id},
          {"login", login},
          {"display_name", display_name.empty() ? login : display_name},
          {"type", ""},
          {"broadcaster_type", "partner"},
          {"description", "Streams every day."},
          {"profile_image_url",
           fmt::format("https://static-cdn.jtvnw.net/jtv_user_pictures/{}-profile_image.png", id)},
          {"offline_image_url", ""},
          {"view_count", 123456},
          {"created_at", "2013-06-03T19:12:02Z"}};
}

// Login and name are derived from the user id, "user42" and "User42" for "42", and are not looked
// up among the added users. The size placeholders in the thumbnail address are sent literally for
// the client to fill in.
boost::json::object makeVideo(const std::string& id, const std::string& user_id,
                              const std::string& title, const std::string& created_at) {
  return {{"id", id},
          {"stream_id", "39954187101"},
          {"user_id", user_id},
          {"user_login", "user" + user_id},
          {"user_name", "User" + user_id},
          {"title", title},
          {"description", ""},
          {"created_at", created_at},
          {"published_at", created_at},
          {"url", "https://www.twitch.tv/videos/" + id},
          {"thumbnail_url", "https://static-cdn.jtvnw.net/cf_vods/d2nvs31859zcd8/" + id +
                                "/thumb/thumb0-%{width}x%{height}.jpg"},
          {"viewable", "public"},
          {"view_count", 4321},
          {"language", "en"},
          {"type", "archive"},
          {"duration", "3h8m33s"},
          {"muted_segments", nullptr}};
}

// The game name is made from its id, such as "Game 33214", so it need not agree with a record
// added through add_game.
boost::json::object makeStream(const std::string& id, const std::string& user_id,
                               const std::string& title, const std::string& game_id) {
  return {{"id", id},
          {"user_id", user_id},
          {"user_login", "user" + user_id},
          {"user_name", "User" + user_id},
          {"game_id", game_id},
          {"game_name", "Game " + game_id},
          {"type", "live"},
          {"title", title},
          {"viewer_count", 78365},
          {"started_at", "2021-03-10T15:04:21Z"},
          {"language", "en"},
          {"thumbnail_url",
           "https://static-cdn.jtvnw.net/previews-ttv/live_user_u-{width}x{height}.jpg"},
          {"tag_ids", json::array()}};
}

// Doubled braces are fmt's escape; the address contains a literal {width}x{height}.
boost::json::object makeGame(const std::string& id, const std::string& name) {
  return {{"id", id},
          {"name", name},
          {"box_art_url",
           fmt::format("https://static-cdn.jtvnw.net/ttv-boxart/{}-{{width}}x{{height}}.jpg", id)}};
}

// The logins are the names in lower case, so a name that differs from its login in more than case
// needs the field changed afterwards.
boost::json::object makeFollow(const std::string& from_id, const std::string& from_name,
                               const std::string& to_id, const std::string& to_name) {
  return {{"from_id", from_id},
          {"from_login", lower(from_name)},
          {"from_name", from_name},
          {"to_id", to_id},
          {"to_login", lower(to_name)},
          {"to_name", to_name},
          {"followed_at", "2017-08-22T22:55:24Z"}};
}

// The routes hold the shared state and not `this`, so they can still answer after this object is
// gone. `path` reads `_prefix`, which is already set when the body runs.
HelixService::HelixService(Server& server, std::string prefix)
    : _server(server), _state(std::make_shared<State>()), _prefix(std::move(prefix)) {
  const auto serve = [this, &server](const std::string& endpoint, State::Answer answer) {
    server.route("GET", path(endpoint), [state = _state, answer](const ReceivedRequest& request) {
      return state->serve(request, answer);
    });
  };
  serve("users", &State::usersAnswer);
  serve("videos", &State::videosAnswer);
  serve("streams", &State::streamsAnswer);
  serve("games", &State::gamesAnswer);
  serve("games/top", &State::topGamesAnswer);
  serve("users/follows", &State::followsAnswer);
}

std::string HelixService::base_url() const {
  return _server.base_url() + _prefix;
}

// The slash is added here, so the prefix should begin with one but not end with one.
std::string HelixService::path(const std::string& endpoint) const {
  return fmt::format("{}/{}", _prefix, endpoint);
}

void HelixService::accept_token(const std::string& token) {
  const std::lock_guard lock(_state->mutex);
  _state->tokens.insert(token);
}

void HelixService::revoke_token(const std::string& token) {
  const std::lock_guard lock(_state->mutex);
  _state->tokens.erase(token);
}

void HelixService::allow_anonymous(bool allow) {
  const std::lock_guard lock(_state->mutex);
  _state->anonymous = allow;
}

void HelixService::send_follow_total(bool send) {
  const std::lock_guard lock(_state->mutex);
  _state->follow_total = send;
}

// `list` selects the vector of State to append to. The lock is taken here, so a caller must not
// already hold the mutex.
void HelixService::add(std::vector<boost::json::object> State::*list, boost::json::object record) {
  const std::lock_guard lock(_state->mutex);
  ((*_state).*list).push_back(std::move(record));
}

void HelixService::add_user(boost::json::object user) {
  add(&State::users, std::move(user));
}

void HelixService::add_video(boost::json::object video) {
  add(&State::videos, std::move(video));
}

// Cursors are plain indexes, so an insertion between two page requests shifts the list: the record
// that was last on page one is also first on page two.
void HelixService::add_newest_video(boost::json::object video) {
  const std::lock_guard lock(_state->mutex);
  _state->videos.insert(_state->videos.begin(), std::move(video));
}

// The record itself stays in `videos`. The id is remembered for good, so adding a video with the
// same id later does not make it found by id again.
void HelixService::delete_video(const std::string& id) {
  const std::lock_guard lock(_state->mutex);
  _state->deleted_videos.insert(id);
}

void HelixService::add_stream(boost::json::object stream) {
  add(&State::streams, std::move(stream));
}

void HelixService::remove_stream(const std::string& id) {
  const std::lock_guard lock(_state->mutex);
  std::erase_if(_state->streams,
                [&](const json::object& stream) { return field(stream, "id") == id; });
}

void HelixService::add_game(boost::json::object game) {
  add(&State::games, std::move(game));
}

// Kept apart from `games`: a game that should also be found by id or name has to be added with
// add_game too.
void HelixService::add_top_game(boost::json::object game) {
  add(&State::top_games, std::move(game));
}

void HelixService::add_follow(boost::json::object follow) {
  add(&State::follows, std::move(follow));
}

}  // namespace velorin::sandbox
