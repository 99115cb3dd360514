#pragma once

#include "analysis/emote_category.h"
#include "cli/analyse_options.h"
#include "cli/command_line.h"
#include "common/channel_id.h"

#include <string_view>
#include <vector>

namespace velorin::cli {

// The categories of the specs, for the channel.
analysis::EmoteCategories makeCategories(const std::vector<CategorySpec>& specs,
                                         common::ChannelId channel);
// The categories that config/channels.ini holds for the channel; throws std::runtime_error
// when it holds none.
analysis::EmoteCategories channelListCategories(common::ChannelId channel);

// `velorin analyse`, given the arguments after "analyse". Answers the exit status.
int runAnalyse(const std::vector<std::string_view>& arguments);

// A subcommand named by the first argument. Answers the exit status.
int runSubcommand(const std::vector<std::string_view>& arguments);

}  // namespace velorin::cli
