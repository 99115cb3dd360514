// A small Twitch world for the browser tests: the fake token service, Helix, the three emote
// services and an image host on one loopback server, the chat replays on another. It writes
// config/services.ini into the folder given as its argument, so that the program started
// there talks to it, prints "Fake Twitch is ready" and then takes commands on its standard
// input, one a line, answering each with "ok" and the command:
//
//   pages VIDEO N   lets N more chat replay pages of VIDEO through (the first page of every
//                   replay is free; every later one waits for a permit, so a test sees an
//                   analysis part-way through without depending on timing)
//   fail VIDEO STATUS
//                   the next chat replay page of VIDEO that waits for a permit is answered
//                   with STATUS instead
//   drop VIDEO      the connection of the next chat replay page of VIDEO that waits for a
//                   permit breaks in the middle of its answer
//   token STATUS    the token service answers every grant with STATUS (0: grants again)
//
// It ends when its standard input closes.
#include <fmt/format.h>
#include <boost/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sandbox/emote_services.h"
#include "sandbox/helix_service.h"
#include "sandbox/picture.h"
#include "sandbox/server.h"
#include "sandbox/token_service.h"
#include "sandbox/v5_service.h"

namespace {

namespace json = boost::json;
using namespace velorin::sandbox;

// --- Images: small pictures drawn here, so the pages never reach out for one. ---

// A round face in `colour` with two eyes and a smile: an emote or an avatar.
std::string face(int size, Colour colour) {
  Picture picture(size, size, {}, 0);
  const double r = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double dx = (x + 0.5 - r) / r, dy = (y + 0.5 - r) / r;
      const double d = dx * dx + dy * dy;
      const bool eye = ((dx + 0.35) * (dx + 0.35) + (dy + 0.25) * (dy + 0.25) < 0.018) ||
                       ((dx - 0.35) * (dx - 0.35) + (dy + 0.25) * (dy + 0.25) < 0.018);
      const bool smile = dy > 0.15 && d > 0.25 && d < 0.4 && dy > std::abs(dx) * 0.5;
      if (d <= 1.0) picture.set(x, y, eye || smile ? Colour{30, 24, 40} : colour);
    }
  return picture.png();
}

// A 16:9 gradient between two colours: a VOD thumbnail.
std::string thumbnail(Colour from, Colour to) {
  constexpr int width = 160, height = 90;
  Picture picture(width, height, from);
  const auto mix = [](std::uint8_t a, std::uint8_t b, double t) {
    return static_cast<std::uint8_t>(a + (b - a) * t);
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double t = (x + y) / double(width + height);
      picture.set(
          x, y,
          {mix(from.red, to.red, t), mix(from.green, to.green, t), mix(from.blue, to.blue, t)});
    }
  return picture.png();
}

void serveImage(Server& server, const std::string& path, std::string png) {
  Reply reply;
  reply.headers.add("Content-Type", "image/png");
  reply.body = std::make_shared<const std::string>(std::move(png));
  server.script("GET", path, {reply});
}

// --- Chat replays whose pages wait for permits. ---

// A page that waits for a permit is held without holding up the replay server: the other
// replays' pages, and the first pages of every replay, are served meanwhile.
class GatedReplays {
 public:
  explicit GatedReplays(Server& server) : server_(server) {}

