/*
 * Runs `velorin analyse` and picks the subcommand to run. runAnalyse has the options parsed and
 * passes them to analyseAll, whose worker threads take files from a shared counter, analyse them
 * and print one report per file. While they work they post their progress to ProgressBars, which a
 * thread of its own draws on the error output. The categories for a file come from the command
 * line or, once its channel is known, from the channel list file. A failing file turns the exit
 * status to kSomeFailed but leaves the other files running.
 */
#include "cli/analyse_command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "analysis/file_job.h"
#include "chatfile/chat_file_error.h"
#include "cli/analyse_options.h"
#include "cli/record_command.h"
#include "common/console.h"
#include "config/channel_list_file.h"
#include "models/category.h"

namespace velorin::cli {
namespace {

using Clock = std::chrono::steady_clock;

// One line per way to start the program: how it is started, then what it does.
constexpr std::string_view kUsage =
    "Usage: velorin                      serve the pages and open them in a window\n"
    "       velorin --sandbox            the same on simulated Twitch data, in a folder of its\n"
    "                                    own: no account and no internet needed\n"
    "       velorin analyse [options] FILE...\n"
    "                                    analyse chat files; see velorin analyse --help\n"
    "       velorin record [options] CHANNEL...\n"
    "                                    record live chat; see velorin record --help\n"
    "       velorin --home DIR ...       any of these with the settings in DIR/config and the\n"
    "                                    results in DIR/data (see man velorin)\n"
    "       velorin --version            the version\n"
    "       velorin --help               this text\n";
constexpr std::chrono::milliseconds kRedrawEvery{250};
constexpr std::size_t kBarWidth = 24;

// A progress bar per running file on the error output, drawn again every kRedrawEvery while
// the error output is a terminal: share of the file read, comments per second, time left.
class ProgressBars {
 public:
  // Without a terminal no thread is started; the workers may still call started, update and ended,
  // which then only keep the map.
  ProgressBars() : _shown(::isatty(STDERR_FILENO) == 1) {
    if (_shown) _drawer = std::thread([this] { drawUntilStopped(); });
  }
  ~ProgressBars() {
    if (!_shown) return;
    {
      // The flag is set under the mutex so that the drawer cannot miss it between testing it and
      // going to sleep. The lock must be released before the join, as the drawer needs it to wake
      // up and leave its loop.
      const std::lock_guard lock(_mutex);
      _stopped = true;
    }
    _wake.notify_one();
    _drawer.join();
    // Cleared only after the join, else a last round of the drawer could put the bars back.
    common::setStatusLines({});
  }
  ProgressBars(const ProgressBars&) = delete;
  ProgressBars& operator=(const ProgressBars&) = delete;

  void started(std::size_t file, std::string name) {
    const std::lock_guard lock(_mutex);
    // Files are keyed by their place on the command line, so the same name given twice has two
    // bars, and the bars stand in the order of the arguments.
    _running[file] = {std::move(name), {}, Clock::now()};
  }
  void update(std::size_t file, const analysis::FileProgress& progress) {
    const std::lock_guard lock(_mutex);
    // The index creates an entry when there is none, so started must come before this and no
    // update may follow ended, or a nameless bar would appear.
    _running[file].progress = progress;
  }
  void ended(std::size_t file) {
    const std::lock_guard lock(_mutex);
    _running.erase(file);
  }

 private:
  struct Running {
    std::string name;
    analysis::FileProgress progress;
    Clock::time_point start;
  };

  // Works out one bar from the averages since the file was started. With 250 of 1000 bytes and 500
  // comments read after 10 s, the share is 0.25, 6 of 24 places are filled, the rate is 50
  // comments/s and 10 * 0.75 / 0.25 = 30 s are left.
  static std::string line(const Running& running, Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - running.start).count();
    const auto& progress = running.progress;
    // A size of 0 counts as nothing read, which avoids a division by zero and leaves the bar
    // empty.
    const double share = progress.size == 0 ? 0.0
                                            : static_cast<double>(progress.bytesRead) /
                                                  static_cast<double>(progress.size);
    // bytesRead must not go beyond size: the unfilled places are an unsigned difference, which
    // would wrap round once filled passed kBarWidth.
    const auto filled = static_cast<std::size_t>(share * kBarWidth);
    const double rate = seconds > 0 ? static_cast<double>(progress.comments) / seconds : 0.0;
    // The time left divides by the share, so it stays blank until something has been read.
    const std::string left =
        share > 0 ? fmt::format("{:.0f} s left", seconds * (1 - share) / share) : "";
    return fmt::format("{} [{}{}] {:3.0f}% {:.0f} comments/s {}", running.name,
                       std::string(filled, '#'), std::string(kBarWidth - filled, '.'), share * 100,
                       rate, left);
  }

