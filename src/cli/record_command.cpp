/*
 * Records live chat from the command line until a signal ends it. The arguments become options,
 * the logins are resolved to Twitch users, and those users and their emote categories are handed
 * to a watcher through callbacks. Usage errors and a request for help end inside runCommand,
 * before signals are blocked or Twitch is asked. After that the order matters: signals are blocked
 * first, then the registry and the channels are set up, and the watcher starts last. Closed ranges
 * go to the standard output and all other messages to the error output.
 */
#include "cli/record_command.h"

#include <fmt/format.h>

#include <pthread.h>
#include <boost/json.hpp>
#include <csignal>

#include "analysis/emote_category.h"
#include "apiclient/helix/helix.h"
#include "apiclient/helix/token_retry.h"
#include "apiclient/service_addresses.h"
#include "cli/analyse_command.h"
#include "cli/analyse_options.h"
#include "cli/command_line.h"
#include "common/console.h"
#include "common/folders.h"
#include "common/unicode.h"
#include "config/ini.h"
#include "config/services_settings.h"
#include "live/watcher.h"
#include "live/watcher_setup.h"
#include "models/davudov.h"

namespace velorin::cli {
namespace {

namespace json = boost::json;

// The exit statuses named at the end are kAllAnalysed, kSomeFailed and kUsageError, and the
// options are those that parseRecordOptions and readCommandLine accept, so this text has to change
// together with them.
constexpr std::string_view kRecordHelp =
    "Usage: velorin record [options] CHANNEL...\n"
    "\n"
    "Records the live chat of each CHANNEL (a Twitch login) whenever it is live, until\n"
    "Ctrl-C. Helix is asked every minute which of the channels are live; a live channel's\n"
    "chat is read anonymously and written, a message a line, to\n"
    "DATA/channels/<display name>/live/<stream id>/chat.jsonl (the same files the program\n"
    "writes). Each emote category's highlight ranges are printed as they close, in stream\n"
    "time. When a stream ends, its VOD is looked for (for up to an hour) and the recording's\n"
    "results are stored as that VOD's, or under the stream when there is none. Recording a\n"
    "stream again (after a restart) continues its file. Ctrl-C ends the recordings cleanly:\n"
    "every message received is written.\n"
    "\n"
    "It needs the Twitch application's credentials in config.ini (see the start page).\n"
    "Console messages go to the error output; the standard output holds only the ranges.\n"
    "\n"
    "Options:\n"
    "  --category TYPE=EMOTE,EMOTE  an emote category (repeatable); without it, each\n"
    "                               channel's categories in channels.ini\n"
    "  --data DIR                   the data folder (default: the program's)\n"
    "  --json                       one JSON record per range: {\"channel\", \"streamId\",\n"
    "                               \"category\", \"start\", \"end\"} (seconds into the stream)\n"
    "  --help                       this text\n"
    "\n"
    "Exit status: 0 when ended by Ctrl-C, 1 when it cannot start (no credentials, Twitch\n"
    "unreachable, an unknown channel), 2 on a usage error.\n";

// runCommand creates one of these before it parses and reads `help` from it, so the type must stay
// default-constructible with a `help` member. The default data folder is read from
// common::folders() at that moment, so a useFolders call must come earlier to count.
struct RecordOptions {
  bool help = false;
  bool json = false;
  std::vector<CategorySpec> categories;
  std::filesystem::path dataFolder = common::folders().data;
  std::vector<std::string> channels;
};

// The value options write straight into `options` while readCommandLine runs; flags and operands
// are copied afterwards. Operands are checked even when help is asked for, so "--help a-b" is a
// usage error while "--help" alone is not.
RecordOptions parseRecordOptions(const std::vector<std::string_view>& arguments) {
  RecordOptions options;
  const CommandLine line = readCommandLine(
      arguments,
      {{"--category",
        [&](std::string_view value) { options.categories.push_back(parseCategory(value)); }},
       dataFolderOption(options.dataFolder)});
  options.help = line.help;
  options.json = line.json;
  for (const std::string_view operand : line.operands) {
    // Lower case is the form that lookUp compares with: "Foo_1" is kept as "foo_1", while "foo-1"
    // is refused for its "-".
    const auto login = common::toLowerCase(operand);
    if (login.empty() ||
        login.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
      throw UsageError(fmt::format("{}: not a Twitch login", operand));
    options.channels.push_back(login);
  }
  if (!options.help && options.channels.empty()) throw UsageError("no channel given");
  return options;
}

// Hours are neither padded nor wrapped into days: 3725 seconds gives 3725 / 3600 = 1, 62 % 60 = 2
// and 3725 % 60 = 5, so "1:02:05".
std::string streamClock(std::int64_t seconds) {
  return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The channels' Twitch users, looked up by login in one request.
std::vector<live::WatchedChannel> lookUp(models::DavuDov& registry,
                                         const std::vector<std::string>& logins) {
  apiclient::QueryList list(logins.begin(), logins.end());
  const apiclient::QueryArgs args{{"login", std::move(list)}};
  const auto answer = apiclient::helix::withTokenRetries(
      registry, 3, registry.getHelix(),
      [&](const apiclient::helix::HelixClient& helix) { return helix->api->get("users", args); });
  std::vector<live::WatchedChannel> channels;
  // Looping over the logins outside and the answer inside keeps the command line's order whatever
  // order Twitch answers in, and shows which login has no user.
  for (const auto& login : logins) {
    bool found = false;
    for (const auto& user : answer->at("data").as_array()) {
      const auto& record = user.as_object();
      if (common::toLowerCase(std::string_view(record.at("login").as_string())) != login) continue;
      channels.push_back({std::string(record.at("id").as_string()), login,
                          std::string(record.at("display_name").as_string())});
      found = true;
    }
    // One unknown login stops the whole command, since record() turns this into kSomeFailed before
    // a watcher exists.
    if (!found) throw std::runtime_error(fmt::format("Twitch knows no channel {}", login));
  }
  return channels;
}

int record(const RecordOptions& options) {
  // The signals are taken by sigwait below, not by the threads started from here on.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit this mask, so it has to be set before the registry and the watcher are
  // made. A thread with SIGINT unblocked could take the default action and end the process without
  // watcher.stop(). A signal that arrives during set-up stays pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::shared_ptr<models::DavuDov> registry;
  std::vector<live::WatchedChannel> channels;
  config::ServicesSettings settings;
  try {
    settings = config::readServicesSettings();
    apiclient::ServiceAddresses addresses;
    addresses.helix = settings.services.helixUrl;
    addresses.v5 = settings.services.v5Url;
    addresses.tmi = settings.services.tmiUrl;
    apiclient::setServiceAddresses(std::move(addresses));
    models::DavuDovOptions registryOptions{settings.services};
    // Puts the registry's results under the folder chosen with --data, the same one the watcher is
    // given below.
    registryOptions.resultsFolder = options.dataFolder / "channels";
    registry = std::make_shared<models::DavuDov>(registryOptions);
    registry->setupConfig();
    // A null client becomes an exception here, so that lookUp has one to work with and the failure
    // is reported like the others below.
    if (!registry->getHelix()) throw std::runtime_error("no app access token from Twitch");
    channels = lookUp(*registry, options.channels);
  } catch (const config::IniError& error) {
    common::printLine(
        "velorin record: the Twitch credentials are missing ({}); enter them on "
        "the start page first",
        error.what());
    return kSomeFailed;
  } catch (const std::exception& error) {
    common::printLine("velorin record: {}", error.what());
    return kSomeFailed;
  }

  std::map<std::string, live::Categories> categories;
  for (const auto& channel : channels) {
    const auto id = std::stoll(channel.channelId);
    // Caught for each channel on its own, so that a bad category list costs that channel its
    // ranges but not its recording, nor the other channels theirs.
    try {
      // Categories from the command line replace a channel's own list rather than add to it. The
      // right side is evaluated before the map is touched, so a call that throws leaves no entry
      // for the channel.
      categories[channel.channelId] = options.categories.empty()
                                          ? channelListCategories(id)
                                          : makeCategories(options.categories, id);
    } catch (const std::exception& error) {
      common::printLine("{}: no categories ({}); its chat is recorded without ranges",
                        channel.displayName, error.what());
    }
  }

  auto watcherOptions = live::watcherOptions(settings, options.dataFolder);
  // The captured shared pointer keeps the registry alive for as long as the watcher holds this
  // callback.
  watcherOptions.helix = [registry]() -> std::shared_ptr<apiclient::helix::HelixOwner> {
    return registry;
  };
  // This callback and the next own copies of what they answer from, so the channels and their
  // categories stay fixed for the whole run.
  watcherOptions.watched = [channels] { return channels; };
  watcherOptions.categories = [categories](const live::WatchedChannel& channel) {
    const auto found = categories.find(channel.channelId);
    // A channel whose categories failed to load has no entry and gets an empty set.
    return found == categories.end() ? live::Categories{} : found->second;
  };
  const bool asJson = options.json;
  watcherOptions.onRange = [asJson](const live::LiveStream& stream, const std::string& category,
                                    const common::HighlightRange& range) {
    if (asJson) {
      // The record and its line break go out in one writeOut call, so that ranges closing at the
      // same time cannot split each other's lines.
      writeOut(json::serialize(live::rangeRecord(stream, category, range)) + "\n");
      return;
    }
    // Turns the range into seconds since the stream's start; 3725 to 3755 prints as
    // "1:02:05-1:02:35" between the display name and the category.
    const auto seconds = live::streamSeconds(stream, range);
    writeOut(fmt::format("{} {}-{} {}\n", stream.display_name, streamClock(seconds.start),
                         streamClock(seconds.end), category));
  };
  live::Watcher watcher(std::move(watcherOptions));
  std::string names;
  for (const auto& channel : channels)
    names += (names.empty() ? "" : ", ") + channel.displayName;
  common::printLine("Watching {} for live streams; Ctrl-C ends the recordings", names);
  watcher.start();
  int received = 0;
  // The main thread sleeps here while the watcher works. Either signal ends the wait in the same
  // way, so `received` is not looked at.
  sigwait(&signals, &received);
  watcher.stop();
  common::printLine("Recording ended");
  return kAllAnalysed;
}

}  // namespace

// Parsing is wrapped in a lambda so that it runs inside runCommand's try block, where a UsageError
// becomes exit status 2.
int runRecord(const std::vector<std::string_view>& arguments) {
  return runCommand(
      "record", kRecordHelp, [&] { return parseRecordOptions(arguments); }, record);
}

}  // namespace velorin::cli
