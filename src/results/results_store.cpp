/*
 * Keeps the results of analysed videos as a folder tree and reads them back. Writers check the
 * names, create the folders and hand the complete content to an atomic write; the JSON records
 * share one write path and one read path. Reads of JSON records answer nothing on failure, while
 * listing, deleting and reading ranges throw NotInStore for an absent target and StoreAccessError
 * for a failure during the work. The only state is the root path, so each call looks at the disk
 * afresh.
 */
#include "results/results_store.h"

#include <fmt/format.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/console.h"
#include "common/files.h"
#include "common/text.h"
#include "common/unicode.h"
#include "results/range_line.h"

namespace velorin::results {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// from_chars stops at the first character that is no digit, so the test of end refuses "12a",
// which would otherwise read as 12. It also accepts a minus sign, hence the test for negative ids.
std::int64_t parseVideoFolderName(const std::string& name) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  if (name.empty() || error != std::errc() || end != name.data() + name.size() || id < 0) {
    throw std::invalid_argument("invalid literal for a whole number: '" + name + "'");
  }
  return id;
}

// One range line "0h12m5s-0h12m40s" as its two offsets; anything else cannot be read.
// A line that is not UTF-8 cannot be read either: its text would make an answer that is
// not valid JSON text.
StoredRange parseRangeLine(std::string_view line) {
  const std::string_view trimmed = common::trim(line);
  if (!common::isValidUtf8(trimmed)) {
    throw std::runtime_error("line '" + common::toValidUtf8(trimmed) + "' is not UTF-8 text");
  }
  // Exactly one "-" is required, so a blank line fails, and so would a negative offset with its
  // own minus sign. The two halves are kept as text and not checked as offsets.
  const auto dash = trimmed.find('-');
  if (dash == std::string_view::npos || trimmed.find('-', dash + 1) != std::string_view::npos) {
    throw std::runtime_error("not enough or too many values to unpack in line '" +
                             std::string(trimmed) + "'");
  }
  return {std::string(trimmed.substr(0, dash)), std::string(trimmed.substr(dash + 1))};
}

std::vector<StoredRange> readRangeFile(const fs::path& file) {
  const auto content = common::readWholeFile(file);
  // A directory in the file's place counts as unreadable, not as an empty list of ranges.
  if (!content || fs::is_directory(file)) {
    throw std::runtime_error("cannot read " + file.string());
  }
  // rest only views content, which must therefore outlive the loop; parseRangeLine copies the
  // parts it keeps.
  std::string_view rest = *content;
  std::vector<StoredRange> ranges;
  // The newline after the last line leaves rest empty and ends the loop, so it adds no blank line.
  // An empty file gives an empty list.
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    ranges.push_back(parseRangeLine(rest.substr(0, end)));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return ranges;
}

// Joining an absolute path to a std::filesystem::path replaces the left side, so a name must be
// tested before the joined path is used on disk.
void requirePlainComponent(std::string_view name) {
  if (!common::isPlainPathComponent(name)) {
    throw std::invalid_argument("'" + std::string(name) + "' is not a plain folder name");
  }
}

std::string formatDateTime(common::LocalTime time) {
  // floor rounds down where a plain duration cast goes toward zero, so a time before 1970 still
  // gets the right day and a clock time that is not negative.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

// The offset of `time` from the video's start, or nothing (after the console line that
// names it) when it lies outside the video.
std::optional<std::int64_t> offsetInVideo(std::string_view which, common::LocalTime time,
                                          common::LocalTime videoStart, std::int64_t duration) {
  const std::int64_t offset = (time - videoStart).count();
  // Both ends are included: with a duration of 100, the offsets 0 and 100 pass, while -1 and 101
  // are reported.
  if (offset >= 0 && offset <= duration) return offset;
  common::printLine("{} time of clip: {} Timestamp: {}", which, formatDateTime(time),
                    formatOffset(offset));
  return std::nullopt;
}

}  // namespace

