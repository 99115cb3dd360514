/*
 * Turns a sample world into the answers of a simulated Twitch. The constructor sets the
 * credentials, makes the live video if one is wanted, registers each channel's user, videos,
 * replays, emotes and chatters, adds the picture and page routes, and starts the live stream last.
 * The addresses put into records and returned by addresses() lead back to routes on the same
 * server. Replay pages and pictures are made when requested, from world data that must not change
 * once served.
 */
#include "sandbox/simulated_twitch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <boost/json/serialize.hpp>
#include <cctype>
#include <chrono>

#include "common/text.h"
#include "sandbox/artwork.h"
#include "sandbox/world_time.h"

namespace velorin::sandbox {
namespace {

// These prefixes serve both to register routes and to build the addresses handed out, so the two
// sides agree as long as both use the constants.
constexpr std::string_view kBttvCdn = "/bttv-cdn/";
constexpr std::string_view kFfzCdn = "/ffz-cdn/emote/";
// Twitch's emote CDN: {base}emoticons/v2/{id}/default/dark/1.0
constexpr std::string_view kTwitchCdn = "/twitch-cdn/";
// Must remain kTwitchCdn followed by "emoticons/v2/", because clients get kTwitchCdn as their base
// and add the rest themselves.
constexpr std::string_view kTwitchEmotes = "/twitch-cdn/emoticons/v2/";
constexpr std::string_view kThumbnails = "/vod-cdn/";
constexpr std::string_view kProfiles = "/profile/";
constexpr std::string_view kVideoPages = "/videos/";
// The answer of the chat replay interface to an application since it was closed to them.
constexpr std::string_view kReplayRefusedBody =
    R"({"error":"Not Found","status":404,"message":"The v5 API is deprecated and will be )"
    R"(shutdown on February 28, 2022. Applications that have not accessed v5 before July 15, )"
    R"(2021 no longer have access to v5. Please migrate to the Twitch API: )"
    R"(https://dev.twitch.tv/docs/api"})";
// Emotes are drawn at this one size, whatever scale the path names, since only the id is read from
// it.
constexpr int kEmoteSize = 28;
// Upper limit for a width or height taken from a path, which bounds the drawing that one request
// can ask for.
constexpr int kLargestPicture = 640;

Reply pictureReply(const Picture& picture) {
  Reply reply;
  reply.headers.add("Content-Type", "image/png");
  reply.headers.add("Cache-Control", "max-age=3600");
  reply.body = std::make_shared<const std::string>(picture.png());
  return reply;
}

// The part of a path after `prefix` up to the next "/", or the rest.
std::string firstSegment(std::string_view path, std::string_view prefix) {
  // Cuts by length without comparing, so the path must already start with the prefix, as the
  // prefix routes ensure. "/ffz-cdn/emote/12/1" with kFfzCdn gives "12".
  const std::string_view rest = path.substr(prefix.size());
  return std::string(rest.substr(0, rest.find('/')));
}

// Reads "<id>-<width>x<height>.png"; the sizes are held to a sensible range.
struct SizedName {
  std::string id;
  int width = 0;
  int height = 0;
};
// Searches from the end, so an id may itself contain "-" or "x". "77-320x180.png" gives id 77, 320
// by 180, and "77-5000x10.png" gives 640 by 16. An "x" that stands only before the last dash is
// refused.
std::optional<SizedName> sizedName(std::string_view name) {
  if (!name.ends_with(".png")) return std::nullopt;
  name.remove_suffix(4);
  const auto dash = name.rfind('-');
  const auto times = name.rfind('x');
  if (dash == std::string_view::npos || times == std::string_view::npos || times < dash)
    return std::nullopt;
  const auto width = common::parseWholeNumber(name.substr(dash + 1, times - dash - 1));
  const auto height = common::parseWholeNumber(name.substr(times + 1));
  if (!width || !height) return std::nullopt;
  // The sizes are clamped while still 64-bit, before the cast to int, so a huge number ends at the
  // limit instead of overflowing.
  return SizedName{std::string(name.substr(0, dash)),
                   static_cast<int>(std::clamp<std::int64_t>(*width, 16, kLargestPicture)),
                   static_cast<int>(std::clamp<std::int64_t>(*height, 16, kLargestPicture))};
}

