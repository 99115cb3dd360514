#include "sandbox/world.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace velorin::sandbox {
namespace {

// A small seeded generator (splitmix64): the same seed gives the same world everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : _state(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // A number in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  std::size_t below(std::size_t count) { return static_cast<std::size_t>(next() % count); }
  // A whole number from `low` to `high`, both included.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
  }
  template <typename T>
  const T& pick(const std::vector<T>& values) {
    return values[below(values.size())];
  }

 private:
  std::uint64_t _state;
};

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  return Random(a ^ (b * 0xd1342543de82ef95ULL + 0x2545f4914f6cdd1dULL)).next();
}

// Ordinary chat: short messages without any mood's emotes.
const std::vector<std::string> kOrdinary = {
    "hi chat",
    "hello everyone",
    "what game is this",
    "gg",
    "nice",
    "first time here",
    "love this song",
    "how long is the stream",
    "good evening",
    "that was close",
    "nice try",
    "i missed it",
    "back from dinner",
    "this run is clean",
    "any tips?",
    "good luck",
    "wait what level",
    "so smooth",
    "im so tired lol",
    "cant wait",
    "lets see",
    "oh no",
    "ok ok",
    "chat is fast today",
    "brb",
    "who else is here",
    "mods are great",
    "what rank is this",
    "true",
    "same",
    "he knows",
    "no spoilers please",
    "classic",
    "clean",
    "hmm",
    "yes",
    "no",
    "that boss again",
    "music is vibing",
    "how many deaths now",
};

// Messages longer than the job reads, so it skips them whatever they hold.
const std::vector<std::string> kLong = {
    "has anyone tried the new patch yet, it looks like fun",
    "i have been watching since the very first stream and it keeps getting better",
    "does anyone know what the keyboard is, it sounds really nice",
    "the lighting in this area is honestly so pretty",
    "chat remember to drink some water and stretch a bit",
};

const std::vector<std::string> kLongReactions = {
    "that was the funniest thing all week honestly",
    "i cannot believe what just happened on stream",
    "clip that somebody please clip that right now",
    "my whole family heard me react to that one",
};

const std::vector<std::string> kCommands = {"!uptime",    "!discord", "!socials", "!schedule",
                                            "!followage", "!song",    "!rank",    "!lurk"};

struct BotLine {
  std::string bot;
  std::string text;
};
const std::vector<BotLine> kBotLines = {
    {"Nightbot", "Stay hydrated chat"},
    {"Nightbot", "Join the community server, the link is in the panels"},
    {"Fossabot", "Thanks for the follow!"},
    {"Moobot", "The schedule is in the panels below"},
    {"PhantomBot", "Uptime: streaming for a while"},
};

const std::vector<std::string> kNameStarts = {
    "moss",  "pixel", "quiet",  "amber", "night", "rusty", "velvet", "paper", "cloud", "ember",
    "lunar", "fern",  "copper", "misty", "tiny",  "brave", "sleepy", "lucky", "jolly", "salty"};
const std::vector<std::string> kNameEnds = {"fox",   "otter",  "owl",   "wren",  "badger", "lynx",
                                            "moth",  "heron",  "newt",  "gecko", "panda",  "raven",
                                            "koala", "puffin", "bison", "crane"};

std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string jsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out + '"';
}

// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::string utcText(std::int64_t epochMilliseconds, bool withMilliseconds) {
  const std::int64_t seconds = epochMilliseconds / 1000;
  std::int64_t days = seconds / 86400;
  const std::int64_t daySeconds = seconds % 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day,
                                 daySeconds / 3600, daySeconds % 3600 / 60, daySeconds % 60);
  if (withMilliseconds) text += fmt::format(".{:03}", epochMilliseconds % 1000);
  return text + 'Z';
}

// Seconds since 1970 of a "YYYY-MM-DDTHH:MM:SSZ" text of the world's own making.
std::int64_t epochSeconds(const std::string& text) {
  const auto number = [&](std::size_t at, std::size_t length) {
    return std::stoll(text.substr(at, length));
  };
  return daysFromCivil(number(0, 4), static_cast<unsigned>(number(5, 2)),
                       static_cast<unsigned>(number(8, 2))) *
             86400 +
         number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
}

