// A text frame from a page through the JSON-RPC handling into a command table with
// commands of every argument kind. Property: every answer is valid JSON in valid UTF-8.
#include <boost/json.hpp>

#include "bridge/command_table.h"
#include "bridge/json_rpc.h"
#include "common/unicode.h"
#include "fuzz/fuzz_support.h"

using namespace velorin;

namespace {

const bridge::CommandTable& commands() {
  static const bridge::CommandTable table = [] {
    bridge::CommandTable t;
    t.add("add", [](std::int64_t a, std::int64_t b) { return a + b; });
    t.add("echo", [](boost::json::value value) { return value; });
    t.add("greet", [](std::string name, std::optional<std::string> greeting) {
      return greeting.value_or("Hello") + ", " + name;
    });
    t.add("flag",
          [](bool on, boost::json::object record) { return on ? record : boost::json::object{}; });
    t.add("list", [](std::vector<std::string> names, boost::json::array extra) {
      return boost::json::array{boost::json::value_from(names), extra};
    });
    // Messages of failures pass on what the page sent.
    t.add("fail", [](std::string text) -> bool { throw std::runtime_error(text + "\xff"); });
    return t;
  }();
  return table;
}

void requireValidAnswer(const std::string& answer) {
  fuzz::require(common::isValidUtf8(answer), "an answer is valid UTF-8");
  boost::system::error_code error;
  boost::json::parse(answer, error);
  fuzz::require(!error, "an answer is valid JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = bridge::parseRpcMessage(fuzz::textOf(data, size));
  if (const auto* immediate = std::get_if<std::string>(&parsed)) {
    requireValidAnswer(*immediate);
    return 0;
  }
  if (const auto answer = bridge::runRpcRequest(std::get<bridge::RpcRequest>(parsed), commands()))
    requireValidAnswer(*answer);
  return 0;
}