  void drawUntilStopped() {
    std::unique_lock lock(_mutex);
    while (!_stopped) {
      // The lines are made under the lock from one reading of the clock, as the workers change the
      // map meanwhile.
      std::vector<std::string> lines;
      const auto now = Clock::now();
      for (const auto& [file, running] : _running)
        lines.push_back(line(running, now));
      // Writing to the terminal can be slow, so the lock is let go for it and the workers need not
      // wait to post progress.
      lock.unlock();
      common::setStatusLines(std::move(lines));
      lock.lock();
      // The wait tests _stopped before sleeping and after each wake-up, so a stop set during the
      // drawing ends the loop without another 250 ms.
      _wake.wait_for(lock, kRedrawEvery, [this] { return _stopped; });
    }
  }

  const bool _shown;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _stopped = false;
  std::map<std::size_t, Running> _running;
  std::thread _drawer;
};

std::string textReport(const std::string& file, const analysis::FileJobResult& result) {
  std::string text =
      fmt::format("{}: video {} of {}, {} comments, {} s long\n", file, result.videoId,
                  result.channelName, result.comments, result.length);
  for (const auto& [type, lines] : result.ranges) {
    text += fmt::format("  {}: {}\n", type,
                        lines.empty() ? "no ranges" : fmt::format("{}", fmt::join(lines, " ")));
  }
  return text;
}

std::string jsonReport(const std::string& file, const analysis::FileJobResult& result) {
  boost::json::object ranges;
  for (const auto& [type, lines] : result.ranges) {
    boost::json::array list;
    for (const auto& line : lines)
      list.emplace_back(line);
    // A category without ranges still gets its key, with an empty array, so a script can tell it
    // from one that was not looked for.
    ranges[type] = std::move(list);
  }
  const boost::json::object record{{"file", file},
                                   {"analysed", true},
                                   {"videoId", result.videoId},
                                   {"channel", result.channelName},
                                   {"title", result.title},
                                   {"createdAt", result.createdAt},
                                   {"length", result.length},
                                   {"comments", result.comments},
                                   {"ranges", std::move(ranges)}};
  // Serialized JSON holds no raw line breaks, so each record is exactly one line of the output.
  return boost::json::serialize(record) + "\n";
}

// Shares "file" and "analysed" with jsonReport, so a script can test "analysed" before it reads
// any other member.
std::string jsonFailure(const std::string& file, const std::string& error) {
  const boost::json::object record{{"file", file}, {"analysed", false}, {"error", error}};
  return boost::json::serialize(record) + "\n";
}

// The categories given with --category, else those of the channel in the channel list file.
analysis::EmoteCategories categoriesFor(const AnalyseOptions& options,
                                        std::optional<common::ChannelId> channel) {
  // Categories from the command line need no known channel; 0 then stands in for the id.
  if (!options.categories.empty()) return makeCategories(options.categories, channel.value_or(0));
  if (!channel)
    throw std::runtime_error(
        "the file names no channel, so its categories are unknown; give them with --category "
        "or the channel with --channel-id");
  return channelListCategories(*channel);
}

// Analyses the files on `options.jobs` threads at once; answers whether all were analysed.
bool analyseAll(const AnalyseOptions& options) {
  const results::ResultsStore store(options.dataFolder / "channels");
  // Declared before the threads and destroyed after they are joined, since the workers hold a
  // reference to it.
  ProgressBars bars;
  std::atomic<std::size_t> nextFile{0};
  std::atomic<bool> allAnalysed{true};
  const auto work = [&] {
    // fetch_add gives each index to one worker only. With 3 files and 2 threads, 0, 1 and 2 are
    // handed out in turn, and the workers then draw 3 and 4, which end their loops.
    for (std::size_t index; (index = nextFile.fetch_add(1)) < options.files.size();) {
      const std::string file = options.files[index].string();
      bars.started(index, file);
      analysis::FileJobOptions jobOptions;
      // Passed as a function because the channel may be known only from the file's content, so the
      // choice has to wait until the analysis asks.
      jobOptions.categories = [&options](std::optional<common::ChannelId> channel) {
        return categoriesFor(options, channel);
      };
      jobOptions.channelName = options.channelName;
      jobOptions.channelId = options.channelId;
      jobOptions.video.start = options.videoStart;
      jobOptions.video.id = options.videoId;
      jobOptions.onProgress = [&bars, index](const analysis::FileProgress& progress) {
        bars.update(index, progress);
      };
      try {
        const auto result =
            analysis::analyseChatFile(options.files[index], file, jobOptions, store);
        // The bar goes before the report is written, so that a finished file does not linger among
        // the status lines.
        bars.ended(index);
        writeOut(options.json ? jsonReport(file, result) : textReport(file, result));
      } catch (const std::exception& error) {
        // An exception that left a pool thread would end the whole program, so it is turned here
        // into a failure of this one file.
        bars.ended(index);
        allAnalysed = false;
        // With --json the failure is told twice: as a record for scripts on standard output, and
        // as a message on the error output.
        if (options.json) writeOut(jsonFailure(file, error.what()));
        common::printErrorLine(error.what());
      }
    }
  };
  // More threads than files would find nothing to do: 8 jobs for 3 files give 3 threads, two in
  // the pool and the calling one.
  const auto threads = std::min<std::size_t>(options.jobs, options.files.size());
  std::vector<std::thread> pool;
  for (std::size_t i = 1; i < threads; ++i)
    pool.emplace_back(work);
  work();
  // The workers use the locals of this function by reference, so all must have ended before it
  // returns.
  for (auto& thread : pool)
    thread.join();
  return allAnalysed;
}

}  // namespace

