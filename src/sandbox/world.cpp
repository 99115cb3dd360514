/*
 * Builds the sandbox's sample data: channels with their emotes, past videos and the script of each
 * chat replay. makeWorld walks a fixed table of specs, copies the plain values, derives ids from
 * the channel's id and gives each video its own seed, from which its moments are scripted. Another
 * world seed therefore changes the video seeds and moments, but not the ids, titles or dates. Once
 * all channels are in place, three videos of the middle one are marked to misbehave. The lookups
 * scan in order and return pointers into the world's own vectors.
 */
#include "sandbox/world.h"

#include <fmt/format.h>

#include <functional>

#include "sandbox/moment_script.h"
#include "sandbox/seeded_random.h"
#include "sandbox/world_time.h"

namespace velorin::sandbox {
namespace {

// The 20 starts and 16 ends make 320 pairs. chatterName takes the sizes from the lists, so adding
// or moving a word renames many chatters.
const std::vector<std::string> kNameStarts = {
    "moss",  "pixel", "quiet",  "amber", "night", "rusty", "velvet", "paper", "cloud", "ember",
    "lunar", "fern",  "copper", "misty", "tiny",  "brave", "sleepy", "lucky", "jolly", "salty"};
const std::vector<std::string> kNameEnds = {"fox",   "otter",  "owl",   "wren",  "badger", "lynx",
                                            "moth",  "heron",  "newt",  "gecko", "panda",  "raven",
                                            "koala", "puffin", "bison", "crane"};

// Shifts the first letter by its distance from 'a', so it must be a lowercase ASCII letter, as it
// is in both word lists.
std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

struct EmoteSpec {
  const char* code;
  EmoteSource source;
  Mood mood;
};

using S = EmoteSource;
using M = Mood;

// The fixed part of a channel, written by hand; makeWorld turns it into a WorldChannel and adds
// the derived ids, dates, seeds and moments.
struct ChannelSpec {
  std::int64_t id;
  const char* login;
  const char* displayName;
  const char* description;
  double hue;
  double chatRate;
  // Together with chatRate this sets how many ordinary messages a page holds, about the same on
  // every channel: 6.0 × 15 = 90, 1.5 × 60 = 90 and 0.4 × 240 = 96.
  std::int64_t pageSeconds;
  std::size_t chatterCount;
  std::vector<EmoteSpec> emotes;
  std::vector<std::int64_t> videoMinutes;  // the newest first
  // Read with the index of videoMinutes, so there must be at least one title for each video
  // length.
  std::vector<const char*> titles;
  const char* newestDate;  // "YYYY-MM-DDTHH:MM:SSZ"
};

// The order matters: the channel at index 1 is the preloaded one and the one whose videos get the
// faults. Within a channel, the position of an emote or a video goes into its id.
std::vector<ChannelSpec> channelSpecs() {
  return {
      {71000001,
       "starlingarcade",
       "StarlingArcade",
       "Speedruns and co-op chaos, every evening. A simulated channel of the sandbox.",
       268,
       6.0,
       15,
       3000,
       {{"starLol", S::Subscriber, M::Laughter},    {"starHype", S::Subscriber, M::Hype},
        {"starSad", S::Subscriber, M::Sadness},     {"starWow", S::Subscriber, M::Surprise},
        {"starWave", S::Subscriber, M::Neutral},    {"starLove", S::Subscriber, M::Neutral},
        {"starGG", S::Subscriber, M::Neutral},      {"starCozy", S::Subscriber, M::Neutral},
        {"starCheer", S::Subscriber, M::Hype},      {"starSob", S::Subscriber, M::Sadness},
        {"starGasp", S::Subscriber, M::Surprise},   {"starYawn", S::Subscriber, M::Neutral},
        {"hahaBox", S::BetterTtv, M::Laughter},     {"rofloaf", S::BetterTtv, M::Laughter},
        {"giggleGus", S::BetterTtv, M::Laughter},   {"fireHands", S::BetterTtv, M::Hype},
        {"rocketUp", S::BetterTtv, M::Hype},        {"letsGooo", S::BetterTtv, M::Hype},
        {"rainCloud", S::BetterTtv, M::Sadness},    {"tearDrop", S::BetterTtv, M::Sadness},
        {"jawDrop", S::BetterTtv, M::Surprise},     {"eyesWide", S::BetterTtv, M::Surprise},
        {"vibeBob", S::BetterTtv, M::Neutral},      {"sipTea", S::BetterTtv, M::Neutral},
        {"clapClap", S::BetterTtv, M::Neutral},     {"snortle", S::FrankerFaceZ, M::Laughter},
        {"lolCat", S::FrankerFaceZ, M::Laughter},   {"hypeWave", S::FrankerFaceZ, M::Hype},
        {"bigFlex", S::FrankerFaceZ, M::Hype},      {"bluePaws", S::FrankerFaceZ, M::Sadness},
        {"oofSad", S::FrankerFaceZ, M::Sadness},    {"gaspy", S::FrankerFaceZ, M::Surprise},
        {"shockCat", S::FrankerFaceZ, M::Surprise}, {"nodNod", S::FrankerFaceZ, M::Neutral},
        {"typeCat", S::FrankerFaceZ, M::Neutral},   {"heartPop", S::FrankerFaceZ, M::Neutral}},
       {480, 300, 20, 210, 360, 120},
       {"8 hour marathon: every boss, no breaks", "Co-op chaos with friends",
        "Quick one: new patch first look", "Any% practice and a few resets", "Community game night",
        "Late stream, chill runs"},
       "2026-12-14T18:00:00Z"},
      {71000002,
       "mossykettle",
       "MossyKettle",
       "Cosy games, tea and a friendly chat. A simulated channel of the sandbox.",
       142,
       1.5,
       60,
       800,
       {{"mossLol", S::Subscriber, M::Laughter},    {"mossHype", S::Subscriber, M::Hype},
        {"mossCry", S::Subscriber, M::Sadness},     {"mossWow", S::Subscriber, M::Surprise},
        {"mossHi", S::Subscriber, M::Neutral},      {"mossTea", S::Subscriber, M::Neutral},
        {"mossGG", S::Subscriber, M::Neutral},      {"mossSob", S::Subscriber, M::Sadness},
        {"hahaBox", S::BetterTtv, M::Laughter},     {"rofloaf", S::BetterTtv, M::Laughter},
        {"giggleGus", S::BetterTtv, M::Laughter},   {"fireHands", S::BetterTtv, M::Hype},
        {"letsGooo", S::BetterTtv, M::Hype},        {"tearDrop", S::BetterTtv, M::Sadness},
        {"jawDrop", S::BetterTtv, M::Surprise},     {"eyesWide", S::BetterTtv, M::Surprise},
        {"vibeBob", S::BetterTtv, M::Neutral},      {"clapClap", S::BetterTtv, M::Neutral},
        {"snortle", S::FrankerFaceZ, M::Laughter},  {"lolCat", S::FrankerFaceZ, M::Laughter},
        {"hypeWave", S::FrankerFaceZ, M::Hype},     {"bluePaws", S::FrankerFaceZ, M::Sadness},
        {"oofSad", S::FrankerFaceZ, M::Sadness},    {"gaspy", S::FrankerFaceZ, M::Surprise},
        {"shockCat", S::FrankerFaceZ, M::Surprise}, {"nodNod", S::FrankerFaceZ, M::Neutral},
        {"heartPop", S::FrankerFaceZ, M::Neutral},  {"wavePaw", S::FrankerFaceZ, M::Neutral}},
       {90, 120, 180, 60, 45, 300, 75},
       {"Sunday tea and farming", "Building the greenhouse", "Cosy puzzle evening",
        "Short stream: garden tour", "Quick chat and a cuppa", "Long cosy marathon",
        "Tea tasting with the chat"},
       "2026-12-14T16:00:00Z"},
      {71000003,
       "quietlantern",
       "QuietLantern",
       "Story games read aloud, late at night. A simulated channel of the sandbox.",
       38,
       0.4,
       240,
       150,
       {{"lantLol", S::Subscriber, M::Laughter},  {"lantHype", S::Subscriber, M::Hype},
        {"lantSad", S::Subscriber, M::Sadness},   {"lantWow", S::Subscriber, M::Surprise},
        {"lantHi", S::Subscriber, M::Neutral},    {"lantCozy", S::Subscriber, M::Neutral},
        {"hahaBox", S::BetterTtv, M::Laughter},   {"rocketUp", S::BetterTtv, M::Hype},
        {"rainCloud", S::BetterTtv, M::Sadness},  {"eyesWide", S::BetterTtv, M::Surprise},
        {"sipTea", S::BetterTtv, M::Neutral},     {"clapClap", S::BetterTtv, M::Neutral},
        {"lolCat", S::FrankerFaceZ, M::Laughter}, {"snortle", S::FrankerFaceZ, M::Laughter},
        {"bigFlex", S::FrankerFaceZ, M::Hype},    {"oofSad", S::FrankerFaceZ, M::Sadness},
        {"gaspy", S::FrankerFaceZ, M::Surprise},  {"nodNod", S::FrankerFaceZ, M::Neutral},
        {"typeCat", S::FrankerFaceZ, M::Neutral}, {"heartPop", S::FrankerFaceZ, M::Neutral},
        {"wavePaw", S::FrankerFaceZ, M::Neutral}},
       {180, 150, 240, 100, 120},
       {"Chapter twelve: the lighthouse", "Chapter eleven: the storm",
        "Reading the whole of book two", "Chapter nine and ten", "Chapter eight: the harbour"},
       "2026-12-14T20:00:00Z"},
  };
}

std::string emoteId(const WorldChannel& channel, const std::string& code, EmoteSource source,
                    std::size_t index) {
  // The channel's id is mixed in, so the hash depends on the channel as well as the code, which
  // several channels share.
  const std::uint64_t hash =
      mix(static_cast<std::uint64_t>(channel.id), std::hash<std::string>{}(code));
  switch (source) {
    case EmoteSource::BetterTtv:
      // The remainder is below 2^48 and fills at most 12 hex digits; the format pads it with zeros
      // to 24.
      return fmt::format("{:024x}", hash % 0xffffffffffffULL);
    case EmoteSource::Subscriber:
      // Gives each channel a block of 100 ids: index 4 of channel 71000002 becomes 300204. The
      // index counts the channel's whole emote list, whatever the source, so a list of more than
      // 100 would run into the next channel's block.
      return std::to_string(300000 + channel.id % 1000 * 100 + index);
    case EmoteSource::FrankerFaceZ:
      return std::to_string(700000 + channel.id % 1000 * 100 + index);
  }
  // Reached only by a value outside the enumerators; a new source needs its own case above, or its
  // emotes get empty ids.
  return {};
}

}  // namespace

std::vector<std::string> WorldChannel::emotesOf(Mood mood) const {
  std::vector<std::string> codes;
  for (const auto& emote : emotes)
    if (emote.mood == mood) codes.push_back(emote.code);
  return codes;
}

// The pointer leads into `emotes` and is valid only while that vector is neither changed nor
// destroyed; null means no emote has this id.
const WorldEmote* WorldChannel::findEmote(std::string_view id) const {
  for (const auto& emote : emotes)
    if (emote.id == id) return &emote;
  return nullptr;
}

// Also returns videos marked `deleted`, so callers that serve them have to check the flag
// themselves.
const WorldVideo* WorldChannel::findVideo(std::string_view id) const {
  for (const auto& video : videos)
    if (video.id == id) return &video;
  return nullptr;
}

// Reads n as mixed digits: the start changes fastest, then the end, and after 320 names a number
// is added. For n = 345 the start is 5 (rusty), the end 1 (otter) and the round 1, which gives the
// suffix 10; (5 + 1) % 3 is 0, so the name is "RustyOtter10".
std::string WorldChannel::chatterName(std::size_t n) const {
  const std::size_t startIndex = n % kNameStarts.size();
  const std::size_t endIndex = n / kNameStarts.size() % kNameEnds.size();
  const std::size_t number = n / (kNameStarts.size() * kNameEnds.size());
  const std::string& start = kNameStarts[startIndex];
  const std::string& end = kNameEnds[endIndex];
  // The first 320 names have no suffix; later rounds get 10, 17, 24 and so on, which keeps a
  // repeated pair distinct.
  const std::string suffix = number == 0 ? "" : std::to_string(number * 7 + 3);
  // Viewers spell their names in a few ways.
  switch ((startIndex + endIndex) % 3) {
    case 0:
      return capitalised(start) + capitalised(end) + suffix;
    case 1:
      return start + "_" + end + suffix;
    default:
      return start + end + suffix;
  }
}

const WorldChannel* World::findChannel(std::int64_t id) const {
  for (const auto& channel : channels)
    if (channel.id == id) return &channel;
  return nullptr;
}

// Throws std::out_of_range on a world with fewer than two channels, such as a default-constructed
// one.
const WorldChannel& World::preloadedChannel() const {
  return channels.at(1);
}

std::vector<std::pair<std::string, std::vector<std::string>>> World::preloadedCategories() const {
  const WorldChannel& channel = preloadedChannel();
  // Takes the emotes of all three sources in list order; for the middle channel, hype gives
  // mossHype, fireHands, letsGooo and hypeWave.
  return {{"laughter", channel.emotesOf(Mood::Laughter)}, {"hype", channel.emotesOf(Mood::Hype)}};
}

World makeWorld(std::uint64_t seed) {
  World world;
  world.clientId = "sandboxclient";
  world.secret = "sandboxsecret";
  for (const ChannelSpec& spec : channelSpecs()) {
    WorldChannel channel;
    // Set before the emotes are added, because emoteId reads it from the half-built channel.
    channel.id = spec.id;
    channel.login = spec.login;
    channel.displayName = spec.displayName;
    channel.description = spec.description;
    channel.hue = spec.hue;
    channel.frankerFaceZSet = 9000 + spec.id % 1000;
    channel.chatterCount = spec.chatterCount;
    for (std::size_t i = 0; i < spec.emotes.size(); ++i) {
      const EmoteSpec& emote = spec.emotes[i];
      channel.emotes.push_back(
          {emote.code, emoteId(channel, emote.code, emote.source, i), emote.source, emote.mood});
    }
    const std::int64_t newest = epochSeconds(spec.newestDate);
    for (std::size_t i = 0; i < spec.videoMinutes.size(); ++i) {
      WorldVideo video;
      // Each channel has room for 1000 videos: the third video of channel 71000001 gets
      // 1900001002.
      video.id = std::to_string(1900000000 + spec.id % 1000 * 1000 + static_cast<std::int64_t>(i));
      video.title = spec.titles[i];
      // Broadcasts two or three days apart, the newest first.
      const std::int64_t daysBack =
          static_cast<std::int64_t>(i) * 2 + static_cast<std::int64_t>(i) / 2;
      // The days back run 0, 2, 5, 7, 10, so a third video is dated five days before the newest.
      // The factor 1000 turns seconds into milliseconds.
      video.createdAt = utcText((newest - daysBack * 86400) * 1000, false);
      video.duration = spec.videoMinutes[i] * 60;
      // Multiplying by 100 leaves room for the index, so up to 100 videos a channel feed distinct
      // numbers into the mix.
      video.seed = mix(seed, static_cast<std::uint64_t>(spec.id) * 100 + i);
      video.chatRate = spec.chatRate;
      video.pageSeconds = spec.pageSeconds;
      // Needs the seed, duration and rate set above. The page length is not passed, so changing
      // pageSeconds leaves the moments where they are.
      video.moments = scriptMoments(video.seed, video.duration, video.chatRate);
      channel.videos.push_back(std::move(video));
    }
    world.channels.push_back(std::move(channel));
  }
  // The middle channel shows what goes wrong online: one replay breaks once halfway
  // (the job starts again and succeeds), one VOD was deleted after it was listed, and the
  // oldest one's chat replay is refused as Twitch refuses every replay to applications today.
  WorldChannel& middle = world.channels.at(1);
  // Done after the loop, since adding channels could move the vector's elements and leave the
  // reference dangling. The faults fall on indexes 1, 3 and 6 of seven videos; with only four, the
  // last two would land on the same video.
  middle.videos.at(1).pageFailingOnce = middle.videos.at(1).pageCount() / 2;
  // Only marked, not erased, so the video keeps its place in the list and the others keep their
  // indexes.
  middle.videos.at(3).deleted = true;
  middle.videos.back().replayRefused = true;
  return world;
}

}  // namespace velorin::sandbox
