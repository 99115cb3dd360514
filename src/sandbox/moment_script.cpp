/*
 * Lays out a video's scripted moments from a seed, its duration and its chat rate, and gives moods
 * and kinds their names as text. The script opens with one stray message per mood, then walks
 * forward in time from 180 s until a moment no longer fits. The draws come from one generator in a
 * fixed order, so adding, dropping or moving a draw changes what follows it.
 */
#include "sandbox/moment_script.h"

#include <algorithm>

#include "sandbox/seeded_random.h"

namespace velorin::sandbox {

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

std::vector<ScriptedMoment> scriptMoments(std::uint64_t seed, std::int64_t duration,
                                          double chatRate) {
  Random random(mix(seed, 0x5c21));
  std::vector<ScriptedMoment> moments;
  std::int64_t at = 40;
  for (const Mood mood : SCRIPTED_MOODS) {
    moments.push_back({ScriptedMoment::Kind::Stray, mood, at, 0, 0});
    at += 15;
  }
  // Three times the normal rate, within limits: 1.5 gives 4.5, 0.5 is raised to 2 and 10 is cut to
  // 20.
  const double burstRate = std::clamp(chatRate * 3, 2.0, 20.0);
  at = 180;
  for (std::size_t n = 0;; ++n) {
    ScriptedMoment moment;
    // The first two moments show the two moods of the preloaded categories.
    moment.mood = n == 0   ? Mood::Laughter
                  : n == 1 ? Mood::Hype
                           : SCRIPTED_MOODS[random.below(SCRIPTED_MOODS.size())];
    moment.start = at;
    // Drawn for the first two moments as well, where it decides nothing. After them 62% are
    // bursts, 18% thin reactions, 10% long messages and 10% bot spam.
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
    // Keeps 120 s free after the moment: one at 180 s that lasts 50 s needs a duration of at least
    // 350. Later ones would start later still, so the script ends here.
    if (moment.start + moment.length + 120 > duration) break;
    moments.push_back(moment);
    const std::int64_t gap = random.between(150, 420);
    const std::int64_t end = moment.start + moment.length;
    // A stray goes midway into a gap of 200 s or more, at least 100 s from both neighbours: after
    // an end at 230 and a gap of 300 it falls at 380, and the next moment at 530.
    if (gap >= 200 && random.unit() < 0.4)
      moments.push_back({ScriptedMoment::Kind::Stray,
                         SCRIPTED_MOODS[random.below(SCRIPTED_MOODS.size())], end + gap / 2, 0, 0});
    at = end + gap;
  }
  return moments;
}

}  // namespace velorin::sandbox
