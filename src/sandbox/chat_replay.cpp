// The chat replays of the world's VODs, generated page by page from each VOD's script.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "sandbox/seeded_random.h"
#include "sandbox/world.h"
#include "sandbox/world_time.h"

namespace velorin::sandbox {
namespace {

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

// Put after the emotes in a LongMessages moment, so those messages hold emotes and are long as
// well.
const std::vector<std::string> kLongReactions = {
    "that was the funniest thing all week honestly",
    "i cannot believe what just happened on stream",
    "clip that somebody please clip that right now",
    "my whole family heard me react to that one",
};

// Used by ordinary chat in place of talk, for a small share of its lines.
const std::vector<std::string> kCommands = {"!uptime",    "!discord", "!socials", "!schedule",
                                            "!followage", "!song",    "!rank",    "!lurk"};

// Ordinary chat posts the bot with its text; a BotSpam moment takes only the name and writes
// emotes under it.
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

std::string jsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The casts matter where char is signed: without the one in the test, bytes of 0x80 and up
      // would be negative and count as control characters.
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out + '"';
}

// One chat message before it is written as a comment.
struct TimedMessage {
  std::int64_t millisecond = 0;  // into the VOD
  // The display name; worldMessage derives the login and the user id from it.
  std::string chatter;
  std::string body;
};

// Builds a body of one to three emotes from the list. The second pick may land on the same emote
// as the first.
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

// Makes the messages of one replay and writes them as JSON comments. It keeps references to the
// channel and the video, so both must outlive it, and it holds no random state: a generator is
// either passed in or seeded on the spot. That is what lets any page be built alone and come out
// the same.
class ReplayWriter {
 public:
  ReplayWriter(const WorldChannel& channel, const WorldVideo& video)
      : _channel(channel),
        _video(video),
        _start(epochSeconds(video.createdAt)),
        _neutral(channel.emotesOf(Mood::Neutral)) {}

  // An ordinary chat line: mostly short talk, now and then a command, a bot, a long message.
  TimedMessage ordinary(Random& random, std::int64_t millisecond) const {
    // The chatter is drawn before the kind of line is known, even if a bot then replaces it.
    // Moving this draw would change what the same seed produces.
    TimedMessage message{millisecond, chatter(random), {}};
    // The limits are cumulative: with an even roll, 1.2% of lines are bots, 1.8% commands, 3% long
    // messages and 19% neutral emotes. When the channel has no neutral emotes, that share falls
    // through to ordinary talk.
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
    // A stray is a single message, placed in the middle of its second: a start of 90 gives
    // millisecond 90500.
    if (moment.kind == ScriptedMoment::Kind::Stray) {
      if (moment.start >= from && moment.start < to) {
        Random random(mix(_video.seed, static_cast<std::uint64_t>(moment.start) * 7 + 1));
        out.push_back({moment.start * 1000 + 500, chatter(random), random.pick(emotes)});
      }
      return;
    }
    // messageCount returns at least 16, so the division by count - 1 below can't be by zero. The
    // messages are spread evenly from 250 ms after the start to 250 ms after the end: start 100,
    // length 30 and 16 messages give 100250, 102250 and so on up to 130250.
    const std::size_t count = messageCount(moment);
    const std::int64_t spacing = moment.length * 1000;
    for (std::size_t j = 0; j < count; ++j) {
      const std::int64_t millisecond =
          moment.start * 1000 + 250 +
          spacing * static_cast<std::int64_t>(j) / static_cast<std::int64_t>(count - 1);
      // A moment that crosses a page border is walked in full for both pages, and each keeps only
      // its own part. Messages past the end of the VOD fall out here too.
      if (millisecond / 1000 < from || millisecond / 1000 >= to) continue;
      // Seeded by the message's own index, so skipping the messages of another page does not shift
      // the draws of those that are kept.
      Random random(mix(mix(_video.seed, static_cast<std::uint64_t>(moment.start)), j));
      TimedMessage message{millisecond, chatter(random), {}};
      switch (moment.kind) {
        case ScriptedMoment::Kind::Burst:
          // Three messages in four carry emotes; indexes 3, 7, 11 and so on are plain talk.
          message.body = j % 4 == 3 ? random.pick(kOrdinary) : emoteMessage(random, emotes);
          break;
        case ScriptedMoment::Kind::ThinReaction:
          // Only two in five carry emotes: indexes 0, 3, 5, 8 and so on.
          message.body =
              j % 5 == 0 || j % 5 == 3 ? emoteMessage(random, emotes) : random.pick(kOrdinary);
          break;
        case ScriptedMoment::Kind::LongMessages:
          message.body = emoteMessage(random, emotes) + " " + random.pick(kLongReactions);
          break;
        case ScriptedMoment::Kind::BotSpam:
          // Even indexes are a bot posting emotes, odd ones a chatter typing an emote's name as a
          // command.
          if (j % 2 == 0) {
            message.chatter = random.pick(kBotLines).bot;
            message.body = emoteMessage(random, emotes);
          } else {
            message.body = "!" + random.pick(emotes);
          }
          break;
        // Strays have returned above; the case only completes the switch.
        case ScriptedMoment::Kind::Stray:
          break;
      }
      out.push_back(std::move(message));
    }
  }