std::string lowerCase(std::string text) {
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// The order matters: the live video must exist before servePictures captures its pointer and
// before videoRecord compares against it, and startLive comes last because it hands Helix, already
// filled, to the live stream.
SimulatedTwitch::SimulatedTwitch(World world, std::optional<LiveOptions> live)
    : _world(std::make_shared<const World>(std::move(world))) {
  _tokens.set_credentials(_world->clientId, _world->secret);
  if (live) {
    // Zero means "now", cut to whole seconds: 1700000000987 becomes 1700000000000. The value is
    // written back into the options, so the video and the LiveStream share one start time.
    if (live->startedMs == 0) {
      live->startedMs = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count() *
                        1000;
    }
    _liveVideo = std::make_unique<const WorldVideo>(
        makeLiveVideo(_world->preloadedChannel(), live->startedMs));
  }
  for (const auto& channel : _world->channels)
    serveChannel(channel);
  servePictures();
  if (live) startLive(*live);
}

// Needs _liveVideo to be set. The chat service is made before the LiveStream, which takes a
// reference to it. The video's record is handed to the stream and not added to Helix here.
void SimulatedTwitch::startLive(LiveOptions options) {
  const WorldChannel& channel = _world->preloadedChannel();
  serveReplay(channel, *_liveVideo);
  _chat = std::make_unique<ChatService>();
  _live = std::make_unique<LiveStream>(channel, *_liveVideo, options,
                                       videoRecord(channel, *_liveVideo, 0), _helix, *_chat);
}

boost::json::object SimulatedTwitch::videoRecord(const WorldChannel& channel,
                                                 const WorldVideo& video, std::size_t rank) const {
  const std::string base = _server.base_url();
  auto record = makeVideo(video.id, std::to_string(channel.id), video.title, video.createdAt);
  // The live video is recognised by its address, and its stream id comes from its start time.
  // Others derive one from the video id, which must be numeric: 1234567890 % 1000000 is 567890,
  // giving 40000567890.
  record["stream_id"] = _liveVideo && &video == _liveVideo.get()
                            ? liveStreamId(epochSeconds(video.createdAt) * 1000)
                            : std::to_string(40000000000 + std::stoll(video.id) % 1000000);
  record["user_login"] = channel.login;
  record["user_name"] = channel.displayName;
  record["description"] =
      fmt::format("A past broadcast of {} in the sandbox.", channel.displayName);
  record["url"] = base + std::string(kVideoPages) + video.id;
  // The doubled braces leave the literal placeholders %{width} and %{height} in the address. Once
  // a client fills them in, the name has the form that sizedName reads, such as "77-320x180.png".
  record["thumbnail_url"] =
      fmt::format("{}{}{}-%{{width}}x%{{height}}.png", base, kThumbnails, video.id);
  // Newer videos get more views: with 100 chatters, rank 0 gives 3600 and rank 1 gives 3300. The
  // rank must stay at 12 or below, because the subtraction is unsigned.
  record["view_count"] = static_cast<std::int64_t>(channel.chatterCount * (12 - rank) * 3);
  record["duration"] = video.durationText();
  return record;
}

config::ServiceAddresses SimulatedTwitch::addresses() const {
  config::ServiceAddresses addresses;
  addresses.oauthUrl = _tokens.base_url();
  // The server's base address has no trailing slash, so one is added here; the CDN addresses below
  // get theirs from the constants.
  addresses.helixUrl = _helix.base_url() + "/";
  addresses.v5Url = _v5.base_url() + "/";
  addresses.tmiUrl = _tmi.base_url() + "/";
  addresses.bttvApiUrl = _emotes.bttv_api_url();
  addresses.bttvCdnUrl = _server.base_url() + std::string(kBttvCdn);
  addresses.subEmotesUrl = _emotes.sub_emotes_url();
  addresses.ffzApiUrl = _emotes.ffz_api_url();
  addresses.twitchEmoteCdnUrl = _server.base_url() + std::string(kTwitchCdn);
  if (_chat) {
    const auto server = _chat->endpoint();
    addresses.chatHost = server.address;
    addresses.chatPort = server.port;
  }
  return addresses;
}

void SimulatedTwitch::serveChannel(const WorldChannel& channel) {
  const std::string base = _server.base_url();
  const std::string userId = std::to_string(channel.id);
  auto user = makeUser(userId, channel.login, channel.displayName);
  user["description"] = channel.description;
  user["profile_image_url"] = fmt::format("{}{}{}-300x300.png", base, kProfiles, userId);
  user["view_count"] = 1000 + channel.chatterCount * 137;
  _helix.add_user(std::move(user));

  // The position in channel.videos is the rank, so the list must have the newest first. A deleted
  // video takes a rank too and leaves the view counts of the others as they are.
  std::size_t n = 0;
  for (const auto& video : channel.videos) {
    _helix.add_video(videoRecord(channel, video, n++));
    if (video.deleted) _helix.delete_video(video.id);
    serveReplay(channel, video);
  }

  std::vector<EmoteServices::BttvEmote> bttv;
  std::vector<EmoteServices::SubEmote> subscriber;
  std::vector<EmoteServices::FfzEmote> ffz;
  for (const auto& emote : channel.emotes) {
    switch (emote.source) {
      case EmoteSource::BetterTtv:
        bttv.emplace_back(emote.code, emote.id);
        break;
      case EmoteSource::Subscriber:
        subscriber.emplace_back(emote.code, emote.id);
        break;
      case EmoteSource::FrankerFaceZ:
        // FrankerFaceZ entries carry a full image address where the other two carry an id. The
        // "/1" at its end is ignored by the picture route, which reads only the first segment.
        ffz.emplace_back(emote.code, fmt::format("{}{}{}/1", base, kFfzCdn, emote.id));
        break;
    }
  }
  _emotes.set_bttv(channel.id, bttv);
  _emotes.set_sub_emotes_with_ids(channel.id, subscriber);
  _emotes.set_ffz(channel.login, channel.frankerFaceZSet, ffz);

  std::vector<std::string> viewers;
  // Lists at most 60 viewers, with name indexes 3, 10, 17 and so on up to 416. The series never
  // hits 1 or 2, the indexes used for the vip and the moderator below.
  for (std::size_t i = 0; i < std::min<std::size_t>(60, channel.chatterCount); ++i)
    viewers.push_back(lowerCase(channel.chatterName(i * 7 + 3)));
  _tmi.set_chatters(
      channel.login,
      makeChattersAnswer({{"broadcaster", {channel.login}},
                          {"vips", {lowerCase(channel.chatterName(1))}},
                          {"moderators", {"nightbot", lowerCase(channel.chatterName(2))}},
                          {"staff", {}},
                          {"admins", {}},
                          {"global_mods", {}},
                          {"viewers", viewers}}));
}

// Deletion is checked before refusal, so a video marked as both answers that it does not exist.
// The paged replay keeps references to the channel and video, so they must belong to the world or
// be the live video, never temporaries.
void SimulatedTwitch::serveReplay(const WorldChannel& channel, const WorldVideo& video) {
  if (video.deleted) {
    _server.route("GET", _v5.comments_path(video.id), [](const ReceivedRequest&) {
      return Reply::json(R"({"error":"Not Found","status":404,"message":"Vod does not exist"})",
                         404);
    });
    return;
  }
  if (video.replayRefused) {
    // As Twitch answers an application that asks for a chat replay today.
    _server.route("GET", _v5.comments_path(video.id), [](const ReceivedRequest&) {
      return Reply::json(std::string(kReplayRefusedBody), 404);
    });
    return;
  }
  V5Service::PageFault fault;
  if (video.pageFailingOnce) {
    // The connection breaks in the middle of this page the first time it is asked for.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    // The page is compared first, so requests for other pages do not use up the failure. exchange
    // returns the old value: false the first time, which breaks the reply, and true from then on,
    // which lets the normal page through. The flag is shared because std::function needs a
    // copyable target and an atomic is not one.
    fault = [failed, page = *video.pageFailingOnce](std::size_t index) -> std::optional<Reply> {
      if (index != page || failed->exchange(true)) return std::nullopt;
      // The padding makes the body 4111 bytes long, so dropping after 64 falls well inside it and
      // the client sees a broken transfer, not a short page.
      Reply broken = Reply::json(R"({"comments":[)" + std::string(4096, ' ') + "]}");
      broken.drop_after_body_bytes = 64;
      return broken;
    };
  }
  // Each page is generated when it is requested. The captured world pointer keeps the world's
  // channels and videos alive for as long as this callback exists.
  _v5.add_paged_replay(
      video.id, video.pageCount(),
      [world = _world, &channel, &video](std::size_t page) {
        return video.commentsPage(channel, page);
      },
      std::move(fault));
}

void SimulatedTwitch::servePictures() {
  const auto world = _world;
  // The world's videos and the live stream's VOD (which outlives the server's routes).
  const auto findVideo =
      [world, live = _liveVideo.get()](
          std::string_view id) -> std::pair<const WorldChannel*, const WorldVideo*> {
    if (live && live->id == id) return {&world->preloadedChannel(), live};
    for (const auto& channel : world->channels)
      if (const WorldVideo* video = channel.findVideo(id)) return {&channel, video};
    return {nullptr, nullptr};
  };
  // Looks through the channels in order without regard to the emote's source, so the three CDN
  // routes share one set of ids and the first match is drawn.
  const auto emoteReply = [world](const std::string& id) {
    for (const auto& channel : world->channels)
      if (const WorldEmote* emote = channel.findEmote(id))
        return pictureReply(drawEmote(*emote, kEmoteSize));
    return Reply::text(404, "no such emote");
  };
  _server.route_prefix("GET", std::string(kBttvCdn) + "emote/",
                       [emoteReply](const ReceivedRequest& request) {
                         // The literal must be the same text as the prefix registered above, since
                         // firstSegment removes exactly its length.
                         return emoteReply(firstSegment(request.path, "/bttv-cdn/emote/"));
                       });
  _server.route_prefix("GET", std::string(kFfzCdn), [emoteReply](const ReceivedRequest& request) {
    return emoteReply(firstSegment(request.path, kFfzCdn));
  });
  _server.route_prefix("GET", std::string(kTwitchEmotes),
                       [emoteReply](const ReceivedRequest& request) {
                         return emoteReply(firstSegment(request.path, kTwitchEmotes));
                       });
  _server.route_prefix(
      "GET", std::string(kThumbnails), [findVideo](const ReceivedRequest& request) {
        const auto name = sizedName(std::string_view(request.path).substr(kThumbnails.size()));
        // A malformed name and an unknown video end in the same 404.
        if (name) {
          const auto [channel, video] = findVideo(name->id);
          if (video)
            return pictureReply(drawThumbnail(*channel, *video, name->width, name->height));
        }
        return Reply::text(404, "no such thumbnail");
      });
  _server.route_prefix("GET", std::string(kProfiles), [world](const ReceivedRequest& request) {
    const auto name = sizedName(std::string_view(request.path).substr(kProfiles.size()));
    // Channels are looked up by number, so an id that does not parse is treated like an unknown
    // channel and gets the 404.
    const auto id = name ? common::parseWholeNumber(name->id) : std::nullopt;
    if (const WorldChannel* channel = id ? world->findChannel(*id) : nullptr)
      return pictureReply(drawProfile(*channel, std::min(name->width, name->height)));
    return Reply::text(404, "no such profile picture");
  });
  _server.route_prefix(
      "GET", std::string(kVideoPages), [findVideo](const ReceivedRequest& request) {
        // Only the first segment counts, so anything after a further "/" is ignored.
        const auto [channel, video] = findVideo(firstSegment(request.path, kVideoPages));
        if (!video) return Reply::text(404, "no such video");
        Reply reply = Reply::text(
            200, fmt::format("<!DOCTYPE html><title>{0}</title><h1>{0}</h1><p>{1}, {2}: a "
                             "simulated broadcast of the sandbox. Its video is not simulated, "
                             "only its chat replay.</p>",
                             video->title, channel->displayName, video->durationText()));
        // Replaces the text/plain type that Reply::text put in, so that a browser renders the page
        // instead of showing its markup.
        reply.headers.set("Content-Type", "text/html; charset=utf-8");
        return reply;
      });
}

}  // namespace velorin::sandbox
