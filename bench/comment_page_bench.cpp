// Reading chat replay pages that are already in memory (no HTTP): building the comment records,
// against simdjson's On-Demand parser alone visiting the same values of the same pages with the
// best kernel of the processor (parseOnly), the ceiling for any reader. Both are timed in turn in
// the same run, in CPU time of the reading thread (on a shared machine the wall clock mostly
// measures waiting for a core).
#include <benchmark/benchmark.h>

#include "apiclient/v5/models/comment_page.h"
#include "measurements.h"
#include "parse_only.h"
#include "sandbox/v5_service.h"

namespace {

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

void BM_CommentPageReading(benchmark::State& state) {
  const auto pages = pageTexts();
  std::size_t bytes = 0;
  for (const auto& page : pages)
    bytes += page->size();
  double parsing = 0;
  double building = 0;
  std::size_t comments = 0;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    for (const auto& page : pages) {
      benchmark::DoNotOptimize(velorin::bench::parseOnly(page->view(), page->capacity()));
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
  state.SetLabel(std::string(velorin::bench::parseOnlyKernel()));
}
BENCHMARK(BM_CommentPageReading)->Unit(benchmark::kMillisecond);

// simdjson's On-Demand parser alone on the same pages, its values read with each kernel this
// processor runs (the first stage always runs with the library's choice), in CPU time:
// what building the page reader for the processor's kernel would gain.
void BM_ParseOnlyKernel(benchmark::State& state, std::string_view kernel) {
  const auto pages = pageTexts();
  double parsing = 0;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    for (const auto& page : pages)
      benchmark::DoNotOptimize(
          velorin::bench::parseOnlyWith(kernel, page->view(), page->capacity()));
    parsing += threadCpuSeconds() - start;
  }
  state.counters["parse_only_per_s"] =
      static_cast<double>(PAGES * COMMENTS_PER_PAGE * state.iterations()) / parsing;
}
BENCHMARK_CAPTURE(BM_ParseOnlyKernel, fallback, "fallback")->Unit(benchmark::kMillisecond);
#if defined(__x86_64__)
const bool kHaswellRegistered = [] {
  if (__builtin_cpu_supports("avx2"))
    benchmark::RegisterBenchmark("BM_ParseOnlyKernel/haswell", BM_ParseOnlyKernel, "haswell")
        ->Unit(benchmark::kMillisecond);
  if (__builtin_cpu_supports("sse4.2"))
    benchmark::RegisterBenchmark("BM_ParseOnlyKernel/westmere", BM_ParseOnlyKernel, "westmere")
        ->Unit(benchmark::kMillisecond);
  return true;
}();
#endif

}  // namespace