// One chat message before it is written as a comment.
struct TimedMessage {
  std::int64_t millisecond = 0;  // into the VOD
  std::string chatter;
  std::string body;
};

std::string emoteMessage(Random& random, const std::vector<std::string>& emotes) {
  const std::string& first = random.pick(emotes);
  switch (random.below(4)) {
    case 0:
      return first;
    case 1:
      return first + " " + first;
    case 2:
      return first + " " + random.pick(emotes);
    default:
      return first + " " + first + " " + first;
  }
}

class ReplayWriter {
 public:
  ReplayWriter(const WorldChannel& channel, const WorldVideo& video)
      : _channel(channel),
        _video(video),
        _start(epochSeconds(video.createdAt)),
        _neutral(channel.emotesOf(Mood::Neutral)) {}

  // An ordinary chat line: mostly short talk, now and then a command, a bot, a long message.
  TimedMessage ordinary(Random& random, std::int64_t millisecond) const {
    TimedMessage message{millisecond, chatter(random), {}};
    const double roll = random.unit();
    if (roll < 0.012) {
      const BotLine& line = random.pick(kBotLines);
      message.chatter = line.bot;
      message.body = line.text;
    } else if (roll < 0.03) {
      message.body = random.pick(kCommands);
    } else if (roll < 0.06) {
      message.body = random.pick(kLong);
    } else if (roll < 0.25 && !_neutral.empty()) {
      message.body = random.pick(_neutral);
    } else {
      message.body = random.pick(kOrdinary);
    }
    return message;
  }

  std::string chatter(Random& random) const {
    return _channel.chatterName(random.below(_channel.chatterCount));
  }

  // The messages of a moment that fall within [from, to) seconds.
  void momentMessages(const ScriptedMoment& moment, std::int64_t from, std::int64_t to,
                      std::vector<TimedMessage>& out) const {
    const auto emotes = _channel.emotesOf(moment.mood);
    if (moment.kind == ScriptedMoment::Kind::Stray) {
      if (moment.start >= from && moment.start < to) {
        Random random(mix(_video.seed, static_cast<std::uint64_t>(moment.start) * 7 + 1));
        out.push_back({moment.start * 1000 + 500, chatter(random), random.pick(emotes)});
      }
      return;
    }
    const std::size_t count = messageCount(moment);
    const std::int64_t spacing = moment.length * 1000;
    for (std::size_t j = 0; j < count; ++j) {
      const std::int64_t millisecond =
          moment.start * 1000 + 250 +
          spacing * static_cast<std::int64_t>(j) / static_cast<std::int64_t>(count - 1);
      if (millisecond / 1000 < from || millisecond / 1000 >= to) continue;
      Random random(mix(mix(_video.seed, static_cast<std::uint64_t>(moment.start)), j));
      TimedMessage message{millisecond, chatter(random), {}};
      switch (moment.kind) {
        case ScriptedMoment::Kind::Burst:
          message.body = j % 4 == 3 ? random.pick(kOrdinary) : emoteMessage(random, emotes);
          break;
        case ScriptedMoment::Kind::ThinReaction:
          message.body =
              j % 5 == 0 || j % 5 == 3 ? emoteMessage(random, emotes) : random.pick(kOrdinary);
          break;
        case ScriptedMoment::Kind::LongMessages:
          message.body = emoteMessage(random, emotes) + " " + random.pick(kLongReactions);
          break;
        case ScriptedMoment::Kind::BotSpam:
          if (j % 2 == 0) {
            message.chatter = random.pick(kBotLines).bot;
            message.body = emoteMessage(random, emotes);
          } else {
            message.body = "!" + random.pick(emotes);
          }
          break;
        case ScriptedMoment::Kind::Stray:
          break;
      }
      out.push_back(std::move(message));
    }
  }

