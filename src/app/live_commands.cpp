/*
 * Connects the live chat watcher with the registry, the watch list file and the pages. The
 * callbacks made by watcherOptions ask `bot` anew on each call, so the watcher picks up a registry
 * that is set or replaced after its start. setLiveRecording changes the file and then wakes the
 * watcher, which reads the file again through watchedChannels. getLiveState joins that same list
 * with the watcher's own state. The callbacks refer to `bot` without owning it, so it must outlive
 * the watcher.
 */
#include "app/live_commands.h"

#include <boost/json.hpp>

#include <stdexcept>

#include "common/console.h"
#include "common/folders.h"
#include "common/unicode.h"
#include "live/watcher_setup.h"

namespace velorin::app {

namespace json = boost::json;

namespace {

// A range of a recording: its category and its seconds into the stream.
json::object recordingRange(const live::LiveStream& stream, const std::string& category,
                            const common::HighlightRange& range) {
  const auto seconds = live::streamSeconds(stream, range);
  return {{"category", category}, {"start", seconds.start}, {"end", seconds.end}};
}

// Builds the JSON record of one recording. The ranges are held by category but go out as one flat
// list in which each entry names its category, so two categories with two ranges and one range
// give three entries.
json::object recordingRecord(const live::RecordingSnapshot& recording) {
  const auto& stream = recording.stream;
  json::array ranges;
  for (const auto& [category, list] : recording.ranges)
    for (const auto& range : list)
      ranges.push_back(recordingRange(stream, category, range));
  json::array gaps;
  for (const auto& gap : recording.gaps)
    gaps.push_back(json::object{{"from", gap.from}, {"to", gap.to}, {"reason", gap.reason}});
  json::object categories;
  for (const auto& [category, counts] : recording.activity.categories)
    categories[category] = json::value_from(counts);
  const json::object activity{{"from", recording.activity.from},
                              {"step", recording.activity.step},
                              {"total", json::value_from(recording.activity.total)},
                              {"categories", std::move(categories)}};
  // "videoId" and "stoppedBecause" are present in every record and are null while unset, so a
  // reader need not test for the keys.
  return {{"channel", stream.display_name},
          {"login", stream.login},
          {"channelId", stream.channel_id},
          {"streamId", stream.stream_id},
          {"title", recording.title},
          {"startedAt", stream.started_at},
          {"state", live::phaseName(recording.phase)},
          {"messages", recording.messages},
          {"messagesPerMinute", recording.messagesPerMinute},
          {"ranges", std::move(ranges)},
          {"gaps", std::move(gaps)},
          {"activity", activity},
          {"videoId", recording.videoId ? json::value(*recording.videoId) : json::value(nullptr)},
          {"stoppedBecause", recording.stoppedBecause ? json::value(*recording.stoppedBecause)
                                                      : json::value(nullptr)}};
}

}  // namespace

std::vector<live::WatchedChannel> watchedChannels(const Bot& bot,
                                                  const config::LiveListFile& file) {
  // The registry is fetched once for the whole pass, so all entries are judged by the same one
  // even if `bot` is given another meanwhile.
  const auto registry = bot.get();
  std::vector<live::WatchedChannel> channels;
  for (const auto& entry : file.read()) {
    if (!registry) {
      channels.push_back({entry.channelId, entry.login, entry.login});
      continue;
    }
    std::shared_ptr<models::Channel> channel;
    try {
      // stoll throws for a text such as "abc" and for a number too large for its type. The channel
      // then stays null, and only this entry is dropped while the loop goes on.
      channel = registry->getChannel(std::stoll(entry.channelId));
    } catch (const std::exception&) {
      // A key that is no channel id names no channel.
    }
    if (channel) channels.push_back({entry.channelId, channel->getLogin(), channel->getName()});
  }
  return channels;
}

live::Watcher::Options watcherOptions(const config::ServicesSettings& settings, Bot& bot,
                                      const config::LiveListFile& file,
                                      std::shared_ptr<bridge::PageFunctions> pages) {
  auto options = live::watcherOptions(settings, common::folders().data);
  // Gives a null pointer until a registry is set, so the user of this callback has to expect one.
  options.helix = [&bot]() -> std::shared_ptr<apiclient::helix::HelixOwner> { return bot.get(); };
  // `file` is copied into the callback, so the caller's object may go away, while `bot` is held by
  // reference.
  options.watched = [&bot, file] { return watchedChannels(bot, file); };
  options.categories = [&bot](const live::WatchedChannel& watched) -> live::Categories {
    const auto registry = bot.get();
    const auto channel = registry ? registry->getChannel(std::stoll(watched.channelId)) : nullptr;
    // Without a registry, or for a channel that it does not hold, the answer is an empty
    // Categories and not an error.
    return channel ? channel->getEmoteCategories() : live::Categories{};
  };
  // The callbacks share ownership of `pages`, which keeps the page functions alive as long as the
  // watcher may call them.
  options.onRange = [pages](const live::LiveStream& stream, const std::string& category,
                            const common::HighlightRange& range) {
    pages->call("liveRange", json::array{live::rangeRecord(stream, category, range)});
  };
  // liveChanged carries no data; the new state is to be had from getLiveState.
  options.onChanged = [pages] { pages->call("liveChanged", json::array{}); };
  return options;
}

void setLiveRecording(const Bot& bot, const config::LiveListFile& file, live::Watcher& watcher,
                      const std::string& channel_name, bool on) {
  const auto registry = bot.require();
  // Both sides are lowercased before they are compared, so "SomeName" finds a channel whose login
  // is "somename".
  const auto wanted = common::toLowerCase(channel_name);
  for (const auto& info : registry->getChannels()) {
    const auto channel = registry->getChannel(info.id);
    if (!channel || (common::toLowerCase(channel->getName()) != wanted &&
                     common::toLowerCase(channel->getLogin()) != wanted))
      continue;
    // The file is changed before the watcher is woken, because the watcher learns its channels
    // from that file; in the other order it could look at the old list. The result of set decides
    // only about the console line: the watcher is woken either way.
    if (file.set({std::to_string(info.id), channel->getLogin()}, on))
      common::printLine("Live chat of {} {}", channel->getName(),
                        on ? "is recorded whenever it is live" : "is no longer recorded");
    watcher.pollSoon();
    // The first match ends the search, so the exception below is reached only when no channel fits
    // the name.
    return;
  }
  throw std::runtime_error("Unknown channel.");
}

json::value getLiveState(const Bot& bot, const config::LiveListFile& file,
                         const live::Watcher& watcher) {
  // One snapshot serves both halves of the answer, so the live flags and the recordings come from
  // the same moment.
  const auto state = watcher.state();
  json::array watched;
  for (const auto& channel : watchedChannels(bot, file)) {
    // The list comes from the file and may be ahead of the watcher: a channel just added is not in
    // the snapshot yet and counts as not live.
    bool live = false;
    for (const auto& known : state.watched)
      if (known.channel.channelId == channel.channelId) live = known.live;
    // "name" holds the login here, while the name for showing is in "displayName".
    watched.push_back(json::object{{"name", channel.login},
                                   {"displayName", channel.displayName},
                                   {"channelId", channel.channelId},
                                   {"live", live}});
  }
  json::array recordings;
  for (const auto& recording : state.recordings)
    recordings.push_back(recordingRecord(recording));
  return json::object{{"watched", std::move(watched)}, {"recordings", std::move(recordings)}};
}

void registerLiveCommands(bridge::CommandTable& table, Bot& bot, live::Watcher& watcher,
                          const config::LiveListFile& file) {
  // The commands keep their own copy of `file`, but only references to `bot` and `watcher`.
  table.add("setLiveRecording", [&bot, &watcher, file](std::string channel_name, bool on) {
    setLiveRecording(bot, file, watcher, channel_name, on);
  });
  table.add("getLiveState", [&bot, &watcher, file] { return getLiveState(bot, file, watcher); });
}

}  // namespace velorin::app
