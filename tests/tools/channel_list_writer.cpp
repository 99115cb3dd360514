// Rewrites config/channels.ini through the channel commands, one seeded change after the
// other, until it is killed: the subject of the kill test (tests/app/channel_list_kill_test).
//
// Usage: channel_list_writer FOLDER SEED OAUTH HELIX BTTV_API BTTV_CDN SUB_EMOTES FFZ
// Works in FOLDER, whose config/ holds the credentials and a channel list with channel 111,
// on the given service addresses. Prints "ready" once the channels are loaded, then for
// each change "writing N STATE" before it and "written N" after it, where STATE is the
// channel's categories as they must read afterwards ("type=emote,emote;type=...").
#include <unistd.h>

#include <boost/json.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commands.h"
#include "bridge/command_table.h"

using namespace velorin;

namespace {

constexpr std::int64_t kChannel = 111;
using Categories = std::map<std::string, std::set<std::string>>;

std::string stateText(const Categories& categories) {
  std::string text;
  for (const auto& [type, emotes] : categories) {
    if (!text.empty()) text += ';';
    text += type + '=';
    bool first = true;
    for (const auto& emote : emotes) {
      if (!first) text += ',';
      text += emote;
      first = false;
    }
  }
  return text;
}

boost::json::value call(const bridge::CommandTable& table, const std::string& name,
                        boost::json::array params) {
  return (*table.find(name))(params);
}

boost::json::array texts(const std::vector<std::string>& values) {
  boost::json::array array;
  for (const auto& value : values)
    array.emplace_back(value);
  return array;
}

// The channel id followed by the arguments (built element by element: gcc 12 warns of
// dangling pointers in boost::json::array's initializer lists).
boost::json::array forChannel(std::vector<boost::json::value> arguments) {
  boost::json::array params;
  params.emplace_back(kChannel);
  for (auto& argument : arguments)
    params.push_back(std::move(argument));
  return params;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9 || ::chdir(argv[1]) != 0) return 2;
  std::mt19937 random(static_cast<unsigned>(std::stoul(argv[2])));
  config::ServicesSettings settings;
  settings.services.oauthUrl = argv[3];
  settings.services.helixUrl = argv[4];
  settings.services.bttvApiUrl = argv[5];
  settings.services.bttvCdnUrl = argv[6];
  settings.services.subEmotesUrl = argv[7];
  settings.services.ffzApiUrl = argv[8];
  app::Bot bot;
  bridge::CommandTable table;
  app::registerCommands(table, bot, settings);
  call(table, "initDavuDov", {});

  Categories categories;
  const boost::json::value stored = call(table, "getCategories", forChannel({}));
  for (const auto& record : stored.as_array()) {
    auto& emotes = categories[std::string(record.at("type").as_string())];
    for (const auto& emote : record.at("emotes").as_array())
      emotes.emplace(emote.as_string());
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const auto someEmotes = [&random] {
    std::vector<std::string> emotes;
    for (int i = static_cast<int>(random() % 3); i >= 0; --i)
      emotes.push_back("e" + std::to_string(random() % 10));
    return emotes;
  };
  for (std::uint64_t n = 1;; ++n) {
    const std::string type(1, static_cast<char>('a' + random() % 3));
    const bool exists = categories.contains(type);
    const auto choice = random() % 3;
    boost::json::value answer;
    std::string name;
    boost::json::array params;
    if (!exists) {
      const auto emotes = someEmotes();
      categories[type] = {emotes.begin(), emotes.end()};
      name = "addCategory";
      params = forChannel({boost::json::value(type), texts(emotes)});
    } else if (choice == 0) {
      categories.erase(type);
      name = "deleteCategory";
      params = forChannel({texts({type})});
    } else {
      const auto added = someEmotes();
      const auto left = someEmotes();
      categories[type] = {left.begin(), left.end()};
      categories[type].insert(added.begin(), added.end());
      name = "editCategory";
      params = forChannel({boost::json::value(type), texts(added), texts(left)});
    }
    std::printf("writing %llu %s\n", static_cast<unsigned long long>(n),
                stateText(categories).c_str());
    std::fflush(stdout);
    answer = call(table, name, params);
    if (answer != "") {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), boost::json::serialize(answer).c_str());
      return 1;
    }
    std::printf("written %llu\n", static_cast<unsigned long long>(n));
    std::fflush(stdout);
  }
}
