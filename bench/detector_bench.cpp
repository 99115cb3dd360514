#include <benchmark/benchmark.h>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/activity_counter.h"
#include "analysis/burst_detector.h"
#include "analysis/category_workers.h"
#include "analysis/page_batches.h"
#include "models/category.h"

namespace velorin::analysis {
namespace {

struct ChatLine {
  std::string created_at;
  struct {
    std::string body;
  } message;
};

constexpr std::array<std::array<const char*, 3>, 4> kCategoryEmotes = {{
    {"KEKW", "LUL", "OMEGALUL"},
    {"PogChamp", "POGGERS", "Pog"},
    {"Sadge", "BibleThump", "PepeHands"},
    {"peepoHappy", "<3", "FeelsGoodMan"},
}};

constexpr const char* kWords[] = {"lol", "what", "is",   "this", "chat",  "no",   "way",  "gg",
                                  "bro", "he",   "did",  "it",   "again", "nice", "true", "kekw",
                                  "pog", "why",  "LMAO", "wait", "im",    "dead", "ok",   "xdd"};

// A VOD's chat: about ten short messages a second; every two minutes one category's emotes
// flood the chat for fifteen seconds, and otherwise a few messages carry a random emote.
// About one message in five is an emote message; texts have at most 30 characters.
std::vector<ChatLine> syntheticChat(std::size_t count) {
  std::mt19937 random(20200504);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<std::size_t> emote(0, 2);
  std::uniform_int_distribution<std::size_t> category(0, 3);
  std::uniform_int_distribution<int> millis(0, 999);
  const std::chrono::sys_seconds start{std::chrono::seconds(1588593600)};

  std::vector<ChatLine> chat;
  chat.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto second = static_cast<int>(i / 10);
    const bool inBurst = second % 120 < 15;
    const bool hasEmote = percent(random) < (inBurst ? 70 : 12);
    std::string body;
    const auto wordCount = 1 + percent(random) % 4;
    for (int w = 0; w < wordCount; ++w) {
      if (!body.empty()) body += ' ';
      body += kWords[word(random)];
    }
    if (hasEmote) {
      const auto which = inBurst ? static_cast<std::size_t>(second / 120 % 4) : category(random);
      body.insert(0, std::string(kCategoryEmotes[which][emote(random)]) + " ");
    }
    body.resize(std::min<std::size_t>(body.size(), 30));
    chat.push_back({fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", start + std::chrono::seconds(second),
                                millis(random)),
                    {std::move(body)}});
  }
  return chat;
}

std::unique_ptr<models::Category> benchCategory(std::size_t index) {
  auto category = std::make_unique<models::Category>(fmt::format("kind{}", index), 1);
  for (const char* code : kCategoryEmotes[index])
    category->addEmote(code);
  return category;
}

// (a) The detector alone, on one core.
void BM_BurstDetector(benchmark::State& state) {
  const auto chat = syntheticChat(1 << 16);
  const auto category = benchCategory(0);
  for (auto _ : state) {
    BurstDetector detector(*category);
    for (const auto& line : chat) {
      if (!detector.handle(line.created_at, line.message.body)) state.SkipWithError("failed");
    }
    category->clearTimestamps();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chat.size()));
}
BENCHMARK(BM_BurstDetector)->Unit(benchmark::kMillisecond);

// (b) One producer handing every message to four workers as the analysis jobs do: a batch
// per page of comments (PageBatches, with copies of the texts) that every worker shares,
// until all four have finished the chat. With the argument 1 each batch also carries its
// messages' offsets and the workers count the emote messages, as when a job counts the
// chat's activity.
void BM_FourWorkers(benchmark::State& state) {
  constexpr std::size_t kPageComments = 100;
  const auto chat = syntheticChat(1 << 18);
  const bool countActivity = state.range(0) == 1;
  EmoteCategories categories;
  for (std::size_t i = 0; i < kCategoryEmotes.size(); ++i)
    categories.push_back(benchCategory(i));

  for (auto _ : state) {
    std::optional<ActivityCounter> activity;
    CategoryWorkers workers;
    workers.start(categories);
    if (countActivity) {
      activity.emplace(workers.categories());
      workers.countInto(*activity);
    }
    PageBatches batches(workers, countActivity, {});
    for (std::size_t i = 0; i < chat.size(); ++i) {
      if (i % kPageComments == 0) batches.startPage(kPageComments);
      batches.add(messageTextOf(chat[i]), static_cast<std::int64_t>(i / 10));
    }
    batches.handOver();
    workers.drain();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chat.size()));
}
BENCHMARK(BM_FourWorkers)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace velorin::analysis
