#include "bridge/command_table.h"

#include <gtest/gtest.h>

#include "bridge/json_rpc.h"

namespace velorin::bridge {
namespace {

boost::json::array params(std::string_view text) {
  return boost::json::parse(text).as_array();
}

boost::json::value run(const CommandTable& table, std::string_view name, std::string_view args) {
  return (*table.find(name))(params(args));
}

TEST(CommandTable, ConvertsArgumentsByTheHandlersSignature) {
  CommandTable table;
  table.add("getVideos", [](std::int64_t channel, std::optional<std::vector<std::string>> videos) {
    return boost::json::array{channel, videos ? boost::json::value_from(*videos) : nullptr};
  });
  table.add("flag", [](bool on, boost::json::object record) {
    return on ? record : boost::json::object{};
  });
  EXPECT_EQ(run(table, "getVideos", "[7]"), boost::json::parse("[7,null]"));
  EXPECT_EQ(run(table, "getVideos", "[7,null]"), boost::json::parse("[7,null]"));
  EXPECT_EQ(run(table, "getVideos", R"([7.0,["a","b"]])"), boost::json::parse(R"([7,["a","b"]])"));
  EXPECT_EQ(run(table, "getVideos", "[1e3]"), boost::json::parse("[1000,null]"));
  EXPECT_EQ(run(table, "flag", R"([true,{"a":1}])"), boost::json::parse(R"({"a":1})"));
  EXPECT_EQ(table.find("missing"), nullptr);
}

TEST(CommandTable, RaisesParamsErrorsForWrongCountOrKind) {
  CommandTable table;
  table.add("getVideos", [](std::int64_t, std::optional<std::vector<std::string>>) {});
  table.add("flag", [](bool) {});
  for (const auto* args : {"[]", R"(["7"])", "[7.5]", R"([7,"a"])", R"([7,[1]])", "[7,[],1]",
                           "[18446744073709551615]", "[null]"})
    EXPECT_THROW(run(table, "getVideos", args), ParamsError) << args;
  EXPECT_THROW(run(table, "flag", "[1]"), ParamsError);
}

TEST(JsonRpc, AnswersNothingForANotification) {
  CommandTable table;
  int calls = 0;
  table.add("count", [&calls] { ++calls; });
  const auto request =
      std::get<RpcRequest>(parseRpcMessage(R"({"jsonrpc":"2.0","method":"count"})"));
  EXPECT_EQ(runRpcRequest(request, table), std::nullopt);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velorin::bridge