  // How many messages a moment posts: its rate over its length, at least 16, and as many
  // as make its last message carry an emote.
  static std::size_t messageCount(const ScriptedMoment& moment) {
    auto count = static_cast<std::size_t>(
        std::max<double>(16, std::round(moment.rate * static_cast<double>(moment.length)) + 1));
    const auto lastHasEmote = [&](std::size_t n) {
      switch (moment.kind) {
        case ScriptedMoment::Kind::Burst:
          return (n - 1) % 4 != 3;
        case ScriptedMoment::Kind::ThinReaction:
          return (n - 1) % 5 == 0 || (n - 1) % 5 == 3;
        default:
          return true;
      }
    };
    while (!lastHasEmote(count))
      ++count;
    return count;
  }

  std::string comment(const TimedMessage& message, std::size_t serial) const {
    const std::int64_t at = _start * 1000 + message.millisecond;
    const std::string time = utcText(at, true);
    const std::uint64_t userId =
        500'000'000 + mix(_channel.id, std::hash<std::string>{}(message.chatter)) % 400'000'000;
    std::string login = message.chatter;
    std::transform(login.begin(), login.end(), login.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string body = jsonText(message.body);
    return fmt::format(
        R"({{"_id":"{:08x}-{:04x}-4{:03x}-9{:03x}-{:012x}","created_at":"{}","updated_at":"{}",)"
        R"("channel_id":"{}","content_type":"video","content_id":"{}",)"
        R"("content_offset_seconds":{:.3f},"commenter":{{"display_name":{},"_id":"{}",)"
        R"("name":{},"type":"user","bio":null,"created_at":"2019-03-02T10:00:00.000Z",)"
        R"("updated_at":"2026-01-05T10:00:00.000Z","logo":null}},"source":"chat",)"
        R"("state":"published","message":{{"body":{},"fragments":[{{"text":{}}}],)"
        R"("is_action":false,"user_badges":[],"user_color":"#{:06X}"}},"more_replies":false}})",
        static_cast<std::uint32_t>(_video.seed), serial % 0x10000, serial % 0x1000,
        (serial / 0x1000) % 0x1000, serial, time, time, _channel.id, _video.id,
        static_cast<double>(message.millisecond) / 1000.0, jsonText(message.chatter), userId,
        jsonText(login), body, body, userId % 0x1000000);
  }

 private:
  const WorldChannel& _channel;
  const WorldVideo& _video;
  std::int64_t _start;
  std::vector<std::string> _neutral;
};

// Whether ordinary chat pauses in this second: a moment (other than a stray message) owns it.
bool ownedByMoment(const WorldVideo& video, std::int64_t second) {
  for (const auto& moment : video.moments) {
    if (moment.kind == ScriptedMoment::Kind::Stray) continue;
    if (second >= moment.start && second <= moment.start + moment.length) return true;
    if (moment.start > second) break;
  }
  return false;
}

// ----- the world's content -----

struct EmoteSpec {
  const char* code;
  EmoteSource source;
  Mood mood;
};

using S = EmoteSource;
using M = Mood;

struct ChannelSpec {
  std::int64_t id;
  const char* login;
  const char* displayName;
  const char* description;
  double hue;
  double chatRate;
  std::int64_t pageSeconds;
  std::size_t chatterCount;
  std::vector<EmoteSpec> emotes;
  std::vector<std::int64_t> videoMinutes;  // the newest first
  std::vector<const char*> titles;
  const char* newestDate;  // "YYYY-MM-DDTHH:MM:SSZ"
};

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
       {90, 120, 180, 60, 45, 300},
       {"Sunday tea and farming", "Building the greenhouse", "Cosy puzzle evening",
        "Short stream: garden tour", "Quick chat and a cuppa", "Long cosy marathon"},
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
  const std::uint64_t hash =
      mix(static_cast<std::uint64_t>(channel.id), std::hash<std::string>{}(code));
  switch (source) {
    case EmoteSource::BetterTtv:
      return fmt::format("{:024x}", hash % 0xffffffffffffULL);
    case EmoteSource::Subscriber:
      return std::to_string(300000 + channel.id % 1000 * 100 + index);
    case EmoteSource::FrankerFaceZ:
      return std::to_string(700000 + channel.id % 1000 * 100 + index);
  }
  return {};
}