  // How many messages a moment posts: its rate over its length, at least 16, and as many
  // as make its last message carry an emote.
  static std::size_t messageCount(const ScriptedMoment& moment) {
    // One is added because n messages span n - 1 gaps: a rate of 0.5 over 30 seconds gives 15 gaps
    // and 16 messages.
    auto count = static_cast<std::size_t>(
        std::max<double>(16, std::round(moment.rate * static_cast<double>(moment.length)) + 1));
    // Repeats the index patterns of momentMessages for the last index, n - 1. The two must be
    // changed together.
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
    // Ends after one step at most for a Burst and two for a ThinReaction. A Burst of 20 would end
    // on index 19, which is plain talk, so it becomes 21.
    while (!lastHasEmote(count))
      ++count;
    return count;
  }

  // The message as the chat sent it: its id, who sent it and when, from the replay's serial.
  WorldMessage worldMessage(const TimedMessage& message, std::size_t serial) const {
    // Lies between 500,000,000 and 899,999,999 and depends only on the channel and the name, so a
    // chatter has the same id throughout the channel's replays.
    const std::uint64_t userId =
        500'000'000 + mix(_channel.id, std::hash<std::string>{}(message.chatter)) % 400'000'000;
    std::string login = message.chatter;
    std::transform(login.begin(), login.end(), login.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    WorldMessage out;
    out.millisecond = message.millisecond;
    // Has the shape of a version 4 UUID. The first group comes from the VOD's seed and the last
    // holds the whole serial, which keeps ids apart within a replay: serial 100002 ends in
    // 86a2-46a2-9018-0000000186a2.
    out.id = fmt::format("{:08x}-{:04x}-4{:03x}-9{:03x}-{:012x}",
                         static_cast<std::uint32_t>(_video.seed), serial % 0x10000, serial % 0x1000,
                         (serial / 0x1000) % 0x1000, serial);
    out.displayName = message.chatter;
    out.login = std::move(login);
    out.userId = std::to_string(userId);
    out.body = message.body;
    out.colour = static_cast<std::uint32_t>(userId % 0x1000000);
    return out;
  }

  // Writes one message as a JSON object. The names and the body are escaped by jsonText, which
  // also adds their quotes, so their places in the pattern have none; the ids are put in as they
  // stand. The whole body is repeated as a single fragment. Doubled braces are fmt's way of
  // writing one brace.
  std::string comment(const WorldMessage& message) const {
    // The offset into the VOD becomes a wall-clock time in milliseconds; _start is in seconds.
    const std::int64_t at = _start * 1000 + message.millisecond;
    const std::string time = utcText(at, true);
    const std::string body = jsonText(message.body);
    return fmt::format(
        R"({{"_id":"{}","created_at":"{}","updated_at":"{}",)"
        R"("channel_id":"{}","content_type":"video","content_id":"{}",)"
        R"("content_offset_seconds":{:.3f},"commenter":{{"display_name":{},"_id":"{}",)"
        R"("name":{},"type":"user","bio":null,"created_at":"2019-03-02T10:00:00.000Z",)"
        R"("updated_at":"2026-01-05T10:00:00.000Z","logo":null}},"source":"chat",)"
        R"("state":"published","message":{{"body":{},"fragments":[{{"text":{}}}],)"
        R"("is_action":false,"user_badges":[],"user_color":"#{:06X}"}},"more_replies":false}})",
        message.id, time, time, _channel.id, _video.id,
        static_cast<double>(message.millisecond) / 1000.0, jsonText(message.displayName),
        message.userId, jsonText(message.login), body, body, message.colour);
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
    // The end second is included because a moment's last message falls 250 ms into it.
    if (second >= moment.start && second <= moment.start + moment.length) return true;
    // Relies on the moments being in order of their start; in an unsorted list a later entry could
    // be missed.
    if (moment.start > second) break;
  }
  return false;
}

}  // namespace

// Zero parts are kept: 45 seconds gives 0h0m45s and 3661 gives 1h1m1s.
std::string WorldVideo::durationText() const {
  return fmt::format("{}h{}m{}s", duration / 3600, duration % 3600 / 60, duration % 60);
}

std::size_t WorldVideo::pageCount() const {
  // Rounds up, so one second beyond a full page adds a page, and a VOD of length 0 has none.
  return static_cast<std::size_t>((duration + pageSeconds - 1) / pageSeconds);
}

// Builds one page in three steps: ordinary chat second by second, the moments on top, then a sort
// by time before ids are given out. The result depends only on the channel, the video and the
// page, so repeated calls agree.
std::vector<WorldMessage> WorldVideo::messages(const WorldChannel& channel,
                                               std::size_t page) const {
  if (page >= pageCount()) throw std::out_of_range("no such replay page");
  const ReplayWriter writer(channel, *this);
  const std::int64_t from = static_cast<std::int64_t>(page) * pageSeconds;
  const std::int64_t to = std::min(duration, from + pageSeconds);
  // Turns the seed into a starting angle, so that VODs do not all swell at the same time.
  const double phase = static_cast<double>(seed % 360) * std::numbers::pi / 180;

  std::vector<TimedMessage> timed;
  for (std::int64_t second = from; second < to; ++second) {
    if (ownedByMoment(*this, second)) continue;
    // A generator of its own for each second keeps that second's chat independent of where the
    // page starts.
    Random random(mix(seed, static_cast<std::uint64_t>(second)));
    // Chat swells and ebbs over the broadcast, around its average rate.
    const double activity =
        1 + 0.25 * std::sin(2 * std::numbers::pi * static_cast<double>(second) / 2700 + phase);
    // Adding a random fraction before cutting off the decimals keeps the average right: an
    // expected 2.4 messages gives 2 in most seconds and 3 in about 40% of them.
    const auto count = static_cast<std::size_t>(chatRate * activity + random.unit());
    std::vector<std::int64_t> milliseconds;
    for (std::size_t i = 0; i < count; ++i)
      milliseconds.push_back(second * 1000 + static_cast<std::int64_t>(random.below(1000)));
    std::sort(milliseconds.begin(), milliseconds.end());
    for (const auto millisecond : milliseconds)
      timed.push_back(writer.ordinary(random, millisecond));
  }
  for (const auto& moment : moments)
    writer.momentMessages(moment, from, to, timed);
  // Messages of the same millisecond keep the order they were made in, so their serials, and with
  // them their ids, are the same on each call.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return a.millisecond < b.millisecond; });

  std::vector<WorldMessage> out;
  out.reserve(timed.size());
  // Serials start at 100000 times the page, so ids do not repeat across pages as long as a page
  // holds no more than 100000 messages.
  for (std::size_t i = 0; i < timed.size(); ++i)
    out.push_back(writer.worldMessage(timed[i], page * 100000 + i));
  return out;
}

std::string WorldVideo::commentsPage(const WorldChannel& channel, std::size_t page) const {
  const ReplayWriter writer(channel, *this);
  // The this-> is needed because the new variable hides the method of the same name. A page out of
  // range throws from here; a page without messages ends up as [].
  const auto messages = this->messages(channel, page);
  std::string out = "[";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) out += ',';
    out += writer.comment(messages[i]);
  }
  return out + ']';
}

}  // namespace velorin::sandbox