ResultsStore::ResultsStore(fs::path root) : root_(std::move(root)) {}

// The name is joined unchecked; the methods here that use the result test the name before they
// touch the disk.
fs::path ResultsStore::channelFolder(std::string_view displayName) const {
  return root_ / displayName;
}

void ResultsStore::createChannelFolder(std::string_view displayName) const {
  requirePlainComponent(displayName);
  fs::create_directories(channelFolder(displayName));
}

void ResultsStore::writeCategoryResults(std::string_view displayName, std::string_view videoId,
                                        std::string_view type,
                                        const std::vector<common::HighlightRange>& ranges,
                                        common::LocalTime videoStart, std::int64_t duration) const {
  // All three names are tested before the first change on disk, so a refused name leaves no folder
  // behind.
  for (const auto name : {displayName, videoId, type})
    requirePlainComponent(name);
  // Only a regular file is removed, since create_directories cannot make a folder where a file
  // stands; an existing category folder keeps its contents.
  const fs::path folder = channelFolder(displayName) / videoId / type;
  // A category named like the activity file takes the name from an earlier activity file.
  if (type == kActivityFileName && fs::is_regular_file(folder)) fs::remove(folder);
  fs::create_directories(folder);
  std::string content;
  for (const auto& range : ranges) {
    const auto start = offsetInVideo("Start", range.start, videoStart, duration);
    // A range with either end outside is dropped whole, not cut to the video. The end is not
    // looked at after a bad start, so a dropped range prints one console line.
    if (!start) continue;
    const auto end = offsetInVideo("End", range.end, videoStart, duration);
    if (!end) continue;
    content += formatRangeLine(*start, *end);
    content += '\n';
  }
  // The file is written even when no range is left: getVideoResults then answers an empty list,
  // which differs from the missing list of a category without a file.
  common::writeFileAtomically(folder / kResultsFileName, content);
}

// Record is deduced from the fromJson function that the caller passes, so the activity and info
// readers differ only in file name and converter.
template <typename Record>
std::optional<Record> ResultsStore::readVideoFile(
    std::string_view channelName, std::string_view videoId, std::string_view fileName,
    std::optional<Record> (*fromJson)(const json::value&)) const {
  const std::string_view name = common::trim(channelName);
  const std::string_view id = common::trim(videoId);
  if (!common::isPlainPathComponent(name) || !common::isPlainPathComponent(id)) return std::nullopt;
  const fs::path file = channelFolder(name) / id / fileName;
  // A video without the file is an ordinary case and prints nothing. A category folder that has
  // the file's name also ends here.
  if (!fs::is_regular_file(file)) return std::nullopt;
  const auto content = common::readWholeFile(file);
  boost::system::error_code error;
  // The error_code overload reports malformed JSON through error instead of throwing. Without
  // content, error stays clear and fromJson receives a JSON null.
  const json::value parsed = content ? json::parse(*content, error) : json::value();
  auto record = error ? std::nullopt : fromJson(parsed);
  if (!record) common::printLine("Unable to read {}", file.string());
  return record;
}

void ResultsStore::writeVideoActivity(std::string_view displayName, std::string_view videoId,
                                      const VideoActivity& activity) const {
  writeVideoFile(displayName, videoId, kActivityFileName, "Activity",
                 json::serialize(toJson(activity)));
}

std::optional<VideoActivity> ResultsStore::getVideoActivity(std::string_view channelName,
                                                            std::string_view videoId) const {
  return readVideoFile(channelName, videoId, kActivityFileName, videoActivityFromJson);
}

void ResultsStore::writeVideoInfo(std::string_view displayName, std::string_view videoId,
                                  const VideoInfo& info) const {
  writeVideoFile(displayName, videoId, kVideoInfoFileName, "Video info",
                 json::serialize(toJson(info)));
}