// Makes one category per spec, in their order, and does not merge specs of the same type;
// parseAnalyseOptions refuses such repeats beforehand.
analysis::EmoteCategories makeCategories(const std::vector<CategorySpec>& specs,
                                         common::ChannelId channel) {
  analysis::EmoteCategories categories;
  for (const auto& spec : specs) {
    auto category = std::make_shared<models::Category>(spec.type, channel);
    for (const auto& emote : spec.emotes)
      category->addEmote(emote);
    categories.push_back(std::move(category));
  }
  return categories;
}

analysis::EmoteCategories channelListCategories(common::ChannelId channel) {
  const config::ChannelListFile channelList;
  config::Ini channelsRead;
  {
    // The lock covers only the reading; the lookup below works on the copy in channelsRead and
    // holds up no other user of the file.
    const auto lock = channelList.lock();
    channelsRead = channelList.read();
  }
  const config::Ini& channels = channelsRead;
  const auto* section = channels.findSection(std::to_string(channel));
  if (section == nullptr)
    throw std::runtime_error(
        fmt::format("channel {} is not in {}; give its categories with --category", channel,
                    channelList.path().generic_string()));
  std::vector<CategorySpec> specs;
  // Each key of the channel's section is a category type and its value the list of emotes.
  for (const auto& [type, value] : section->keys)
    specs.push_back({type, config::splitEmotes(value)});
  return makeCategories(specs, channel);
}

int runAnalyse(const std::vector<std::string_view>& arguments) {
  return runCommand(
      "analyse", analyseHelp(), [&] { return parseAnalyseOptions(arguments); },
      [](const AnalyseOptions& options) {
        return analyseAll(options) ? kAllAnalysed : kSomeFailed;
      });
}

int runSubcommand(const std::vector<std::string_view>& arguments) {
  // An empty list gives only the exit status, with nothing printed.
  if (arguments.empty()) return kUsageError;
  if (arguments[0] == "analyse")
    return runAnalyse(std::vector<std::string_view>(arguments.begin() + 1, arguments.end()));
  if (arguments[0] == "record")
    return runRecord(std::vector<std::string_view>(arguments.begin() + 1, arguments.end()));
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    writeOut(kUsage);
    return kAllAnalysed;
  }
  common::printErrorLine(fmt::format("velorin: unknown command {}", arguments[0]));
  // The usage goes to the error output here, unlike for --help, so that a script reading standard
  // output does not take it for results.
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return kUsageError;
}

}  // namespace velorin::cli