  // Serves the replay of `video`, one page per element; the first page is free.
  void add(const std::string& video, std::vector<json::array> pages) {
    auto bodies = std::make_shared<std::vector<std::string>>();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      std::string body = R"({"comments":)" + json::serialize(pages[i]);
      if (i + 1 < pages.size()) body += fmt::format(R"(,"_next":"page-{}")", i + 1);
      bodies->push_back(body + "}");
    }
    server_.route_deferred(
        "GET", fmt::format("/v5/videos/{}/comments", video),
        [this, video, bodies](const ReceivedRequest& request, Responder respond) {
          const std::string cursor = request.query_value("cursor").value_or("");
          if (cursor.empty()) return respond(Reply::json(bodies->front()));
          std::size_t index = 0;
          if (cursor.starts_with("page-")) index = std::stoul(cursor.substr(5));
          if (index == 0 || index >= bodies->size()) return respond(Reply::json("{}", 400));
          queue(video, {Reply::json((*bodies)[index]), std::move(respond)});
        });
  }

  void allow(const std::string& video, int pages) {
    std::vector<Answer> due;
    {
      const std::lock_guard lock(mutex_);
      gates_[video].permits += pages;
      due = release(gates_[video]);
    }
    answer(std::move(due));
  }

  // Fails a page with a broken connection instead of a status.
  static constexpr int kDrop = -1;

  // The next page of `video` that waits for a permit gets one and is answered with `status`
  // (or kDrop).
  void fail(const std::string& video, int status) {
    std::vector<Answer> due;
    {
      const std::lock_guard lock(mutex_);
      auto& gate = gates_[video];
      gate.failure = status;
      ++gate.permits;
      due = release(gate);
    }
    answer(std::move(due));
  }

 private:
  struct Answer {
    Reply reply;
    Responder respond;
  };
  struct Gate {
    int permits = 0;
    int failure = 0;  // the status of the next page let through, or 0
    std::deque<Answer> waiting;
  };

  void queue(const std::string& video, Answer page) {
    std::vector<Answer> due;
    {
      const std::lock_guard lock(mutex_);
      auto& gate = gates_[video];
      gate.waiting.push_back(std::move(page));
      due = release(gate);
    }
    answer(std::move(due));
  }

  // The waiting pages that permits let through, in the order they came.
  static std::vector<Answer> release(Gate& gate) {
    std::vector<Answer> due;
    while (gate.permits > 0 && !gate.waiting.empty()) {
      --gate.permits;
      Answer page = std::move(gate.waiting.front());
      gate.waiting.pop_front();
      if (const int status = std::exchange(gate.failure, 0); status == kDrop) {
        page.reply.drop_after_body_bytes = page.reply.body->size() / 2;
      } else if (status != 0) {
        page.reply = Reply::json(R"({"error":"Internal Server Error"})", status);
      }
      due.push_back(std::move(page));
    }
    return due;
  }

  static void answer(std::vector<Answer> due) {
    for (auto& page : due)
      page.respond(std::move(page.reply));
  }

  Server& server_;
  std::mutex mutex_;
  std::map<std::string, Gate> gates_;
};

// A comment `second` seconds after 18:00:00 on 14 December 2026, the start of every VOD here.
json::object comment(std::size_t n, int second, const std::string& body) {
  auto record = makeComment(n, body,
                            fmt::format("2026-12-14T{:02}:{:02}:{:02}.000Z", 18 + second / 3600,
                                        second / 60 % 60, second % 60));
  record["content_offset_seconds"] = second;
  return record;
}

// Chat that laughs: 8 messages of `emote` a second apart from `second`, then 7 others.
json::array burst(std::size_t& n, int second, const std::string& emote) {
  json::array page;
  for (int i = 0; i < 8; ++i)
    page.push_back(comment(n++, second + i, emote));
  for (int i = 0; i < 7; ++i)
    page.push_back(comment(n++, second + 8 + i * 5, i % 2 ? "nice" : "what a run"));
  return page;
}

json::array calmChat(std::size_t& n, int second) {
  json::array page;
  for (int i = 0; i < 10; ++i)
    page.push_back(comment(n++, second + i * 30, i % 3 ? "hello chat" : "gl on the run"));
  return page;
}

// A VOD whose chat laughs at 1 minute, at 10 minutes and at 2 hours.
std::vector<json::array> laughingReplay() {
  std::size_t n = 0;
  return {burst(n, 60, "KEKW"), calmChat(n, 300),       burst(n, 600, "KEKW"),
          calmChat(n, 3000),    burst(n, 7200, "KEKW"), calmChat(n, 9000)};
}

