/*
 * Checks how a command table turns JSON argument arrays into typed C++ calls, and how JSON-RPC
 * frames become answer text. The table tests go through run(), which looks a handler up by name
 * and calls it with the parsed arguments. The JSON-RPC tests give a raw frame to parseRpcMessage,
 * whose result holds either a request for runRpcRequest or a finished answer string. Each test
 * builds its own table, so no handler carries over to the next.
 */
#include "bridge/command_table.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bridge/json_rpc.h"
#include "common/unicode.h"

namespace velorin::bridge {
namespace {

boost::json::array params(std::string_view text) {
  return boost::json::parse(text).as_array();
}

// The name must already be registered, since find() gives nullptr for an unknown one and its
// result is dereferenced here.
boost::json::value run(const CommandTable& table, std::string_view name, std::string_view args) {
  return (*table.find(name))(params(args));
}

TEST(CommandTable, ConvertsArgumentsByTheHandlersSignature) {
  CommandTable table;
  // A left-out argument and an explicit null both arrive as an empty optional, so "[7]" and
  // "[7,null]" give the same result.
  table.add("getVideos", [](std::int64_t channel, std::optional<std::vector<std::string>> videos) {
    return boost::json::array{channel, videos ? boost::json::value_from(*videos) : nullptr};
  });
  table.add("flag", [](bool on, boost::json::object record) {
    return on ? record : boost::json::object{};
  });
  EXPECT_EQ(run(table, "getVideos", "[7]"), boost::json::parse("[7,null]"));
  EXPECT_EQ(run(table, "getVideos", "[7,null]"), boost::json::parse("[7,null]"));
  // A number written as a double fits an integer parameter when it has no fraction: 7.0 arrives as
  // 7, and 1e3 below as 1000.
  EXPECT_EQ(run(table, "getVideos", R"([7.0,["a","b"]])"), boost::json::parse(R"([7,["a","b"]])"));
  EXPECT_EQ(run(table, "getVideos", "[1e3]"), boost::json::parse("[1000,null]"));
  EXPECT_EQ(run(table, "flag", R"([true,{"a":1}])"), boost::json::parse(R"({"a":1})"));
  EXPECT_EQ(table.find("missing"), nullptr);
}

TEST(CommandTable, RaisesParamsErrorsForWrongCountOrKind) {
  CommandTable table;
  table.add("getVideos", [](std::int64_t, std::optional<std::vector<std::string>>) {});
  table.add("flag", [](bool) {});
  // In order: the required channel missing, a string for a number, a fraction, a string for the
  // list, a number inside the list, one argument too many, 2^64 - 1 which overflows int64, and
  // null for a parameter that is not optional.
  for (const auto* args : {"[]", R"(["7"])", "[7.5]", R"([7,"a"])", R"([7,[1]])", "[7,[],1]",
                           "[18446744073709551615]", "[null]"})
    EXPECT_THROW(run(table, "getVideos", args), ParamsError) << args;
  EXPECT_THROW(run(table, "flag", "[1]"), ParamsError);
}

TEST(JsonRpc, AnswersNothingForANotification) {
  CommandTable table;
  int calls = 0;
  table.add("count", [&calls] { ++calls; });
  // Having no "id" makes this a notification: the handler still runs once, but there is no answer
  // to send.
  const auto request =
      std::get<RpcRequest>(parseRpcMessage(R"({"jsonrpc":"2.0","method":"count"})"));
  EXPECT_EQ(runRpcRequest(request, table), std::nullopt);
  EXPECT_EQ(calls, 1);
}

TEST(JsonRpc, AnswersAFailureWithTheDescriptionOfItsKind) {
  CommandTable table;
  table.add("fail", [](std::string how) {
    if (how == "range") throw std::out_of_range("far away");
    throw std::runtime_error("plain");
  });
  const auto answer = [&table](std::string_view how) {
    // The doubled braces are fmt's escapes for literal ones; only the {} inside "params" is
    // replaced, without JSON escaping, so the word must need none.
    const auto request = std::get<RpcRequest>(parseRpcMessage(
        fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"fail","params":["{}"]}})", how)));
    return boost::json::parse(*runRpcRequest(request, table)).at("error");
  };
  EXPECT_EQ(answer("range"), boost::json::parse(R"({"code":-32000,"message":"far away"})"));
  // The lambda above holds the table by reference, so later answers use this describer. A null
  // description leaves "data" out of the error, as the "plain" case shows.
  table.describeErrorsWith([](const std::exception& error) -> boost::json::value {
    if (dynamic_cast<const std::out_of_range*>(&error)) return {{"kind", "range"}};
    return nullptr;
  });
  EXPECT_EQ(answer("range"),
            boost::json::parse(R"({"code":-32000,"message":"far away","data":{"kind":"range"}})"));
  EXPECT_EQ(answer("plain"), boost::json::parse(R"({"code":-32000,"message":"plain"})"));
}

// Every answer is a text frame the page can read: valid JSON in valid UTF-8.
TEST(JsonRpc, AnswersAreValidJsonInValidUtf8) {
  CommandTable table;
  // The byte 0xff never occurs in valid UTF-8, so the error text cannot be copied into the answer
  // as it is.
  table.add("fail", []() -> bool { throw std::runtime_error("line '0h0m4s\xff' unreadable"); });
  table.add("echo", [](boost::json::value value) { return value; });
  const struct {
    std::string_view frame;
    boost::json::value id;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1e400,"method":"echo","params":[1]})", nullptr},
      {R"({"jsonrpc":"2.0","id":-1e400,"method":"echo","params":[1]})", nullptr},
      {R"({"jsonrpc":"2.0","id":2.5,"method":"fail","params":[]})", 2.5},
      {R"({"jsonrpc":"2.0","id":"a","method":"echo","params":[1e400]})", "a"},
  };
  // 1e400 is beyond a double's largest value, about 1.8e308. As an id it must be answered with a
  // null id; as an argument it must leave the id "a" intact.
  for (const auto& c : cases) {
    auto parsed = parseRpcMessage(c.frame);
    const std::string answer = std::holds_alternative<std::string>(parsed)
                                   ? std::get<std::string>(parsed)
                                   : *runRpcRequest(std::get<RpcRequest>(parsed), table);
    EXPECT_TRUE(common::isValidUtf8(answer)) << c.frame;
    boost::system::error_code error;
    const auto value = boost::json::parse(answer, error);
    // Stops the test here, because at("id") would throw on the null value that a failed parse
    // leaves.
    ASSERT_FALSE(error) << c.frame << " answered " << answer;
    EXPECT_EQ(value.at("id"), c.id) << c.frame;
  }
}

}  // namespace
}  // namespace velorin::bridge
