#pragma once

#include <boost/json/fwd.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/registry_commands.h"
#include "config/channel_list_file.h"

namespace velorin::app {

// A category as the pages list it: its type and its emotes sorted by their lower-cased
// text.
struct CategoryRecord {
  std::string type;
  std::vector<std::string> emotes;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& json,
                const CategoryRecord& record);

// The commands that keep the channel list: each changes the registry's records first and
// then rewrites the channel list file whole, holding the file's lock from its read to its
// rewrite. Each answers "" on success and the error message list for any error after its
// folder test (changes already made in memory stay; the file is left as it was); the
// answer when the config folder is missing is each command's own. Names that would not
// read back unchanged from the file are refused before anything changes. Each fails with
// std::runtime_error before the first initDavuDov.

// Registers the channel with the Twitch user id `id` (decimal digits) and appends its empty
// section; creates the config folder when missing. Errors are also printed to the error
// output with the step at which they arose.
boost::json::value addChannel(const Bot& bot, const std::string& id,
                              const config::ChannelListFile& file = config::ChannelListFile());
// Removes the channels and their sections, in order; "Config file not found." without the
// config folder.
boost::json::value removeChannels(const Bot& bot, const std::vector<std::string>& channels,
                                  const config::ChannelListFile& file = config::ChannelListFile());
// Creates the category `type` (folded to lower case) with the emotes and sets its key;
// "Can't find config file." without the config folder.
boost::json::value addCategory(const Bot& bot, std::int64_t id, const std::string& type,
                               const std::vector<std::string>& emotes,
                               const config::ChannelListFile& file = config::ChannelListFile());
// Sets the category's emotes to `emotes_left` plus `emotes_add` and its key to both lists
// joined; "Can't find config file." without the config folder.
boost::json::value editCategory(const Bot& bot, std::int64_t id, const std::string& type,
                                const std::vector<std::string>& emotes_add,
                                const std::vector<std::string>& emotes_left,
                                const config::ChannelListFile& file = config::ChannelListFile());
// Removes the categories and their keys, in order; null without the config folder.
boost::json::value deleteCategory(const Bot& bot, std::int64_t id,
                                  const std::vector<std::string>& types,
                                  const config::ChannelListFile& file = config::ChannelListFile());

// The registered channel's categories in ascending type order; throws std::runtime_error
// for an id that is not registered.
std::vector<CategoryRecord> getCategories(const Bot& bot, std::int64_t channel);

}  // namespace velorin::app