// A VOD of highlights for the results pages: a laugh at 10 minutes, a long hype at 20
// minutes, calm chat, a second laugh at 30 minutes. Every burst is recorded: each
// category's first one outweighs all the chat before it.
std::vector<json::array> highlightsReplay() {
  std::size_t n = 0;
  auto firstLaugh = burst(n, 600, "KEKW");
  json::array hype;
  for (int i = 0; i < 30; ++i)
    hype.push_back(comment(n++, 1200 + i, i % 3 ? "reelHype" : "reelHype reelHype"));
  for (int i = 0; i < 7; ++i)
    hype.push_back(comment(n++, 1230 + i * 5, "what a run"));
  auto calm = calmChat(n, 1300);
  auto secondLaugh = burst(n, 1800, "KEKW");
  return {firstLaugh, hype, calm, secondLaugh, calmChat(n, 2000)};
}

// A VOD with one laugh at 10 minutes.
std::vector<json::array> shortLaughReplay() {
  std::size_t n = 0;
  return {burst(n, 600, "KEKW")};
}

struct Streamer {
  std::string id, login, name, description;
  Colour colour;
};

void writeServicesFile(const std::filesystem::path& folder, const Server& main,
                       const Server& replays, const TokenService& tokens, const HelixService& helix,
                       const EmoteServices& emotes) {
  std::filesystem::create_directories(folder / "config");
  std::ofstream file(folder / "config" / "services.ini");
  file << fmt::format(
      "[services]\noauth_url = {}\nhelix_url = {}/\nv5_url = {}/v5/\nbttv_api_url = {}\n"
      "bttv_cdn_url = {}/cdn/\nsub_emotes_url = {}\nffz_api_url = {}\ntmi_url = {}/tmi/\n"
      "twitch_emote_cdn_url = {}/twitch-cdn/\n[ui]\nwindow = none\n",
      tokens.base_url(), helix.base_url(), replays.base_url(), emotes.bttv_api_url(),
      main.base_url(), emotes.sub_emotes_url(), emotes.ffz_api_url(), main.base_url(),
      main.base_url());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  Server main;
  Server replayServer;
  HelixService helix(main);
  TokenService tokens(main, helix);
  EmoteServices emotes(main);
  GatedReplays replays(replayServer);

  const std::vector<Streamer> streamers{
      {"111",
       "velostreamer",
       "VeloStreamer",
       "Speedruns, marathons and a chat that laughs a lot.",
       {155, 108, 255}},
      {"222", "quietgarden", "QuietGarden", "Slow games and a calm chat.", {95, 211, 141}},
      {"333",
       "highlightreel",
       "HighlightReel",
       "Short VODs, loud chat: the results pages' channel.",
       {255, 180, 77}},
  };
  for (const auto& streamer : streamers) {
    auto user = makeUser(streamer.id, streamer.login, streamer.name);
    user["description"] = streamer.description;
    user["profile_image_url"] = fmt::format("{}/img/avatar/{}.png", main.base_url(), streamer.id);
    helix.add_user(std::move(user));
    serveImage(main, fmt::format("/img/avatar/{}.png", streamer.id), face(64, streamer.colour));
  }

  const std::vector<std::pair<std::string, Colour>> bttv{
      {"KEKW", {255, 196, 64}}, {"catJAM", {180, 180, 190}}, {"OMEGALUL", {250, 120, 90}}};
  std::vector<EmoteServices::BttvEmote> bttvEmotes;
  for (std::size_t i = 0; i < bttv.size(); ++i) {
    const std::string id = fmt::format("5e{:022}", i + 1);
    bttvEmotes.emplace_back(bttv[i].first, id);
    serveImage(main, fmt::format("/cdn/emote/{}/1x", id), face(28, bttv[i].second));
  }
  emotes.set_bttv(111, bttvEmotes);
  // veloLove's picture is on the CDN; veloHype's is missing (404).
  emotes.set_sub_emotes_with_ids(111, {{"veloHype", "301"}, {"veloLove", "302"}});
  serveImage(main, "/twitch-cdn/emoticons/v2/302/default/dark/1.0", face(28, {255, 105, 180}));
  const std::vector<std::pair<std::string, Colour>> ffz{
      {"LULW", {120, 200, 255}}, {"monkaW", {120, 220, 120}}, {"PepeHands", {90, 170, 90}}};
  std::vector<EmoteServices::FfzEmote> ffzEmotes;
  for (const auto& [name, colour] : ffz) {
    const std::string path = "/img/ffz/" + name + ".png";
    ffzEmotes.emplace_back(name, main.base_url() + path);
    serveImage(main, path, face(28, colour));
  }
  emotes.set_ffz("velostreamer", 7, ffzEmotes);
  emotes.set_bttv(222, {});
  emotes.set_sub_emotes(222, {"gardenWave"});
  emotes.set_ffz("quietgarden", 9, {});
  emotes.set_bttv(333, {});
  emotes.set_sub_emotes(333, {"reelHype"});
  emotes.set_ffz("highlightreel", 11, {});

  struct Vod {
    std::string id, title, duration;
    bool hasThumbnail;
    Colour from, to;
  };
  const std::vector<Vod> vods{
      {"1003", "Any% world record attempts", "3h8m33s", true, {60, 40, 120}, {200, 90, 160}},
      {"1002", "Chill chat Sunday", "1h45m10s", false, {}, {}},
      {"1001", "Marathon day 1", "5h2m0s", true, {30, 90, 120}, {120, 200, 160}},
  };
  for (const auto& vod : vods) {
    auto video = makeVideo(vod.id, "111", vod.title, "2026-12-14T18:00:00Z");
    video["user_login"] = "velostreamer";
    video["user_name"] = "VeloStreamer";
    video["duration"] = vod.duration;
    video["url"] = fmt::format("{}/videos/{}", main.base_url(), vod.id);
    video["thumbnail_url"] =
        vod.hasThumbnail
            ? fmt::format("{}/img/thumb/{}-%{{width}}x%{{height}}.png", main.base_url(), vod.id)
            : "";
    if (vod.hasThumbnail)
      serveImage(main, fmt::format("/img/thumb/{}-300x300.png", vod.id),
                 thumbnail(vod.from, vod.to));
    helix.add_video(std::move(video));
    replays.add(vod.id, laughingReplay());
  }

  // The results pages' channel: VODs with known ranges.
  for (const auto& [id, title, duration, replay] :
       {std::tuple{"1004", "Speedrun highlights", "45m0s", highlightsReplay()},
        std::tuple{"1005", "Short laugh", "20m0s", shortLaughReplay()}}) {
    auto video = makeVideo(id, "333", title, "2026-12-14T18:00:00Z");
    video["user_login"] = "highlightreel";
    video["user_name"] = "HighlightReel";
    video["duration"] = duration;
    video["url"] = fmt::format("{}/videos/{}", main.base_url(), id);
    video["thumbnail_url"] =
        fmt::format("{}/img/thumb/{}-%{{width}}x%{{height}}.png", main.base_url(), id);
    serveImage(main, fmt::format("/img/thumb/{}-300x300.png", id),
               thumbnail({255, 180, 77}, {120, 40, 90}));
    helix.add_video(std::move(video));
    replays.add(id, replay);
  }

  writeServicesFile(argv[1], main, replayServer, tokens, helix, emotes);
  std::printf("Fake Twitch is ready\n");
  std::fflush(stdout);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "pages") {
      std::string video;
      int count = 0;
      words >> video >> count;
      replays.allow(video, count);
    } else if (command == "fail") {
      std::string video;
      int status = 0;
      words >> video >> status;
      replays.fail(video, status);
    } else if (command == "drop") {
      std::string video;
      words >> video;
      replays.fail(video, GatedReplays::kDrop);
    } else if (command == "token") {
      int status = 0;
      words >> status;
      tokens.fail_with(status);
    } else {
      std::printf("unknown command: %s\n", line.c_str());
      std::fflush(stdout);
      continue;
    }
    std::printf("ok %s\n", line.c_str());
    std::fflush(stdout);
  }
  // Replay pages may still wait for permits: end without ending the servers.
  std::fflush(stdout);
  std::_Exit(0);
}
