#include "app/upload_commands.h"

#include <boost/json/value_from.hpp>

#include <algorithm>
#include <charconv>
#include <future>
#include <optional>
#include <thread>

#include "app/job_commands.h"
#include "common/console.h"
#include "common/error_messages.h"

namespace velorin::app {
namespace {

constexpr std::size_t kLongestFileName = 200;

bridge::UploadAnswer refusedUpload(unsigned status, std::string_view text) {
  return {status, boost::json::object{{"error", text}}};
}

std::optional<std::int64_t> channelIdOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), id);
  if (error != std::errc() || end != text->data() + text->size() || id <= 0) return std::nullopt;
  return id;
}

// A Twitch video id: 1 to 20 digits.
bool isVideoId(std::string_view text) {
  return !text.empty() && text.size() <= 20 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How the upload's job began: the id it entered the bookkeeping under, or its result when
// it ended before.
struct JobStart {
  std::optional<std::string> id;
  std::optional<analysis::JobResult> ended;
};

}  // namespace

std::string uploadedFileName(const std::string& given) {
  const auto slash = given.find_last_of("/\\");
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(given)
                                    : std::string_view(given).substr(slash + 1);
  std::string name;
  for (const char c : last) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    name += c;
  }
  if (name.size() > kLongestFileName) {
    std::size_t cut = kLongestFileName;
    // Back to the start of a character, so the name stays whole UTF-8.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  return name.empty() ? "chat file" : name;
}

bridge::UploadAnswer analyseUpload(const Bot& bot, std::shared_ptr<bridge::PageFunctions> pages,
                                   bridge::Upload upload) {
  const auto channelId = channelIdOf(upload.parameter("channel"));
  if (!channelId) return refusedUpload(400, "The upload names no channel.");
  std::shared_ptr<models::DavuDov> registry;
  try {
    registry = bot.require();
  } catch (const std::exception& error) {
    return refusedUpload(409, error.what());
  }
  if (!registry->getChannel(*channelId)) return refusedUpload(404, "Velorin has no such channel.");
  const std::string name = uploadedFileName(upload.parameter("name").value_or(""));
  // A file uploaded for one of the channel's VODs (say, one whose chat replay Twitch
  // refuses) is analysed as that VOD, with the facts Twitch lists of it.
  chatfile::KnownVideo video;
  if (const auto videoId = upload.parameter("video")) {
    if (!isVideoId(*videoId)) return refusedUpload(400, "The upload names no valid video.");
    video = registry->knownVideo(*channelId, *videoId);
  }

  auto started = std::make_shared<std::promise<JobStart>>();
  auto start = started->get_future();
  // The thread holds the registry, the page functions and the uploaded file (removed when
  // it lets it go), so it never outlives them.
  std::thread([registry, pages = std::move(pages), file = std::move(upload.file), name,
               channelId = *channelId, video = std::move(video),
               started = std::move(started)]() mutable {
    bool told = false;
    const auto result = registry->analyseFile(
        channelId, file->path(), name,
        [&](const std::string& id) {
          told = true;
          started->set_value({id, std::nullopt});
        },
        video);
    if (!told) started->set_value({std::nullopt, result});
    file.reset();  // the uploaded file is gone before the page hears of the end
    try {
      pages->call("videoHandler", {boost::json::value_from(result)});
    } catch (const std::exception& error) {
      common::printLine(common::errorMessageText(error));
    }
  }).detach();

  const JobStart answer = start.get();
  if (answer.id) return {200, boost::json::object{{"id", *answer.id}}};
  return {200, boost::json::value_from(*answer.ended)};
}

}  // namespace velorin::app
