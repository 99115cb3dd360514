/*
 * Checks the UTF-8 helpers: lower-casing of characters and texts, the decoded lower-case key,
 * splitting at white space, and the validity check with its repair. The functions treat malformed
 * bytes differently: the key and toValidUtf8 put U+FFFD in their place, toLowerCase on a text
 * keeps them, and isValidUtf8 reports them.
 */
#include "common/unicode.h"

#include <gtest/gtest.h>

#include <vector>

namespace velorin::common {
namespace {

TEST(Unicode, LowerCasesLettersOfTheCommonScripts) {
  // Characters without a lower-case form, such as × and 日, map to themselves. The title-case ǅ
  // becomes ǆ like the capital Ǆ, and İ becomes a plain i, a single character.
  const struct {
    char32_t from;
    char32_t to;
  } cases[] = {
      {U'A', U'a'},   {U'Z', U'z'}, {U'a', U'a'}, {U'1', U'1'},   {U'À', U'à'},
      {U'Þ', U'þ'},   {U'×', U'×'}, {U'ß', U'ß'}, {U'Ā', U'ā'},   {U'ā', U'ā'},
      {U'Ĺ', U'ĺ'},   {U'Ÿ', U'ÿ'}, {U'İ', U'i'}, {U'Ɓ', U'ɓ'},   {U'Ǆ', U'ǆ'},
      {U'ǅ', U'ǆ'},   {U'Ά', U'ά'}, {U'Σ', U'σ'}, {U'Ω', U'ω'},   {U'Ϊ', U'ϊ'},
      {U'Ѐ', U'ѐ'},   {U'Я', U'я'}, {U'Ѡ', U'ѡ'}, {U'Ӂ', U'ӂ'},   {U'Ա', U'ա'},
      {U'Ḁ', U'ḁ'},   {U'ẞ', U'ß'}, {U'Ὀ', U'ὀ'}, {U'Ａ', U'ａ'}, {U'\U00010400', U'\U00010428'},
      {U'日', U'日'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toLowerCase(c.from), c.to) << static_cast<unsigned>(c.from);
}

TEST(Unicode, KeyDecodesUtf8AndReplacesMalformedBytes) {
  EXPECT_EQ(lowerCaseKey("KeKw"), U"kekw");
  EXPECT_EQ(lowerCaseKey("ÉmoТЕ😂"), U"émoте😂");
  // The literal is split because a hex escape takes in as many hex digits as follow, and b is one.
  EXPECT_EQ(lowerCaseKey("a\xFF"
                         "b"),
            U"a\uFFFDb");
  EXPECT_EQ(lowerCaseKey("\xC3"), U"\uFFFD");                      // cut short
  EXPECT_EQ(lowerCaseKey("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong form
  EXPECT_EQ(lowerCaseKey("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // surrogate
}

TEST(Unicode, LowerCasesUtf8TextKeepingMalformedBytes) {
  EXPECT_EQ(toLowerCase(std::string_view("LAUGH ÄrgER ЖΣ😂")), "laugh ärger жσ😂");
  // \xC3 asks for a continuation byte, but B is none. B must still be read as a letter of its own
  // and become b.
  EXPECT_EQ(toLowerCase(std::string_view("A\xFF\xC3"
                                         "B\xED\xA0\x80")),
            "a\xFF\xC3"
            "b\xED\xA0\x80");
  EXPECT_EQ(toLowerCase(std::string_view("\uFFFD")), "\uFFFD");
}

TEST(Unicode, FindsEveryWhiteSpaceCharacter) {
  const std::string_view spaces[] = {" ",      "\t",     "\n",     "\v",     "\f",     "\r",
                                     "\u0085", "\u00A0", "\u1680", "\u2000", "\u200A", "\u2028",
                                     "\u2029", "\u202F", "\u205F", "\u3000"};
  // The result is a length in bytes, not characters: 1 for a tab, 2 for U+00A0 and 3 for U+3000.
  for (const auto space : spaces)
    EXPECT_EQ(whiteSpaceLength(space, 0), space.size()) << space;
  // Near misses in their bytes: U+3001 is E3 80 81, one past the white space U+3000 (E3 80 80).
  // The last text stops after two bytes of a three-byte sequence, so a match must not look beyond
  // the end.
  const std::string_view others[] = {"a", "\u200B", "\u00C2", "\u2030", "\u3001", "\xE2\x80"};
  for (const auto other : others)
    EXPECT_EQ(whiteSpaceLength(other, 0), 0u) << other;
}

TEST(Unicode, SplitsTextsIntoWordsAtRunsOfWhiteSpace) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> words;
  } cases[] = {
      {"KEKW", {"KEKW"}},
      {"  lol KEKW\t\n", {"lol", "KEKW"}},
      {"a\u3000b\u00A0\u2009c", {"a", "b", "c"}},
      {"日本\u200B語 é", {"日本\u200B語", "é"}},  // a zero-width space is no white space
      {"", {}},
      {" \u3000\u00A0\t", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    // nextWord moves pos past the word it returns. An empty word means the end, which is also the
    // first answer for a text of white space alone.
    for (auto word = nextWord(c.text, pos); !word.empty(); word = nextWord(c.text, pos))
      words.push_back(word);
    EXPECT_EQ(words, c.words) << c.text;
  }
}

TEST(IsValidUtf8, TellsWellFormedTextFromIllFormedBytes) {
  for (const std::string_view text : {"", "0h0m3s-0h0m4s", "하늘빛 😂", "\uFFFD"})
    EXPECT_TRUE(isValidUtf8(text)) << text;
  for (const std::string_view text :
       {"0h0m3s-0h0m4s\xFF", "\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(isValidUtf8(text)) << text;
}

TEST(ToValidUtf8, KeepsValidTextAndReplacesEachIllFormedSequence) {
  // One U+FFFD stands for one bad byte in these cases, also in a sequence that started well:
  // \xE2\x82 before x gives two, and the cut \xF0\x9F\x98 gives three.
  const struct {
    std::string_view bytes;
    std::string_view expected;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x82", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x82"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                     // byte that never starts a sequence
      {"\x80", "\xEF\xBF\xBD"},                  // stray continuation byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xE2\x82"
       "x",
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "x"},                                                     // truncated sequence
      {"\xF0\x9F\x98", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // truncated at the end
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                          // a real U+FFFD stays
  };
  for (const auto& test : cases) {
    // PrintToString escapes the raw bytes, so a failure message stays readable.
    EXPECT_EQ(toValidUtf8(test.bytes), test.expected) << ::testing::PrintToString(test.bytes);
  }
}

}  // namespace
}  // namespace velorin::common
