/*
 * Edits the channel list in two places, the live registry and the file behind it. An edit takes
 * the file's lock, reads the stored list, changes the registry and the list that was read, and
 * rewrites the file last, so an error on the way skips the rewrite. Most edits share editAnswer(),
 * which turns the outcome into a JSON answer; addChannel has its own frame because it creates the
 * folder and reports its steps. Listing categories reads the registry alone and takes no file
 * lock.
 */
#include "app/channel_commands.h"

#include <fmt/format.h>
#include <boost/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "common/console.h"
#include "common/error_messages.h"
#include "common/unicode.h"
#include "models/stored_names.h"

namespace velorin::app {
namespace {

namespace json = boost::json;

// What an editing command answers when the config folder is missing, each command its own
// (addChannel creates the folder instead). The pages tell these from "" and from an error
// list by their kind.
constexpr char kRemoveChannelsWithoutFolder[] = "Config file not found.";
constexpr char kAddOrEditCategoryWithoutFolder[] = "Can't find config file.";
// Becomes JSON null, which differs in kind from the "" of a success.
constexpr std::nullptr_t kDeleteCategoryWithoutFolder = nullptr;

// Sections are named by the id in decimal, so the edits for channel 42 look under "42".
std::string sectionOf(std::int64_t id) {
  return std::to_string(id);
}

// The frame of every editing command but addChannel: the work runs under the channel list
// file's lock; the answer is "" when it went through, `withoutFolder` when the config
// folder is missing, the error message list when the work threw.
template <typename Work>
json::value editAnswer(const config::ChannelListFile& file, json::value withoutFolder,
                       Work&& work) {
  try {
    // The lock lives as long as the try block: it is held through the whole of work() and released
    // before a handler builds the answer.
    const auto lock = file.lockExistingFolder();
    work();
    return json::string();
  } catch (const config::NoConfigFolder&) {
    // This handler stands first so that the general one below cannot turn a missing folder into an
    // error list.
    return withoutFolder;
  } catch (const std::exception& error) {
    return common::errorMessageList(error);
  }
}

}  // namespace

void tag_invoke(json::value_from_tag, json::value& value, const CategoryRecord& record) {
  value = json::object{{"type", record.type}, {"emotes", json::value_from(record.emotes)}};
}

json::value addChannel(const Bot& bot, const std::string& id, const config::ChannelListFile& file) {
  // Taken outside the try, so a missing registry reaches the caller as an exception and not as an
  // error list. The command then stays with this one registry, even if another replaces it in the
  // bot meanwhile.
  const auto registry = bot.require();
  // Moved on before each stage, so the handler can name the one that failed: if read() throws, the
  // printed line says "error while reading the channel list file".
  std::string_view step = "checking the channel id";
  try {
    const auto lock = file.lock();
    const auto number = models::parseChannelIdText(id);
    step = "creating the config folder";
    file.createFolder();
    step = "reading the channel list file";
    auto channels = file.read();
    step = "looking the channel up";
    // Thrown inside the try on purpose: a duplicate takes the same way out as other errors, is
    // printed with its step, and leaves the file unwritten.
    if (registry->getChannelInfo(number)) {
      common::printLine("Channel already exists.");
      throw std::runtime_error("Channel already exists.");
    }
    step = "making the channel";
    const auto channel = registry->makeChannel(number);
    step = "registering the channel";
    registry->addChannel(channel);
    step = "adding the channel's section";
    channels.addSection(id);
    step = "rewriting the channel list file";
    file.rewrite(channels);
    return json::string();
  } catch (const std::exception& error) {
    common::printErrorLine(fmt::format("addChannel {}: error while {}: {}", id, step,
                                       common::errorMessageText(error)));
    return common::errorMessageList(error);
  }
}

json::value removeChannels(const Bot& bot, const std::vector<std::string>& channels,
                           const config::ChannelListFile& file) {
  const auto registry = bot.require();
  return editAnswer(file, kRemoveChannelsWithoutFolder, [&] {
    auto stored = file.read();
    // With two ids of which the second cannot be parsed, the first is already gone from the
    // registry when the error skips the rewrite, so its section is still in the file.
    for (const auto& channel : channels) {
      stored.removeSection(channel);
      registry->removeChannel(models::parseChannelIdText(channel));
    }
    file.rewrite(stored);
  });
}

json::value addCategory(const Bot& bot, std::int64_t id, const std::string& type,
                        const std::vector<std::string>& emotes,
                        const config::ChannelListFile& file) {
  const auto registry = bot.require();
  return editAnswer(file, kAddOrEditCategoryWithoutFolder, [&] {
    // The folded name serves for both the registry and the file key, so "Happy" is kept as "happy"
    // in both. The checks come before the channel is touched, so a refused name changes nothing.
    const auto folded = common::toLowerCase(type);
    models::checkTypeName(folded);
    models::checkEmoteNames(emotes);
    const auto channel = requireChannel(*registry, id);
    channel->addCategory(folded, id);
    channel->addEmotesToCategory(folded, emotes);
    auto stored = file.read();
    stored.set(sectionOf(id), folded, config::joinEmotes(emotes));
    file.rewrite(stored);
  });
}

json::value editCategory(const Bot& bot, std::int64_t id, const std::string& type,
                         const std::vector<std::string>& emotes_add,
                         const std::vector<std::string>& emotes_left,
                         const config::ChannelListFile& file) {
  const auto registry = bot.require();
  return editAnswer(file, kAddOrEditCategoryWithoutFolder, [&] {
    auto stored = file.read();
    const auto folded = common::toLowerCase(type);
    models::checkEmoteNames(emotes_add);
    models::checkEmoteNames(emotes_left);
    common::printLine("Emotes to Add {}", json::serialize(json::value_from(emotes_add)));
    common::printLine("Emotes Left to set {}", json::serialize(json::value_from(emotes_left)));
    const auto channel = requireChannel(*registry, id);
    // Replacing must come before adding; the other way round, the kept emotes would overwrite the
    // ones just added.
    channel->replaceCategoryEmotes(folded, emotes_left);
    channel->addEmotesToCategory(folded, emotes_add);
    // The file lists the added emotes first: adding A to the kept B and C writes A, B, C.
    auto written = emotes_add;
    written.insert(written.end(), emotes_left.begin(), emotes_left.end());
    stored.set(sectionOf(id), folded, config::joinEmotes(written));
    file.rewrite(stored);
  });
}

json::value deleteCategory(const Bot& bot, std::int64_t id, const std::vector<std::string>& types,
                           const config::ChannelListFile& file) {
  const auto registry = bot.require();
  return editAnswer(file, kDeleteCategoryWithoutFolder, [&] {
    auto stored = file.read();
    // The channel is looked up once per type, so an empty list never tests the id, yet still
    // rewrites the file and answers "".
    for (const auto& type : types) {
      const auto folded = common::toLowerCase(type);
      requireChannel(*registry, id)->removeCategory(folded);
      stored.removeKey(sectionOf(id), folded);
    }
    file.rewrite(stored);
  });
}

std::vector<CategoryRecord> getCategories(const Bot& bot, std::int64_t channel) {
  std::vector<CategoryRecord> records;
  for (const auto& category : requireChannel(*bot.require(), channel)->getCategories())
    records.push_back({category->getType(), category->getSortedEmotes()});
  return records;
}

}  // namespace velorin::app
