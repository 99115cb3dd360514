/*
 * Builds the Authorization value in one pass over a lower-cased copy, so the prefix check needs
 * only one spelling.
 */
#include "apiclient/bearer_token.h"

#include <algorithm>

#include "common/text.h"

namespace velorin::apiclient {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<std::string> normaliseBearerToken(const std::optional<std::string>& token) {
  if (!token || token->empty()) return std::nullopt;
  std::string text(common::trim(*token));
  std::transform(text.begin(), text.end(), text.begin(), lower);
  std::string_view bare = text;
  constexpr std::string_view word = "bearer";
  // White space must follow the word, so "bearerabc" stays whole and gives "Bearer bearerabc",
  // while "bearer  abc" loses both spaces and gives "Bearer abc".
  if (bare.starts_with(word) && bare.size() > word.size() && isSpace(bare[word.size()])) {
    bare.remove_prefix(word.size());
    while (!bare.empty() && isSpace(bare.front()))
      bare.remove_prefix(1);
  }
  return "Bearer " + std::string(bare);
}

}  // namespace velorin::apiclient