// The scripted moments of a VOD: a stray message of every mood near the start (which
// settles each category's detector before the first real moment), then bursts and
// near-misses in turn, a few minutes apart, with now and then a stray message between them.
std::vector<ScriptedMoment> scriptMoments(std::uint64_t seed, std::int64_t duration,
                                          double chatRate) {
  Random random(mix(seed, 0x5c21));
  std::vector<ScriptedMoment> moments;
  std::int64_t at = 40;
  for (const Mood mood : SCRIPTED_MOODS) {
    moments.push_back({ScriptedMoment::Kind::Stray, mood, at, 0, 0});
    at += 15;
  }
  const double burstRate = std::clamp(chatRate * 3, 2.0, 20.0);
  at = 180;
  for (std::size_t n = 0;; ++n) {
    ScriptedMoment moment;
    // The first two moments show the two moods of the preloaded categories.
    moment.mood = n == 0   ? Mood::Laughter
                  : n == 1 ? Mood::Hype
                           : SCRIPTED_MOODS[random.below(SCRIPTED_MOODS.size())];
    moment.start = at;
    const double roll = random.unit();
    // The first two moments of every VOD are bursts, so even a short VOD has highlights.
    if (n < 2 || roll < 0.62) {
      moment.kind = ScriptedMoment::Kind::Burst;
      moment.length = random.between(8, 75);
      moment.rate = burstRate;
    } else if (roll < 0.80) {
      moment.kind = ScriptedMoment::Kind::ThinReaction;
      moment.length = random.between(15, 40);
      moment.rate = burstRate;
    } else if (roll < 0.90) {
      moment.kind = ScriptedMoment::Kind::LongMessages;
      moment.length = random.between(10, 25);
      moment.rate = std::max(1.0, chatRate * 2);
    } else {
      moment.kind = ScriptedMoment::Kind::BotSpam;
      moment.length = random.between(10, 25);
      moment.rate = std::clamp(chatRate, 0.5, 2.0);
    }
    if (moment.start + moment.length + 120 > duration) break;
    moments.push_back(moment);
    const std::int64_t gap = random.between(150, 420);
    const std::int64_t end = moment.start + moment.length;
    if (gap >= 200 && random.unit() < 0.4)
      moments.push_back({ScriptedMoment::Kind::Stray,
                         SCRIPTED_MOODS[random.below(SCRIPTED_MOODS.size())], end + gap / 2, 0, 0});
    at = end + gap;
  }
  return moments;
}

}  // namespace

std::string_view moodName(Mood mood) {
  switch (mood) {
    case Mood::Laughter:
      return "laughter";
    case Mood::Hype:
      return "hype";
    case Mood::Sadness:
      return "sadness";
    case Mood::Surprise:
      return "surprise";
    case Mood::Neutral:
      return "neutral";
  }
  return "neutral";
}

std::string_view kindName(ScriptedMoment::Kind kind) {
  switch (kind) {
    case ScriptedMoment::Kind::Burst:
      return "burst";
    case ScriptedMoment::Kind::ThinReaction:
      return "thin reaction";
    case ScriptedMoment::Kind::LongMessages:
      return "long messages";
    case ScriptedMoment::Kind::BotSpam:
      return "bot spam";
    case ScriptedMoment::Kind::Stray:
      return "stray message";
  }
  return "burst";
}

std::string WorldVideo::durationText() const {
  return fmt::format("{}h{}m{}s", duration / 3600, duration % 3600 / 60, duration % 60);
}

std::size_t WorldVideo::pageCount() const {
  return static_cast<std::size_t>((duration + pageSeconds - 1) / pageSeconds);
}

