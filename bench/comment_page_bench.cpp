// Reading chat replay pages that are already in memory (no HTTP): building the comment records,
// against simdjson's On-Demand parser alone visiting the same values of the same pages, the
// ceiling for any reader. Both are timed in turn in the same run, in CPU time of the reading
// thread (on a shared machine the wall clock mostly measures waiting for a core).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "apiclient/v5/models/comment_page.h"
#include "measurements.h"
#include "sandbox/v5_service.h"

namespace {

namespace od = simdjson::ondemand;
using velorin::apiclient::v5::CommentPage;
using velorin::bench::COMMENTS_PER_PAGE;
using velorin::bench::threadCpuSeconds;
using velorin::common::PaddedText;

constexpr std::size_t PAGES = 8;

std::vector<std::shared_ptr<const PaddedText>> pageTexts() {
  const auto arrays = velorin::sandbox::generatedCommentArrays(PAGES, COMMENTS_PER_PAGE);
  std::vector<std::shared_ptr<const PaddedText>> pages;
  for (std::size_t i = 0; i < PAGES; ++i)
    pages.push_back(PaddedText::copy(
        velorin::sandbox::replayPageText(arrays[i % arrays.size()], i, PAGES + 1)));
  return pages;
}

// Visits every value as the records read it: keys unescaped, texts by their token, numbers and
// literals parsed, objects and arrays walked.
std::size_t visit(od::value value) {
  switch (value.type().value()) {
    case od::json_type::object: {
      std::size_t sum = 0;
      for (auto field : value.get_object()) {
        sum += field.unescaped_key().value().size();
        sum += visit(field.value().value());
      }
      return sum;
    }
    case od::json_type::array: {
      std::size_t sum = 0;
      for (auto element : value.get_array())
        sum += visit(element.value());
      return sum;
    }
    case od::json_type::string:
      return value.raw_json_token().size();
    case od::json_type::number:
      return static_cast<std::size_t>(value.get_number().value().get_double());
    case od::json_type::boolean:
      return value.get_bool().value() ? 1 : 0;
    case od::json_type::null:
      return value.is_null().value() ? 1 : 0;
  }
  return 0;
}

void BM_CommentPageReading(benchmark::State& state) {
  const auto pages = pageTexts();
  std::size_t bytes = 0;
  for (const auto& page : pages)
    bytes += page->size();
  od::parser parser;
  double parsing = 0;
  double building = 0;
  std::size_t comments = 0;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    for (const auto& page : pages) {
      auto document = parser.iterate(
          simdjson::padded_string_view(page->data(), page->size(), page->capacity()));
      benchmark::DoNotOptimize(visit(document.get_value().value()));
    }
    const double parsed = threadCpuSeconds();
    for (const auto& page : pages) {
      const auto records = CommentPage::parse(nullptr, page);
      benchmark::DoNotOptimize(records->comments().back().message.body.if_string());
    }
    building += threadCpuSeconds() - parsed;
    parsing += parsed - start;
    comments += PAGES * COMMENTS_PER_PAGE;
  }
  const double total = static_cast<double>(comments);
  const double rounds = total / static_cast<double>(PAGES * COMMENTS_PER_PAGE);
  state.counters["records_per_s"] = total / building;
  state.counters["parse_only_per_s"] = total / parsing;
  state.counters["records_MB_per_s"] = static_cast<double>(bytes) * rounds / building / 1e6;
  state.counters["records_to_parse_only"] = parsing / building;
}
BENCHMARK(BM_CommentPageReading)->Unit(benchmark::kMillisecond);

}  // namespace
