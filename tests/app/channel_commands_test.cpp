/*
 * Calls the channel and category commands by name with JSON parameters and compares what they
 * answer with the registry in memory and the text of the channel list file. A change that succeeds
 * answers an empty string and a refused one answers an array with one message, while reading the
 * categories of an unknown channel throws. Memory and file can part ways when a command fails
 * midway, and several tests pin down which of the two has changed by then. The last test sends the
 * same commands through a page connection instead of calling them directly.
 */
#include "app/channel_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>

#include "common/files.h"
#include "support/commands_fixture.h"
#include "support/console_capture.h"

namespace velorin::app {
namespace {

namespace json = boost::json;
using ::testing::UnorderedElementsAre;
using velorin::testing::askPage;
using velorin::testing::PageClient;
using velorin::testing::ServedCommands;

// A relative path: this file and the "config" folder that some tests remove are both looked up
// from the working directory.
constexpr const char* kChannelList = "config/channels.ini";

// Users, settings and the list have to be in place before initDavuDov, which loads the registry
// from them. A list written after start() therefore changes the file but not the channels in
// memory, and several tests use that to make the two differ.
class ChannelCommandsTest : public velorin::testing::CommandsTest {
 protected:
  // Credentials, the channel list file and a loaded registry with the user 111 ("First").
  void start(const std::string& channelList = "[111]\n\n") {
    addChannelUser(111, "First");
    writeSettings();
    writeChannelList(channelList);
    call("initDavuDov");
    // A failed ASSERT leaves only this helper, so the test body would still go on.
    ASSERT_EQ(call("validBot"), true);
  }

  std::string fileText() const { return common::readWholeFile(kChannelList).value_or("<none>"); }

  std::shared_ptr<models::Channel> channel(std::int64_t id) const {
    return bot.get()->getChannel(id);
  }

  // The channel has to be registered, since its pointer is used unchecked; a missing category
  // gives a marker that no real list matches.
  std::vector<std::string> emotesOf(std::int64_t id, const std::string& type) const {
    const auto category = channel(id)->getCategory(type);
    return category ? category->getSortedEmotes() : std::vector<std::string>{"<no category>"};
  }

  // Runs a command and answers what it printed on standard output.
  std::string printedBy(const std::string& name, json::array params, json::value& answer) {
    // Captures until the function returns, so the text holds the output of this one command. The
    // command's own answer goes out through the reference.
    velorin::testing::ConsoleCapture printed;
    answer = call(name, std::move(params));
    return printed.text();
  }
};

// Builds the answer of a refused command: messages({"cheer"}) is the array ["cheer"].
json::array messages(std::initializer_list<const char*> texts) {
  json::array list;
  for (const auto* text : texts)
    list.emplace_back(text);
  return list;
}

TEST_F(ChannelCommandsTest, AddChannelCreatesTheConfigFolderAndTheEmptySection) {
  start("");
  // The registry is already loaded with no channels, so the command has to create both the folder
  // and the file, and 222 ends up as the only channel.
  std::filesystem::remove_all("config");
  addChannelUser(222, "Second");
  EXPECT_EQ(call("addChannel", {"222"}), "");
  EXPECT_EQ(fileText(), "[222]\n\n");
  ASSERT_NE(channel(222), nullptr);
  EXPECT_EQ(channel(222)->getName(), "Second");
  EXPECT_EQ(call("getChannels").as_array().size(), 1u);
}

TEST_F(ChannelCommandsTest, AddingARegisteredChannelAgainIsRefused) {
  start();
  addChannelUser(222, "Second");
  ASSERT_EQ(call("addChannel", {"222"}), "");
  EXPECT_EQ(fileText(), "[111]\n\n[222]\n\n");
  json::value answer;
  ::testing::internal::CaptureStderr();
  // The same message goes three ways: as a plain line to standard output, inside a JSON array to
  // standard error, and as the answer.
  EXPECT_EQ(printedBy("addChannel", {"222"}, answer), "Channel already exists.\n");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("[\"Channel already exists.\"]"));
  EXPECT_EQ(answer, messages({"Channel already exists."}));
  EXPECT_EQ(fileText(), "[111]\n\n[222]\n\n");
  EXPECT_EQ(call("getChannels").as_array().size(), 2u);
}

TEST_F(ChannelCommandsTest, AddChannelForASectionTheFileHoldsRegistersButLeavesTheFile) {
  start();
  addChannelUser(222, "Second");
  // Written after loading, so the file knows 222 and the registry does not. The command then
  // answers a message but still registers the channel, and the section keeps its laugh line
  // instead of being replaced by an empty one.
  writeChannelList("[111]\n\n[222]\nlaugh = KEKW\n\n");
  ::testing::internal::CaptureStderr();
  const auto answer = call("addChannel", {"222"});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.is_array());
  EXPECT_EQ(answer.as_array().size(), 1u);
  EXPECT_NE(channel(222), nullptr);
  EXPECT_EQ(fileText(), "[111]\n\n[222]\nlaugh = KEKW\n\n");
}

