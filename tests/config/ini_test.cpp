/*
 * Checks the Ini value type, which parses a text into ordered sections of ordered keys, edits them
 * and writes them back. The tests fix the exact layout, the forms accepted on reading and the
 * wording of the errors. They rest on one rule: an edit refuses whatever would not read back the
 * same, so that toText() followed by parse() gives an equal value.
 */
#include "config/ini.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "support/temp_dir.h"

namespace velorin::config {
namespace {

TEST(Ini, WritesTheExactLayout) {
  Ini ini;
  ini.addSection("123");
  ini.set("123", "Laugh", "KEKW,LUL");
  ini.set("123", "empty", "");
  ini.addSection("456");
  // An empty value still leaves "empty = " with its trailing space, and a blank line closes a
  // section even when it has no keys.
  EXPECT_EQ(ini.toText(), "[123]\nlaugh = KEKW,LUL\nempty = \n\n[456]\n\n");
  EXPECT_EQ(Ini().toText(), "");
}

TEST(Ini, ReadsWhatItWritesUnchanged) {
  // A line splits at its first separator only, so "equals = a = b" gives back the value "a = b".
  // Comment signs and brackets count only at the start of a line, which leaves them free in
  // values.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"percent", "100%"},
      {"interpolation", "%(other)s"},
      {"equals", "a = b"},
      {"colon", "a:b"},
      {"hash", "#not a comment"},
      {"empty", ""},
      {"unicode", "PogChamp,ÄÖ"},
      {"bracket]", "]"},
      {"semi", ";x"},
  };
  Ini ini;
  ini.addSection("section with spaces");
  ini.addSection("[odd]");
  for (const auto& [key, value] : values)
    ini.set("section with spaces", key, value);
  const Ini read = Ini::parse(ini.toText());
  EXPECT_EQ(read, ini);
  for (const auto& [key, value] : values)
    EXPECT_EQ(read.get("section with spaces", key), value);
}

TEST(Ini, ReadsTheDialect) {
  // Either = or : separates, whichever comes first: "SECRET: s=3:x" splits at the colon and keeps
  // "s=3:x" whole.
  const Ini ini = Ini::parse(
      "# comment\n"
      "; another\n"
      "\n"
      "[settings]\r\n"
      "  Client_ID   =   abc  \n"
      "SECRET: s=3:x\n"
      "\t# indented comment\n"
      "[Other]\n"
      "key=\n");
  EXPECT_EQ(ini.get("settings", "client_id"), "abc");
  EXPECT_EQ(ini.get("settings", "CLIENT_ID"), "abc");
  EXPECT_EQ(ini.get("settings", "secret"), "s=3:x");
  EXPECT_EQ(ini.get("Other", "key"), "");
  // Keys are lower-cased beyond ASCII too.
  EXPECT_EQ(Ini::parse("[a]\nÄRGER = x\n").get("a", "ärger"), "x");
  // Section names keep their case, unlike keys.
  EXPECT_FALSE(ini.hasSection("other"));
  ASSERT_EQ(ini.sections().size(), 2u);
  EXPECT_EQ(ini.sections()[0].keys.front().first, "client_id");
}

TEST(Ini, RefusesFilesItCannotRead) {
  // Key and key clash because keys are compared after lower-casing, and the message shows the
  // lower-case form.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"key = 1\n[a]\n", "line 1: the line holds a key before any section"},
      {"[a]\n[b]\n[a]\n", "line 3: the line repeats section \"a\""},
      {"[a]\nKey = 1\nkey = 2\n", "line 3: the line repeats key \"key\" in section \"a\""},
      {"[a]\njust words\n", "line 2: the line is neither a section nor a key"},
      {"[a]\n = value\n", "line 2: the line has an empty key"},
      {"[]\n", "line 1: the line has an empty section name"},
      // The value (here a secret with a CR inside) is never repeated.
      {"[settings]\nsecret = s3cr\rt\n",
       "line 2: the line is not usable: A value cannot be stored: no line breaks or surrounding "
       "spaces allowed"},
  };
  for (const auto& c : cases) {
    try {
      Ini::parse(c.text, "test.ini");
      ADD_FAILURE() << c.text;
    } catch (const IniError& error) {
      EXPECT_EQ(std::string(error.what()), "test.ini, " + c.message);
    }
  }
}

TEST(Ini, EditsFollowTheirRules) {
  Ini ini;
  ini.addSection("a");
  EXPECT_THROW(ini.addSection("a"), IniError);
  EXPECT_THROW(ini.set("missing", "k", "v"), IniError);
  EXPECT_THROW(ini.removeKey("missing", "k"), IniError);
  // Removing a missing section does nothing, and so does removing a missing key below, but
  // removing a key from a missing section throws.
  EXPECT_NO_THROW(ini.removeSection("missing"));
  ini.set("a", "first", "1");
  ini.set("a", "second", "2");
  // Setting an existing key in another case changes the value in place: the key stays first and no
  // third key appears.
  ini.set("a", "FIRST", "changed");
  ini.removeKey("a", "absent");
  ASSERT_EQ(ini.sections()[0].keys.size(), 2u);
  EXPECT_EQ(ini.sections()[0].keys[0].first, "first");
  EXPECT_EQ(ini.sections()[0].keys[0].second, "changed");
  ini.removeKey("a", "First");
  EXPECT_FALSE(ini.hasKey("a", "first"));
  ini.addSection("b");
  ini.removeSection("a");
  EXPECT_EQ(ini.toText(), "[b]\n\n");
}

TEST(Ini, RefusesWhatCouldNotBeReadBack) {
  Ini ini;
  ini.addSection("a");
  for (const std::string value : {"x\ny", "x\r", " padded", "padded "})
    EXPECT_THROW(ini.set("a", "k", value), IniError) << value;
  // Written out, the key "a=b" would give "a=b = v", which reads back as key a with value "b = v".
  // A line break in a key would start a new line, here a whole section.
  for (const std::string key : {"", "a=b", "a:b", "#k", ";k", " k", "k\n[evil]", "[k"})
    EXPECT_THROW(ini.set("a", key, "v"), IniError) << key;
  for (const std::string name : {"", "a\n[b]", " a"})
    EXPECT_THROW(ini.addSection(name), IniError);
  // The refused edits must have left nothing behind, not even an empty key.
  EXPECT_EQ(ini.toText(), "[a]\n\n");
}

TEST(Ini, MissingFileReadsEmptyAndWritesAtomically) {
  const velorin::testing::TempDir dir;
  EXPECT_EQ(Ini::readFile(dir.path() / "none.ini"), Ini());
  Ini ini;
  ini.addSection("s");
  ini.set("s", "k", "v");
  ini.writeFile(dir.path() / "out.ini");
  EXPECT_EQ(common::readWholeFile(dir.path() / "out.ini"), "[s]\nk = v\n\n");
  EXPECT_EQ(Ini::readFile(dir.path() / "out.ini"), ini);
}

}  // namespace
}  // namespace velorin::config
