#include "analysis/burst_detector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "common/time_text.h"

namespace velorin::analysis {
namespace {

using std::chrono::seconds;

constexpr int kFullConfidence = 100;
constexpr int kConfidenceStep = 10;
constexpr int kDropped = -1;
// A gap this long between an emote message and the message before it ends the burst.
constexpr seconds kLongestGap{30};
constexpr std::int64_t kSecondsPerDay = 86400;
// Close-by ranges merge: a new range whose end, less this, is not after the previous end.
constexpr seconds kMergeReach{10};

// Longer bursts reach further back for the moment that caused them.
seconds leadIn(seconds duration) {
  if (duration < seconds(30)) return seconds(10);
  if (duration < seconds(60)) return seconds(15);
  return seconds(20);
}

// The seconds-within-a-day part of the difference between two times: a time one second
// earlier than the previous one is 86,399 seconds after it.
seconds gapBetween(common::LocalTime previous, common::LocalTime time) {
  const auto difference = (time - previous).count() % kSecondsPerDay;
  return seconds(difference < 0 ? difference + kSecondsPerDay : difference);
}

}  // namespace

bool BurstDetector::handle(std::string_view createdAt, std::string_view body) {
  const auto cut = common::cutTimeText(createdAt);
  _emoteMessage = _category.checkIfAnyWordIsEmote(body);
  if (_emoteMessage) {
    if (!handleEmoteMessage(createdAt, cut)) return false;
  } else if (_startTime) {
    _confidence /= 2;
  }
  // The share counts the messages before this one: at least half must be emote messages.
  if (_confidence == 0 && _startTime && 2 * _emoteCount >= _totalCount) closeBurst();
  _prevStrippedTime.assign(cut);
  ++_totalCount;
  if (_confidence <= 0) reset();
  return true;
}

bool BurstDetector::handleEmoteMessage(std::string_view createdAt, std::string_view cut) {
  const auto time = common::parseCutTimeText(cut);
  if (!time) return fail(createdAt);
  if (!_startTime) {
    _startTime = *time;
    _endTime = *time;
    _confidence = kFullConfidence;
  } else {
    _endTime = *time;
    // A burst opened on an earlier message, and only a reset (which also closes the burst)
    // clears the previous message's time text, so it is present here.
    const auto previous = _prevStrippedTime.parse();
    if (!previous) return fail(_prevStrippedTime.describe());
    _confidence = gapBetween(*previous, *time) >= kLongestGap
                      ? kDropped
                      : std::min(_confidence + kConfidenceStep, kFullConfidence);
  }
  ++_emoteCount;
  return true;
}

void BurstDetector::closeBurst() {
  const auto duration = _endTime - *_startTime;
  if (duration <= seconds(0)) return;
  common::HighlightRange range{*_startTime - leadIn(duration), _endTime};
  if (!_previousRange) return record(range);

  const auto previous = *_previousRange;
  const bool touches = range.start <= previous.start || range.start <= previous.end ||
                       range.end - kMergeReach <= previous.end;
  if (!touches) return record(range);
  // A merged range that starts where the previous one did takes its place; one that reaches
  // back further covers it and is added beside it.
  const bool replacesPrevious = previous.start <= range.start;
  range = {std::min(previous.start, range.start), std::max(previous.end, range.end)};
  if (replacesPrevious) {
    _ranges.replaceLastTimestamp(range);
    _previousRange = range;
  } else {
    record(range);
  }
}

void BurstDetector::record(common::HighlightRange range) {
  _ranges.addTimestamp(range);
  _previousRange = range;
}

void BurstDetector::reset() {
  _confidence = kDropped;
  _startTime.reset();
  _emoteCount = 0;
  _totalCount = 0;
  _prevStrippedTime.clear();
}

bool BurstDetector::fail(std::string_view timeText) {
  _failure = fmt::format("Chat message time \"{}\" is not a valid date and time", timeText);
  return false;
}

void BurstDetector::CutTimeText::assign(std::string_view cut) {
  _cutShort = cut.size() > kCapacity;
  _size = static_cast<std::uint8_t>(std::min(cut.size(), kCapacity));
  // A message without a time gives an empty text whose data may be null.
  if (_size > 0) std::memcpy(_chars.data(), cut.data(), _size);
  _present = true;
}

std::optional<common::LocalTime> BurstDetector::CutTimeText::parse() const {
  if (!_present || _cutShort) return std::nullopt;
  return common::parseCutTimeText(std::string_view(_chars.data(), _size));
}

std::string BurstDetector::CutTimeText::describe() const {
  const std::string_view kept(_chars.data(), _present ? _size : 0);
  return _cutShort ? fmt::format("{}...", kept) : std::string(kept);
}

}  // namespace velorin::analysis
