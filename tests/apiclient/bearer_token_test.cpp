/*
 * Runs normaliseBearerToken over a table that pairs each input with the header value it must give,
 * then feeds one result back in to show that it does not change again.
 */
#include "apiclient/bearer_token.h"

#include <gtest/gtest.h>

namespace velorin::apiclient {
namespace {

struct TokenCase {
  std::optional<std::string> given;
  std::optional<std::string> expected;
};

TEST(BearerToken, NormalisesEveryFormToOneHeaderValue) {
  // The marker counts only when blanks and a token follow it, so "bearer" alone is itself the
  // token. Empty and absent input both give no value.
  const TokenCase cases[] = {
      {"abc123", "Bearer abc123"},
      {"Bearer abc123", "Bearer abc123"},
      {"bEaReR \t abc123", "Bearer abc123"},
      {"  BEARER abc123 \n", "Bearer abc123"},
      {"AbC123", "Bearer abc123"},
      // The token's own characters are never removed, whatever letters it begins with.
      {"bearerabc", "Bearer bearerabc"},
      {"Bearer bearer x", "Bearer bearer x"},
      {"bearer", "Bearer bearer"},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normaliseBearerToken(c.given), c.expected) << c.given.value_or("(none)");
  }
}

TEST(BearerToken, NormalisedValueNormalisesToItself) {
  const auto once = normaliseBearerToken("Bearer XyZ");
  EXPECT_EQ(normaliseBearerToken(once), once);
}

}  // namespace
}  // namespace velorin::apiclient