TEST_F(ChannelCommandsTest, RemoveChannelsWithAnEmptyListRewritesTheSameFile) {
  start("[111]\nlaugh = KEKW,LUL\n\n");
  // The colon makes the rewrite visible: it is read as a separator and written back as " = ",
  // although no channel is removed.
  writeChannelList("[111]\nlaugh: KEKW,LUL\n\n");
  // One parameter that is an empty list, not an empty parameter list.
  EXPECT_EQ(call("removeChannels", {json::value(json::array())}), "");
  EXPECT_EQ(fileText(), "[111]\nlaugh = KEKW,LUL\n\n");
}

TEST_F(ChannelCommandsTest, RemoveChannelsStopsAtAnUnregisteredIdAndLeavesTheFile) {
  start();
  addChannelUser(222, "Second");
  ASSERT_EQ(call("addChannel", {"222"}), "");
  ASSERT_EQ(call("removeChannels", {json::array{"222"}}), "");
  EXPECT_EQ(fileText(), "[111]\n\n");
  // 333 stands in the file but was never registered; the registry decides, so its removal fails.
  writeChannelList("[111]\n\n[333]\n\n");
  json::value answer;
  EXPECT_EQ(printedBy("removeChannels", {json::array{"111", "333"}}, answer),
            "Channel doesn't exist.\n");
  EXPECT_EQ(answer, messages({"Channel doesn't exist."}));
  // The ids are taken in order: 111 has left memory by the time 333 fails, but the file is not
  // rewritten and still lists both.
  EXPECT_EQ(channel(111), nullptr);
  EXPECT_EQ(fileText(), "[111]\n\n[333]\n\n");
}

TEST_F(ChannelCommandsTest, AddCategoryFoldsTheTypeAndStoresTheEmotesInOrder) {
  start();
  EXPECT_EQ(call("addCategory", {111, "Laugh", json::array{"LUL", "KEKW"}}), "");
  // Memory gives the emotes sorted while the file keeps the order of the call, here LUL before
  // KEKW.
  EXPECT_EQ(emotesOf(111, "laugh"), (std::vector<std::string>{"KEKW", "LUL"}));
  EXPECT_EQ(channel(111)->getCategory("Laugh"), nullptr);
  EXPECT_EQ(fileText(), "[111]\nlaugh = LUL,KEKW\n\n");

  json::value answer;
  // "LAUGH" folds to the stored "laugh" and so counts as a duplicate. The printed line names the
  // type, while the answer is a fixed sentence.
  EXPECT_EQ(printedBy("addCategory", {111, "LAUGH", json::array{"x"}}, answer),
            "Type laugh already exists!\n");
  EXPECT_EQ(answer, messages({"Category type is a duplicate."}));
  EXPECT_EQ(emotesOf(111, "laugh"), (std::vector<std::string>{"KEKW", "LUL"}));
  EXPECT_EQ(fileText(), "[111]\nlaugh = LUL,KEKW\n\n");
}

// An empty list does not survive a reload: it is written as "hype = ", and that value reads back
// as a list with one empty name.
TEST_F(ChannelCommandsTest, AnEmptyEmoteListIsStoredAsAnEmptyValueAndReadsBackAsOneEmptyName) {
  start();
  EXPECT_EQ(call("addCategory", {111, "hype", json::array()}), "");
  EXPECT_EQ(emotesOf(111, "hype"), std::vector<std::string>{});
  EXPECT_EQ(fileText(), "[111]\nhype = \n\n");
  call("initDavuDov");
  EXPECT_EQ(emotesOf(111, "hype"), std::vector<std::string>{""});
}

TEST_F(ChannelCommandsTest, AddCategoryForAChannelWithoutASectionKeepsTheCategoryInMemoryOnly) {
  start();
  // The registry still knows 111, but its section is gone from the file. The category is added in
  // memory before the file step fails, and it stays there although the command answers a message.
  writeChannelList("");
  const auto answer = call("addCategory", {111, "laugh", json::array{"KEKW"}});
  ASSERT_TRUE(answer.is_array());
  EXPECT_EQ(answer.as_array().size(), 1u);
  EXPECT_EQ(emotesOf(111, "laugh"), std::vector<std::string>{"KEKW"});
  EXPECT_EQ(fileText(), "");
}

