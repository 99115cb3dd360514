/*
 * Turns the arguments of `velorin analyse` into AnalyseOptions and holds its help text.
 * parseAnalyseOptions gives readCommandLine a table of the options that take a value, and each
 * entry checks its value and stores it as soon as it is met. Flags and files are copied
 * afterwards, and then come the checks that need the whole command line. Refused values leave as
 * UsageError, with the errors of the models checks reworded to name the option.
 */
#include "cli/analyse_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "common/text.h"
#include "common/time_text.h"
#include "common/unicode.h"
#include "models/stored_names.h"

namespace velorin::cli {
namespace {

// Bounds both a --jobs value and the default taken from the number of cores.
constexpr unsigned kMostJobs = 256;

}  // namespace

// Splits at the first "=" and then at the commas, dropping empty emotes: "Hype=LUL,,Kappa," gives
// the type "hype" with LUL and Kappa. A text without "=" or without any emote is refused.
CategorySpec parseCategory(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos)
    throw UsageError(fmt::format("--category {}: expected TYPE=EMOTE,EMOTE", text));
  CategorySpec category;
  // Folded as the pages fold the categories they create.
  category.type = common::toLowerCase(text.substr(0, equals));
  std::string_view emotes = text.substr(equals + 1);
  for (std::size_t start = 0; start <= emotes.size();) {
    // find answers npos after the last comma, and min turns that into the end of the text. In
    // "a,b" the commas are thus at 1 and 3, so start goes from 0 to 2 and then to 4, which is past
    // the size and ends the loop.
    const auto comma = std::min(emotes.find(',', start), emotes.size());
    const auto emote = emotes.substr(start, comma - start);
    if (!emote.empty()) category.emotes.emplace_back(emote);
    start = comma + 1;
  }
  if (category.emotes.empty()) throw UsageError(fmt::format("--category {}: no emotes", text));
  // The name checks throw std::invalid_argument; as a UsageError their message shows the whole
  // option text too.
  try {
    models::checkTypeName(category.type);
    models::checkEmoteNames(category.emotes);
  } catch (const std::invalid_argument& error) {
    throw UsageError(fmt::format("--category {}: {}", text, error.what()));
  }
  return category;
}

namespace {

unsigned parseJobs(std::string_view text) {
  const auto jobs = common::parseWholeNumber(text);
  // Text that is no whole number, 0 and 257 all get the same message, and the range test makes the
  // cast to unsigned lossless.
  if (!jobs || *jobs < 1 || *jobs > kMostJobs)
    throw UsageError(fmt::format("--jobs {}: expected a number from 1 to {}", text, kMostJobs));
  return static_cast<unsigned>(*jobs);
}

std::int64_t parseChannelId(std::string_view text) {
  try {
    return models::parseChannelIdText(text);
  } catch (const std::invalid_argument&) {
    throw UsageError(fmt::format("--channel-id {}: expected a Twitch user id (digits)", text));
  }
}

// An ISO 8601 time in UTC: "2026-03-14T18:00:00Z", a fraction of a second allowed.
common::LocalTime parseVideoStart(std::string_view text) {
  // The "Z" is required before the time is parsed, so a time without a zone is refused instead of
  // being taken for UTC.
  const auto time = text.ends_with('Z') ? common::parseTimeText(text) : std::nullopt;
  if (!time)
    throw UsageError(
        fmt::format("--video-start {}: expected a UTC time like 2026-03-14T18:00:00Z", text));
  return *time;
}

// A Twitch video id: digits.
std::string parseVideoId(std::string_view text) {
  // The test for empty text is needed because all_of holds for no characters at all. An id written
  // as "v123" is refused here, while videoIdOf strips that letter from ids in a file.
  const bool digits =
      !text.empty() && text.size() <= 20 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) throw UsageError(fmt::format("--video-id {}: expected a video id (digits)", text));
  return std::string(text);
}

}  // namespace

