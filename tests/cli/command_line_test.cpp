/*
 * Checks how a list of arguments is split into flags, option values and operands, and which lists
 * are refused. The read helper passes each list through readCommandLine with two value options
 * that store what they receive, and the tests compare the stored values, the flags and the
 * operands, or the exact text of the UsageError.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace velorin::cli {
namespace {

// The command line read with two value options, "--data" (a folder) and "--name", whose
// values are listed in the order taken, as "name=value".
struct Read {
  CommandLine line;
  std::filesystem::path data;
  std::vector<std::string> taken;
};

Read read(const std::vector<std::string_view>& arguments) {
  Read result;
  // Both options write into `result` by reference, so it has to be declared before them and
  // outlive the readCommandLine call.
  const std::vector<ValueOption> options = {
      dataFolderOption(result.data),
      {"--name", [&](std::string_view value) { result.taken.push_back(std::string(value)); }}};
  result.line = readCommandLine(arguments, options);
  return result;
}

TEST(ReadCommandLine, TellsFlagsValuesAndOperandsApart) {
  using Words = std::vector<std::string_view>;
  // A value may be the next word or follow the first "=", so "--name=y=z" gives "y=z" and
  // "--name=" an empty text. The next word is taken even if it looks like a flag: after "--name",
  // "--json" is a value and json stays false. A lone "-" is an operand, and "--" turns the words
  // after it into operands.
  const struct {
    Words arguments;
    bool help;
    bool json;
    Words operands;
    std::vector<std::string> names;
  } cases[] = {
      {{"a", "--json", "b"}, false, true, {"a", "b"}, {}},
      {{"-h"}, true, false, {}, {}},
      {{"--help", "--json"}, true, true, {}, {}},
      {{"--name", "x", "a", "--name=y=z", "--name="}, false, false, {"a"}, {"x", "y=z", ""}},
      {{"--name", "--json"}, false, false, {}, {"--json"}},
      {{"-", "--", "--json", "-h", "--name"}, false, false, {"-", "--json", "-h", "--name"}, {}},
  };
  for (const auto& c : cases) {
    const auto result = read(c.arguments);
    std::string words;
    for (const auto word : c.arguments)
      words += std::string(word) + " ";
    EXPECT_EQ(result.line.help, c.help) << words;
    EXPECT_EQ(result.line.json, c.json) << words;
    EXPECT_EQ(result.line.operands, c.operands) << words;
    EXPECT_EQ(result.taken, c.names) << words;
  }
  EXPECT_EQ(read({"--data", "out"}).data, "out");
  EXPECT_EQ(read({"--data=out/x"}).data, "out/x");
}

TEST(ReadCommandLine, RefusesWhatItCannotFollow) {
  // The message names the option without its "=value" part. A flag takes no value, so "--json=1"
  // counts as unknown, and an empty value, fine for --name, is refused for a folder.
  const struct {
    std::vector<std::string_view> arguments;
    const char* message;
  } cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--frobnicate", "a"}, "unknown option --frobnicate"},
      {{"--frobnicate=1"}, "unknown option --frobnicate"},
      {{"--json=1"}, "unknown option --json"},
      {{"-x"}, "unknown option -x"},
      {{"a", "--name"}, "--name needs a value"},
      {{"--data="}, "--data needs a folder"},
      {{"--data", ""}, "--data needs a folder"},
  };
  for (const auto& c : cases) {
    try {
      read(c.arguments);
      ADD_FAILURE() << c.message << ": nothing thrown";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace velorin::cli