TEST_F(ChannelCommandsTest, EditCategorySetsTheLeftEmotesAndAddsTheNewOnes) {
  start("[111]\nhype = PogU\nlaugh = a,d\n\n");
  json::value answer;
  const auto printed =
      printedBy("editCategory", {111, "Laugh", json::array{"c"}, json::array{"a", "b"}}, answer);
  EXPECT_EQ(printed, "Emotes to Add [\"c\"]\nEmotes Left to set [\"a\",\"b\"]\nSet emotes!\n");
  EXPECT_EQ(answer, "");
  EXPECT_EQ(emotesOf(111, "laugh"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(fileText(), "[111]\nhype = PogU\nlaugh = c,a,b\n\n");

  // An emote in both lists is written twice, as a,a, but memory holds it once.
  EXPECT_EQ(call("editCategory", {111, "laugh", json::array{"a"}, json::array{"a"}}), "");
  EXPECT_EQ(emotesOf(111, "laugh"), std::vector<std::string>{"a"});
  EXPECT_EQ(fileText(), "[111]\nhype = PogU\nlaugh = a,a\n\n");
}

TEST_F(ChannelCommandsTest, EditCategoryOfAnAbsentTypeAnswersTheTypeName) {
  start("[111]\nlaugh = a\n\n");
  json::value answer;
  const auto printed =
      printedBy("editCategory", {111, "Cheer", json::array{"c"}, json::array()}, answer);
  EXPECT_EQ(printed, "Emotes to Add [\"c\"]\nEmotes Left to set []\nInvalid category specified\n");
  // Here the message is just the folded type name; the readable sentence is only printed.
  EXPECT_EQ(answer, messages({"cheer"}));
  EXPECT_EQ(fileText(), "[111]\nlaugh = a\n\n");
}

TEST_F(ChannelCommandsTest, DeleteCategoryStopsAtAnAbsentTypeAndLeavesTheFile) {
  start("[111]\na = x\nc = y\n\n");
  json::value answer;
  // "A" folds to "a" and is removed from memory before "b" stops the command, so the file keeps
  // both lines.
  EXPECT_EQ(printedBy("deleteCategory", {111, json::array{"A", "b"}}, answer),
            "Type b does not exist!\n");
  EXPECT_EQ(answer, messages({"Category type does not exist."}));
  EXPECT_EQ(channel(111)->getCategory("a"), nullptr);
  EXPECT_EQ(fileText(), "[111]\na = x\nc = y\n\n");

  // The rewrite starts from the file's content, not from memory: only the line of c goes, and a
  // stays in the file although memory has no category left.
  EXPECT_EQ(call("deleteCategory", {111, json::array{"C"}}), "");
  EXPECT_TRUE(channel(111)->getCategories().empty());
  EXPECT_EQ(fileText(), "[111]\na = x\n\n");
}

// Unlike addChannel, these commands do not create the folder. They answer a plain string, or null
// for deleteCategory, and leave the registry as it was.
TEST_F(ChannelCommandsTest, WithoutTheConfigFolderEachCommandAnswersItsOwnValue) {
  start("[111]\nlaugh = a\n\n");
  std::filesystem::remove_all("config");
  EXPECT_EQ(call("removeChannels", {json::array{"111"}}), "Config file not found.");
  EXPECT_EQ(call("addCategory", {111, "hype", json::array{"x"}}), "Can't find config file.");
  EXPECT_EQ(call("editCategory", {111, "laugh", json::array{"x"}, json::array()}),
            "Can't find config file.");
  EXPECT_EQ(call("deleteCategory", {111, json::array{"laugh"}}), nullptr);
  EXPECT_NE(channel(111), nullptr);
  EXPECT_EQ(emotesOf(111, "laugh"), std::vector<std::string>{"a"});
  EXPECT_EQ(channel(111)->getCategory("hype"), nullptr);
  EXPECT_FALSE(std::filesystem::exists("config"));
}

TEST_F(ChannelCommandsTest, CategoryCommandsForAnUnregisteredChannelFail) {
  start("[111]\nlaugh = a\n\n");
  const std::string file = fileText();
  for (const auto& [name, params] : std::vector<std::pair<std::string, json::array>>{
           {"addCategory", {222, "hype", json::array{"x"}}},
           {"editCategory", {222, "laugh", json::array{"x"}, json::array()}},
           {"deleteCategory", {222, json::array{"laugh"}}}}) {
    // Keeps the lines the commands print out of the test output.
    const velorin::testing::ConsoleCapture quiet;
    EXPECT_EQ(call(name, params), messages({"No channel with the id 222."})) << name;
  }
  // The reading command has no message array to answer with, so the exception reaches the caller.
  EXPECT_THROW(call("getCategories", {222}), std::runtime_error);
  EXPECT_EQ(fileText(), file);
}

TEST_F(ChannelCommandsTest, GetCategoriesListsTypesAscendingWithEmotesSortedCaseInsensitively) {
  start("[111]\nlaugh = LUL,kekw,KEKW2,aha\nhype = PogU,Pog\n\n");
  // Ignoring case puts aha and kekw before KEKW2 and LUL; plain byte order would put the capitals
  // first. The types are sorted too, since the file names laugh before hype.
  EXPECT_EQ(call("getCategories", {111}),
            json::parse(R"([{"type":"hype","emotes":["Pog","PogU"]},)"
                        R"({"type":"laugh","emotes":["aha","kekw","KEKW2","LUL"]}])"));
}

TEST_F(ChannelCommandsTest, NamesThatWouldNotReadBackAreRefusedBeforeAnythingChanges) {
  start("[111]\nlaugh = a\n\n");
  const std::string file = fileText();
  const auto categories = [](const char* type) { return json::array{111, type, json::array{"x"}}; };
  // The bad name comes second, after a valid "x", so a check of just the first emote would not be
  // enough.
  const auto emotes = [](const char* emote) {
    return json::array{111, "hype", json::array{"x", emote}};
  };
  const auto edited = [](const char* emote) {
    return json::array{111, "laugh", json::array{emote}, json::array{"a"}};
  };
  // A comma would split one emote into two when the list is read, and a line break would end the
  // entry. The ids "+5" and "0111" are refused although they could be parsed as numbers, and the
  // last id is larger than a 64-bit integer can hold.
  const std::vector<std::pair<std::string, json::array>> refused = {
      {"addCategory", categories("")},
      {"addCategory", categories(".")},
      {"addCategory", categories("..")},
      {"addCategory", categories("...")},
      {"addCategory", categories("a/b")},
      {"addCategory", categories("a\\b")},
      {"addCategory", categories("a:b")},
      {"addCategory", categories("a*b")},
      {"addCategory", categories("a?b")},
      {"addCategory", categories("a\"b")},
      {"addCategory", categories("a<b")},
      {"addCategory", categories("a|b")},
      {"addCategory", categories("a=b")},
      {"addCategory", categories("[a")},
      {"addCategory", categories("#a")},
      {"addCategory", categories(";a")},
      {"addCategory", categories("a\nb")},
      {"addCategory", categories("a\rb")},
      {"addCategory", categories("a\tb")},
      {"addCategory", categories(" a")},
      {"addCategory", categories("a ")},
      {"addCategory", emotes("a,b")},
      {"addCategory", emotes("a\nb")},
      {"addCategory", emotes(" a")},
      {"addCategory", emotes("a\t")},
      {"editCategory", edited("a,b")},
      {"editCategory", edited("b\r\n")},
      {"editCategory", json::array{111, "laugh", json::array(), json::array{" a"}}},
      {"addChannel", json::array{""}},
      {"addChannel", json::array{"abc"}},
      {"addChannel", json::array{"-5"}},
      {"addChannel", json::array{"+5"}},
      {"addChannel", json::array{"0111"}},
      {"addChannel", json::array{"1 1"}},
      {"addChannel", json::array{"99999999999999999999"}},
  };
  for (const auto& [name, params] : refused) {
    velorin::testing::ConsoleCapture printed;
    ::testing::internal::CaptureStderr();
    const auto answer = call(name, params);
    ::testing::internal::GetCapturedStderr();
    // Names the failing row in the messages below, since the loop covers many.
    const auto text = json::serialize(params);
    // These two must stop the test, because the next check reads the first element as a string.
    ASSERT_TRUE(answer.is_array()) << name << text;
    ASSERT_EQ(answer.as_array().size(), 1u) << name << text;
    EXPECT_THAT(std::string(answer.as_array()[0].as_string()),
                ::testing::AnyOf(::testing::HasSubstr("can't be used"),
                                 ::testing::HasSubstr("needs a name"),
                                 ::testing::HasSubstr("is not a Twitch user id")))
        << name << text;
    // No output means the names are checked before the command starts its work: editCategory would
    // otherwise have printed its "Emotes to Add" line.
    EXPECT_EQ(printed.text(), "") << name << text;
  }
  EXPECT_EQ(fileText(), file);
  EXPECT_EQ(call("getCategories", {111}), json::parse(R"([{"type":"laugh","emotes":["a"]}])"));
  EXPECT_EQ(call("getChannels").as_array().size(), 1u);
}

TEST_F(ChannelCommandsTest, ANewRegistryReadsBackWhatTheCommandsWrote) {
  start("");
  addChannelUser(222, "Second");
  addChannelUser(333, "Third");
  ASSERT_EQ(call("addChannel", {"222"}), "");
  ASSERT_EQ(call("addChannel", {"333"}), "");
  // The percent sign and the letters outside ASCII have to come back unchanged from the file.
  ASSERT_EQ(call("addCategory", {222, "Laugh", json::array{"KEKW", "LUL%", "ÄÖ"}}), "");
  ASSERT_EQ(call("addCategory", {222, "hype", json::array{"PogU"}}), "");
  ASSERT_EQ(call("addCategory", {333, "cheer", json::array{"Clap"}}), "");
  velorin::testing::ConsoleCapture printed;
  ASSERT_EQ(call("editCategory", {222, "hype", json::array{"Pog"}, json::array{"PogU"}}), "");
  ASSERT_EQ(call("deleteCategory", {333, json::array{"cheer"}}), "");
  // Taken from the registry that ran the commands, to be compared with the one loaded from the
  // file.
  const auto before = call("getChannels");
  const auto categories = call("getCategories", {222});

  // Loads the channels again from the file. 333 comes back without categories, because its section
  // stays after its last category is deleted.
  call("initDavuDov");
  EXPECT_EQ(call("getChannels"), before);
  EXPECT_EQ(call("getCategories", {222}), categories);
  EXPECT_EQ(call("getCategories", {333}), json::array());
  EXPECT_THAT(channel(222)->getCategory("laugh")->getEmotes(),
              UnorderedElementsAre("KEKW", "LUL%", "ÄÖ"));
}

// Without a registry the commands throw instead of answering a message, even when the lists they
// get are empty, and they do not create the config folder.
TEST_F(ChannelCommandsTest, CommandsFailBeforeInitDavuDov) {
  for (const auto& [name, params] : std::vector<std::pair<std::string, json::array>>{
           {"addChannel", {"111"}},
           {"removeChannels", {json::value(json::array())}},
           {"addCategory", {111, "laugh", json::array()}},
           {"editCategory", {111, "laugh", json::array(), json::array()}},
           {"deleteCategory", {111, json::array()}},
           {"getCategories", {111}}}) {
    EXPECT_THROW(call(name, params), std::runtime_error) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("config"));
}

TEST_F(ChannelCommandsTest, APageKeepsItsChannelsThroughTheBridge) {
  start("");
  addChannelUser(222, "Second");
  // Declared before the page, so the page is destroyed first, while the server is still there.
  const ServedCommands served(table, folder.path() / "web");
  PageClient page(served.port());
  EXPECT_EQ(askPage(page, 1, "addChannel", R"(["222"])").at("result"), "");
  EXPECT_EQ(askPage(page, 2, "addCategory", R"([222,"Laugh",["KEKW","LUL"]])").at("result"), "");
  EXPECT_EQ(askPage(page, 3, "addCategory", R"([222,"hype",["PogU"]])").at("result"), "");
  EXPECT_EQ(askPage(page, 4, "editCategory", R"([222,"laugh",["OMEGALUL"],["KEKW"]])").at("result"),
            "");
  EXPECT_EQ(askPage(page, 5, "deleteCategory", R"([222,["HYPE"]])").at("result"), "");
  EXPECT_EQ(askPage(page, 6, "getCategories", "[222]").at("result"),
            json::parse(R"([{"type":"laugh","emotes":["KEKW","OMEGALUL"]}])"));
  EXPECT_EQ(fileText(), "[222]\nlaugh = OMEGALUL,KEKW\n\n");
  // The outer array is the parameter list and the inner one the ids. The second call fails, but
  // its message still arrives as a result, not as an error.
  EXPECT_EQ(askPage(page, 7, "removeChannels", R"([["222"]])").at("result"), "");
  EXPECT_EQ(askPage(page, 8, "removeChannels", R"([["222"]])").at("result"),
            messages({"Channel doesn't exist."}));
  // An exception thrown by a command reaches the page as an error object with this code, unlike
  // the message arrays above.
  EXPECT_EQ(askPage(page, 9, "getCategories", "[222]").at("error").at("code"), -32000);
  EXPECT_EQ(fileText(), "");
}

}  // namespace
}  // namespace velorin::app