AnalyseOptions parseAnalyseOptions(const std::vector<std::string_view>& arguments) {
  AnalyseOptions options;
  // hardware_concurrency may answer 0 when the number is not known, which the clamp raises to 1. A
  // --jobs option replaces this default later.
  options.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, kMostJobs);
  // The entries hold references to `options`, so they may run only while this function does, which
  // is the case inside readCommandLine.
  const std::vector<ValueOption> valueOptions = {
      {"--category",
       [&](std::string_view value) {
         // The new category is stored first and then counted with the others, so a count above 1
         // means a repeat. Types are already in lower case, so "Hype=LUL" and "hype=Kappa" clash.
         options.categories.push_back(parseCategory(value));
         const auto& type = options.categories.back().type;
         if (std::count_if(options.categories.begin(), options.categories.end(),
                           [&](const auto& category) { return category.type == type; }) > 1)
           throw UsageError(fmt::format("--category {}: given twice", type));
       }},
      dataFolderOption(options.dataFolder),
      {"--channel",
       [&](std::string_view value) {
         if (value.empty()) throw UsageError("--channel needs a display name");
         // A repeated --channel is no error: the last value stays. The same holds for the options
         // below, which also just assign.
         options.channelName = std::string(value);
       }},
      {"--channel-id", [&](std::string_view value) { options.channelId = parseChannelId(value); }},
      {"--video-id", [&](std::string_view value) { options.videoId = parseVideoId(value); }},
      {"--video-start",
       [&](std::string_view value) { options.videoStart = parseVideoStart(value); }},
      {"--jobs", [&](std::string_view value) { options.jobs = parseJobs(value); }},
  };
  // This call runs the entries above, so the value options are filled in when it returns, and a
  // bad value has already thrown.
  const CommandLine line = readCommandLine(arguments, valueOptions);
  options.help = line.help;
  options.json = line.json;
  options.files.assign(line.operands.begin(), line.operands.end());
  // A request for help needs no file, so `velorin analyse --help` passes this test.
  if (!options.help && options.files.empty()) throw UsageError("no chat file given");
  // One id cannot fit several files, since each file is the chat of its own video; this can be
  // tested only when all operands are known.
  if (options.videoId && options.files.size() > 1)
    throw UsageError("--video-id names the video of one chat file: give one file");
  return options;
}

// The raw text is printed as it stands, line breaks included. Nothing ties it to the option table
// in parseAnalyseOptions, so a change to an option or its default has to be made here too.
std::string_view analyseHelp() {
  return R"(Usage: velorin analyse [options] FILE...

Analyses chat replays saved as files, with the same detectors, filter and results files
as an analysis in the pages, without the network. The form of a file is told from its
content, never from its name; any of them may be gzip-compressed:
  - TwitchDownloader JSON: an object with a "comments" array of chat replay comments (and,
    when known, a "video" object with id, title, created_at and length in seconds, and a
    "streamer" object with name and id), or an array of comments; every comment needs its
    content_offset_seconds. Older dumps whose "video" gives duration ("1h2m3s"), _id,
    user_id and user_name (or channel {_id, display_name}) are read too;
  - chat-downloader JSON: an array of messages (only text messages count);
  - JSON Lines: one chat replay comment a line, as Velorin's live recording writes them;
  - text logs, one message a line: "[H:MM:SS] Name: message" (times from the video's
    start) or "[YYYY-MM-DD HH:MM:SS UTC] Name: message".
Comments are analysed in file order.

Each message's time is the video's start plus its offset. The start comes from the
file, else from --video-start; without any start the offsets are used alone (the ranges
are the same: the detectors only use the time between messages), and a UTC text log
counts its times from its first message.

The video id comes from --video-id, else video.id, else the comments' content_id, else
the file name (its digits before the first "."). A file that names another video than
--video-id fails. The channel comes from "streamer" (or the channel the
"video" names), else the comments' channel_id, else --channel and --channel-id.

Options:
  --category TYPE=EMOTE,EMOTE  a category and its emotes (repeatable); without it the
                               categories of the file's channel in channels.ini of
                               the settings folder (see velorin(1))
  --data DIR                   the data folder; results go to
                               DIR/channels/<display name>/<video id>/<type>/timestamps.txt
                               (default: data/ of the folder started in, or
                               ~/.local/share/velorin/data for an installed program)
  --channel NAME               the channel's display name, when the file has no "streamer"
  --channel-id ID              the channel's Twitch user id, when the file names none
  --json                       one JSON record per file on standard output, for scripts
  --video-id ID                the Twitch video (VOD) that the one file given is the chat
                               of, for files that do not say it (chat-downloader JSON,
                               text logs, JSON Lines)
  --video-start TIME           when the video began, in UTC (2026-03-14T18:00:00Z), for
                               files that do not say it
  --jobs N                     files analysed at once (default: the number of cores)
  -h, --help                   this text

Results files are replaced atomically; a file that cannot be analysed writes nothing
and leaves earlier results as they were. One failing file never stops the others.
The ranges found are printed per file; on a terminal, standard error shows a progress
bar per running file. Diagnostics go to standard error.

Exit status: 0 when every file was analysed, 1 when some failed, 2 on a usage error.
)";
}

}  // namespace velorin::cli
