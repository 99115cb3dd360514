#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "common/folders.h"
#include "common/highlight_range.h"

namespace velorin::cli {

// An emote category given on the command line.
struct CategorySpec {
  std::string type;
  std::vector<std::string> emotes;
};

// The options of `velorin analyse`.
struct AnalyseOptions {
  bool help = false;
  std::vector<CategorySpec> categories;
  std::filesystem::path dataFolder = common::folders().data;
  std::optional<std::string> channelName;
  std::optional<std::int64_t> channelId;
  std::optional<common::LocalTime> videoStart;
  std::optional<std::string> videoId;
  bool json = false;
  unsigned jobs = 1;
  std::vector<std::filesystem::path> files;
};

// One --category value, TYPE=EMOTE,EMOTE. Throws UsageError.
CategorySpec parseCategory(std::string_view text);

// Reads the arguments that follow "analyse". Throws UsageError.
AnalyseOptions parseAnalyseOptions(const std::vector<std::string_view>& arguments);

// The text of `velorin analyse --help`.
std::string_view analyseHelp();

}  // namespace velorin::cli