void ResultsStore::removeVideoInfo(std::string_view displayName, std::string_view videoId) const {
  for (const auto name : {displayName, videoId})
    requirePlainComponent(name);
  const fs::path file = channelFolder(displayName) / videoId / kVideoInfoFileName;
  // The test for a regular file spares a category folder of the same name.
  if (fs::is_regular_file(file)) fs::remove(file);
}

std::optional<VideoInfo> ResultsStore::getVideoInfo(std::string_view channelName,
                                                    std::string_view videoId) const {
  return readVideoFile(channelName, videoId, kVideoInfoFileName, videoInfoFromJson);
}

void ResultsStore::writeVideoFile(std::string_view displayName, std::string_view videoId,
                                  std::string_view fileName, std::string_view what,
                                  const std::string& content) const {
  for (const auto name : {displayName, videoId})
    requirePlainComponent(name);
  const fs::path folder = channelFolder(displayName) / videoId;
  fs::create_directories(folder);
  const fs::path file = folder / fileName;
  // This test comes before the write because the name may belong to a category's folder, whose
  // results must stay; the caller gets no exception, only the console line.
  if (fs::is_directory(file)) {
    common::printLine("{} not written: a category of the video is named {}", what, fileName);
    return;
  }
  common::writeFileAtomically(file, content);
}

std::vector<std::int64_t> ResultsStore::getUserVideos(std::string_view channelName) const {
  const std::string_view name = common::trim(channelName);
  const fs::path folder = channelFolder(name);
  // The name is tested first, so exists never runs on a path built from a refused name. This throw
  // stands outside the try block, which would otherwise turn NotInStore into StoreAccessError.
  if (!common::isPlainPathComponent(name) || !fs::exists(folder))
    throw NotInStore("no folder for the channel " + std::string(name));
  try {
    std::vector<std::int64_t> ids;
    for (const auto& entry : fs::directory_iterator(folder)) {
      // Plain files are skipped, and so is the live folder, whose name is not a number and would
      // make the parse throw. Another folder with such a name fails the whole listing, not just
      // its own entry.
      if (!entry.is_directory() || entry.path().filename() == kLiveFolderName) continue;
      ids.push_back(parseVideoFolderName(entry.path().filename()));
    }
    return ids;
  } catch (const std::exception& error) {
    throw StoreAccessError(error.what());
  }
}

void ResultsStore::removeVideo(std::string_view channelName, std::string_view videoId) const {
  const std::string_view id = common::trim(videoId);
  const fs::path folder = channelFolder(channelName) / id;
  // remove_all deletes whatever the path names, so both names must pass before it runs. Only the
  // id is trimmed; the channel name is used as given.
  if (!common::isPlainPathComponent(channelName) || !common::isPlainPathComponent(id) ||
      !fs::exists(folder)) {
    throw NotInStore("no folder for the video " + std::string(id));
  }
  try {
    fs::remove_all(folder);
  } catch (const std::exception& error) {
    throw StoreAccessError(error.what());
  }
}

std::vector<CategoryResults> ResultsStore::getVideoResults(
    std::string_view channelName, std::string_view videoId,
    const std::vector<std::string>& categoryTypes) const {
  const fs::path folder = channelFolder(channelName) / videoId;
  if (!common::isPlainPathComponent(channelName) || !common::isPlainPathComponent(videoId) ||
      !fs::exists(folder)) {
    throw NotInStore("no folder for the video " + std::string(videoId));
  }
  std::vector<CategoryResults> results;
  try {
    for (const auto& type : categoryTypes) {
      const fs::path file = folder / type / kResultsFileName;
      // An absent file gives nullopt and an empty one an empty list. A single unreadable file or
      // line fails the whole call, so no partial answer is returned.
      results.push_back(
          {type, fs::exists(file) ? std::optional(readRangeFile(file)) : std::nullopt});
    }
  } catch (const std::exception& error) {
    throw StoreAccessError(error.what());
  }
  return results;
}

}  // namespace velorin::results
