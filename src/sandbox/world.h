#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velorin::sandbox {

// What an emote means to the chat; the first four are the moments the world scripts.
enum class Mood { Laughter, Hype, Sadness, Surprise, Neutral };
std::string_view moodName(Mood mood);
// The moods whose moments the world scripts.
inline constexpr std::array SCRIPTED_MOODS = {Mood::Laughter, Mood::Hype, Mood::Sadness,
                                              Mood::Surprise};

// The emote service that offers an emote.
enum class EmoteSource { BetterTtv, Subscriber, FrankerFaceZ };

struct WorldEmote {
  std::string code;
  std::string id;  // the service's id of the emote
  EmoteSource source = EmoteSource::BetterTtv;
  Mood mood = Mood::Neutral;
};

// A stretch of a chat replay that the world scripts, in whole seconds into the VOD: its
// first emote message is posted within second `start` and its last within second
// `start + length`.
struct ScriptedMoment {
  enum class Kind {
    // Most of the chat posts the mood's emotes: the detector records it.
    Burst,
    // Two messages in five carry the emotes: too few for the detector.
    ThinReaction,
    // The emotes come in messages longer than the job reads.
    LongMessages,
    // Chat bots and "!" commands post the emotes; the job skips them.
    BotSpam,
    // One message with an emote amid ordinary chat.
    Stray,
  };
  Kind kind = Kind::Burst;
  Mood mood = Mood::Laughter;
  std::int64_t start = 0;
  std::int64_t length = 0;
  double rate = 0;  // messages a second within the moment

  // Whether the moment should be found as a highlight.
  bool isHighlight() const { return kind == Kind::Burst; }
};

std::string_view kindName(ScriptedMoment::Kind kind);

struct WorldChannel;

// One chat message of a broadcast, before it is written in any form (a replay comment, a
// live chat line).
struct WorldMessage {
  std::int64_t millisecond = 0;  // into the broadcast
  std::string id;
  std::string displayName;
  std::string login;
  std::string userId;
  std::string body;
  std::uint32_t colour = 0;  // 0xRRGGBB
};

// One past broadcast and the script of its chat replay.
struct WorldVideo {
  std::string id;
  std::string title;
  std::string createdAt;      // "YYYY-MM-DDTHH:MM:SSZ"
  std::int64_t duration = 0;  // seconds
  std::uint64_t seed = 0;
  double chatRate = 0;                  // ordinary messages a second, on average
  std::int64_t pageSeconds = 60;        // each replay page covers this many seconds
  std::vector<ScriptedMoment> moments;  // in time order
  bool deleted = false;        // deleted after it was listed: Helix no longer finds it, no replay
  bool replayRefused = false;  // Twitch refuses its chat replay to applications (404)
  std::optional<std::size_t> pageFailingOnce;  // the replay breaks once at this page

  // "8h0m0s", as Twitch writes durations.
  std::string durationText() const;
  std::size_t pageCount() const;
  // The comments of replay page `page`, in time order, as the JSON array the v5 service
  // sends. Each page is generated on its own from the video's seed: no page depends on
  // another being generated first.
  std::string commentsPage(const WorldChannel& channel, std::size_t page) const;
  // The messages of replay page `page`, in time order: those that commentsPage writes.
  std::vector<WorldMessage> messages(const WorldChannel& channel, std::size_t page) const;
};

struct WorldChannel {
  std::int64_t id = 0;
  std::string login;
  std::string displayName;
  std::string description;
  double hue = 0;  // the channel's colour in pictures
  std::int64_t frankerFaceZSet = 0;
  std::size_t chatterCount = 0;  // how many different viewers chat
  std::vector<WorldEmote> emotes;
  std::vector<WorldVideo> videos;  // the newest first

  std::vector<std::string> emotesOf(Mood mood) const;
  const WorldEmote* findEmote(std::string_view id) const;
  const WorldVideo* findVideo(std::string_view id) const;
  // The display name of the n-th chatter of the channel (made up, never a bot's).
  std::string chatterName(std::size_t n) const;
};

// The sandbox's sample world: three channels of different sizes with their emotes, VODs
// and scripted chat replays. Everything is derived from a seed, so every start serves the
// same world; chat replays are generated page by page when asked for.
struct World {
  static constexpr std::uint64_t DEFAULT_SEED = 20261216;

  std::string clientId;
  std::string secret;
  std::vector<WorldChannel> channels;  // the big channel first, then the middle and the small

  const WorldChannel* findChannel(std::int64_t id) const;
  // The channel that the sandbox's channel list holds from the start, and its categories
  // (type name and emotes).
  const WorldChannel& preloadedChannel() const;
  std::vector<std::pair<std::string, std::vector<std::string>>> preloadedCategories() const;
};

World makeWorld(std::uint64_t seed = World::DEFAULT_SEED);

}  // namespace velorin::sandbox
