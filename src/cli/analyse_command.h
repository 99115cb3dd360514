#pragma once

#include <string_view>
#include <vector>

namespace velorin::cli {

// Exit statuses of the command line.
inline constexpr int kAllAnalysed = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageError = 2;

// `velorin analyse`, given the arguments after "analyse". Answers the exit status.
int runAnalyse(const std::vector<std::string_view>& arguments);

// A subcommand named by the first argument. Answers the exit status.
int runSubcommand(const std::vector<std::string_view>& arguments);

}  // namespace velorin::cli