std::string WorldVideo::commentsPage(const WorldChannel& channel, std::size_t page) const {
  if (page >= pageCount()) throw std::out_of_range("no such replay page");
  const ReplayWriter writer(channel, *this);
  const std::int64_t from = static_cast<std::int64_t>(page) * pageSeconds;
  const std::int64_t to = std::min(duration, from + pageSeconds);
  const double phase = static_cast<double>(seed % 360) * std::numbers::pi / 180;

  std::vector<TimedMessage> messages;
  for (std::int64_t second = from; second < to; ++second) {
    if (ownedByMoment(*this, second)) continue;
    Random random(mix(seed, static_cast<std::uint64_t>(second)));
    // Chat swells and ebbs over the broadcast, around its average rate.
    const double activity =
        1 + 0.25 * std::sin(2 * std::numbers::pi * static_cast<double>(second) / 2700 + phase);
    const auto count = static_cast<std::size_t>(chatRate * activity + random.unit());
    std::vector<std::int64_t> milliseconds;
    for (std::size_t i = 0; i < count; ++i)
      milliseconds.push_back(second * 1000 + static_cast<std::int64_t>(random.below(1000)));
    std::sort(milliseconds.begin(), milliseconds.end());
    for (const auto millisecond : milliseconds)
      messages.push_back(writer.ordinary(random, millisecond));
  }
  for (const auto& moment : moments)
    writer.momentMessages(moment, from, to, messages);
  std::stable_sort(messages.begin(), messages.end(),
                   [](const auto& a, const auto& b) { return a.millisecond < b.millisecond; });

  std::string out = "[";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) out += ',';
    out += writer.comment(messages[i], page * 100000 + i);
  }
  return out + ']';
}

std::vector<std::string> WorldChannel::emotesOf(Mood mood) const {
  std::vector<std::string> codes;
  for (const auto& emote : emotes)
    if (emote.mood == mood) codes.push_back(emote.code);
  return codes;
}

const WorldEmote* WorldChannel::findEmote(std::string_view id) const {
  for (const auto& emote : emotes)
    if (emote.id == id) return &emote;
  return nullptr;
}

const WorldVideo* WorldChannel::findVideo(std::string_view id) const {
  for (const auto& video : videos)
    if (video.id == id) return &video;
  return nullptr;
}

std::string WorldChannel::chatterName(std::size_t n) const {
  const std::size_t startIndex = n % kNameStarts.size();
  const std::size_t endIndex = n / kNameStarts.size() % kNameEnds.size();
  const std::size_t number = n / (kNameStarts.size() * kNameEnds.size());
  const std::string& start = kNameStarts[startIndex];
  const std::string& end = kNameEnds[endIndex];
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

const WorldChannel& World::preloadedChannel() const {
  return channels.at(1);
}

std::vector<std::pair<std::string, std::vector<std::string>>> World::preloadedCategories() const {
  const WorldChannel& channel = preloadedChannel();
  return {{"laughter", channel.emotesOf(Mood::Laughter)}, {"hype", channel.emotesOf(Mood::Hype)}};
}

World makeWorld(std::uint64_t seed) {
  World world;
  world.clientId = "sandboxclient";
  world.secret = "sandboxsecret";
  for (const ChannelSpec& spec : channelSpecs()) {
    WorldChannel channel;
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
      video.id = std::to_string(1900000000 + spec.id % 1000 * 1000 + static_cast<std::int64_t>(i));
      video.title = spec.titles[i];
      // Broadcasts two or three days apart, the newest first.
      const std::int64_t daysBack =
          static_cast<std::int64_t>(i) * 2 + static_cast<std::int64_t>(i) / 2;
      video.createdAt = utcText((newest - daysBack * 86400) * 1000, false);
      video.duration = spec.videoMinutes[i] * 60;
      video.seed = mix(seed, static_cast<std::uint64_t>(spec.id) * 100 + i);
      video.chatRate = spec.chatRate;
      video.pageSeconds = spec.pageSeconds;
      video.moments = scriptMoments(video.seed, video.duration, video.chatRate);
      channel.videos.push_back(std::move(video));
    }
    world.channels.push_back(std::move(channel));
  }
  // The middle channel shows what goes wrong online: one replay breaks once halfway
  // (the job starts again and succeeds), and one VOD was deleted after it was listed.
  WorldChannel& middle = world.channels.at(1);
  middle.videos.at(1).pageFailingOnce = middle.videos.at(1).pageCount() / 2;
  middle.videos.at(3).deleted = true;
  return world;
}

}  // namespace velorin::sandbox
