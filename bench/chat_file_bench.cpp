// Chat files analysed as `velorin analyse` analyses them: comments per second against the
// same comments read online from the local fake Twitch, against simdjson's On-Demand parser
// alone reading the same file, a gzip file against decompressing it alone, and the peak
// memory for files of 100 MB and 1 GB, generated into a temporary folder and deleted
// afterwards.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <zlib.h>
#include <atomic>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/file_job.h"
#include "chatfile/file_input.h"
#include "common/files.h"
#include "common/padded_text.h"
#include "fake_twitch.h"
#include "measurements.h"
#include "models/category.h"
#include "parse_only.h"
#include "sandbox/seeded_random.h"

namespace {

namespace sandbox = velorin::sandbox;
using velorin::bench::COMMENTS_PER_PAGE;
using velorin::bench::FakeTwitch;
using velorin::bench::residentMegabytes;
using velorin::bench::threadCpuSeconds;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t FILE_COMMENTS = 2'000;
#else
constexpr std::size_t FILE_COMMENTS = 50'000;
#endif

// Chat as a real chat file holds it: many viewers (a few hundred regulars write two thirds
// of the messages), each with a name, an id, a colour and badges of their own; messages of a few
// words and emotes (with their emoticon fragments) that seldom repeat whole; ids and times
// that differ from one message to the next. gzip compresses it about 10 to 1, as it does
// real chat files (a file of one message repeated compresses 30 to 1 and more, which would
// make decompressing look far faster than it is on real files).
constexpr std::size_t kChatViewers = 20'000;
constexpr std::size_t kChatRegulars = 300;
constexpr const char* kNameSyllables[] = {"ka", "ro", "mi",  "zu", "ten", "bo",  "xx",  "lee",
                                          "qu", "in", "da",  "sh", "vy",  "po",  "gg",  "no",
                                          "ar", "el", "jin", "ow", "te",  "max", "fox", "ly"};
constexpr const char* kMessageWords[] = {
    "what", "a",    "play", "no",     "way",  "this", "is",   "insane", "chat", "gg",
    "wp",   "lets", "go",   "he",     "so",   "bad",  "clip", "that",   "bro",  "nice",
    "one",  "why",  "did",  "do",     "lmao", "true", "real", "first",  "time", "again",
    "wait", "for",  "it",   "rigged", "ez",   "pog",  "yes",  "holy",   "how",  "never"};
struct FileEmote {
  const char* name;
  const char* id;
};
constexpr FileEmote kFileEmotes[] = {{"KEKW", "emotesv2_a1"},      {"LUL", "425618"},
                                     {"PogChamp", "305954156"},    {"OMEGALUL", "emotesv2_b7"},
                                     {"monkaS", "emotesv2_c3"},    {"Kappa", "25"},
                                     {"catJAM", "emotesv2_d9"},    {"Pog", "emotesv2_e2"},
                                     {"PepeHands", "emotesv2_f5"}, {"BibleThump", "86"}};
constexpr const char* kBadgeNames[] = {"subscriber", "premium", "moderator",
                                       "vip",        "bits",    "sub-gifter"};

struct ChatViewer {
  std::string name;  // the display name; the login is its lower case
  std::string login;
  std::string id;
  std::string colour;
  std::string badge;
};

// The n-th viewer, the same wherever it is asked for.
ChatViewer chatViewer(std::size_t n) {
  sandbox::Random random(sandbox::mix(26, n));
  ChatViewer viewer;
  for (auto syllables = random.between(2, 4); syllables > 0; --syllables)
    viewer.name += kNameSyllables[random.below(std::size(kNameSyllables))];
  if (random.below(2) == 0) viewer.name += std::to_string(random.below(10'000));
  viewer.login = viewer.name;
  viewer.name[0] = static_cast<char>(viewer.name[0] - 'a' + 'A');
  viewer.id = std::to_string(random.between(10'000'000, 999'999'999));
  viewer.colour = fmt::format("#{:06X}", random.below(0x1000000));
  viewer.badge =
      fmt::format(R"({{"_id":"{}","version":"{}"}})",
                  kBadgeNames[random.below(std::size(kBadgeNames))], random.between(1, 60));
  return viewer;
}

// The n-th comment, up to a second after the one before: a function of n alone.
std::string commentText(std::size_t n) {
  static const std::vector<ChatViewer> viewers = [] {
    std::vector<ChatViewer> all;
    for (std::size_t i = 0; i < kChatViewers; ++i)
      all.push_back(chatViewer(i));
    return all;
  }();
  sandbox::Random random(sandbox::mix(2026, n));
  const ChatViewer& from =
      viewers[random.below(3) < 2 ? random.below(kChatRegulars) : random.below(kChatViewers)];
  // The message's text, its fragments (runs of words, and each emote on its own) and where
  // its emotes lie in it.
  std::string body;
  std::string fragments;
  std::string emoticons;
  std::string words;  // the run of words not yet a fragment
  const auto endWords = [&] {
    if (words.empty()) return;
    fmt::format_to(std::back_inserter(fragments), R"({}{{"text":"{}","emoticon":null}})",
                   fragments.empty() ? "" : ",", words);
    words.clear();
  };
  for (auto count = random.between(1, 7); count > 0; --count) {
    if (!body.empty()) {
      body += ' ';
      words += ' ';
    }
    if (random.below(5) < 2) {
      const FileEmote& emote = kFileEmotes[random.below(std::size(kFileEmotes))];
      endWords();
      fmt::format_to(std::back_inserter(fragments),
                     R"({}{{"text":"{}","emoticon":{{"emoticon_id":"{}","emoticon_set_id":""}}}})",
                     fragments.empty() ? "" : ",", emote.name, emote.id);
      fmt::format_to(std::back_inserter(emoticons), R"({}{{"_id":"{}","begin":{},"end":{}}})",
                     emoticons.empty() ? "" : ",", emote.id, body.size(),
                     body.size() + std::strlen(emote.name) - 1);
      body += emote.name;
    } else {
      const char* word = kMessageWords[random.below(std::size(kMessageWords))];
      body += word;
      words += word;
    }
  }
  endWords();
  const double offset = static_cast<double>(n % 86'400) * 0.5 + random.unit() * 0.5;
  const auto milliseconds = static_cast<std::int64_t>(offset * 1000);
  const std::string createdAt =
      fmt::format("2020-05-04T{:02}:{:02}:{:02}.{:03}Z", (12 + milliseconds / 3'600'000) % 24,
                  milliseconds / 60'000 % 60, milliseconds / 1000 % 60, milliseconds % 1000);
  return fmt::format(
      R"({{"_id":"{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}","created_at":"{}","updated_at":"{}",)"
      R"("channel_id":"111","content_type":"video","content_id":"1","content_offset_seconds":{:.3f},)"
      R"("commenter":{{"display_name":"{}","_id":"{}","name":"{}","type":"user","bio":null,)"
      R"("created_at":"2016-01-01T00:00:00Z","updated_at":"2020-04-01T00:00:00Z",)"
      R"("logo":"https://static-cdn.jtvnw.net/jtv_user_pictures/{}-profile_image-300x300.png"}},)"
      R"("source":"chat","state":"published","message":{{"body":"{}","bits_spent":0,)"
      R"("fragments":[{}],"is_action":false,"user_badges":[{}],"user_color":"{}",)"
      R"("emoticons":[{}]}},"more_replies":false}})",
      random.next() & 0xFFFFFFFF, random.below(0x10000), random.below(0x1000),
      random.below(0x10000), random.next() & 0xFFFFFFFFFFFF, createdAt, createdAt, offset,
      from.name, from.id, from.login, from.id, body, fragments, from.badge, from.colour, emoticons);
}

velorin::analysis::FileJobOptions fileJobOptions() {
  velorin::analysis::FileJobOptions options;
  options.categories = [](std::optional<velorin::common::ChannelId> channel) {
    return velorin::bench::benchCategories(*channel);
  };
  options.channelName = "Streamer";
  return options;
}

// Writes a chat file of `comments` generated comments (or of about `bytes` bytes when that
// is given) with its video and streamer; answers the number of comments written.
std::size_t writeChatFile(const std::filesystem::path& path, std::size_t comments,
                          std::size_t bytes = 0) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << R"({"video":{"id":"1","title":"Long stream","created_at":"2020-05-04T12:00:00Z"},)"
       << R"("streamer":{"name":"Streamer","id":"111"},"comments":[)";
  std::size_t written = 0;
  std::size_t size = 0;
  while (bytes > 0 ? size < bytes : written < comments) {
    const std::string text = commentText(written);
    if (written > 0) file << ',';
    file << text;
    size += text.size() + 1;
    ++written;
  }
  file << "]}";
  if (!file.flush()) throw std::runtime_error("cannot write the chat file");
  return written;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same comments analysed from a file and online, one after the other in each
// iteration: comments per second of each and their ratio, from the same run.
void BM_ChatFileAgainstOnline(benchmark::State& state) {
  FakeTwitch twitch({.responseCache = false});
  std::vector<boost::json::array> pages(1);
  for (std::size_t n = 0; n < FILE_COMMENTS; ++n) {
    if (pages.back().size() == COMMENTS_PER_PAGE) pages.emplace_back();
    pages.back().push_back(boost::json::parse(commentText(n)));
  }
  twitch.v5.add_replay("1", pages);
  const auto file = twitch.folder.path() / "1.json";
  writeChatFile(file, FILE_COMMENTS);
  const velorin::results::ResultsStore store(twitch.folder.path() / "file-data" / "channels");
  const auto options = fileJobOptions();
  double fileSeconds = 0;
  double onlineSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const auto result = velorin::analysis::analyseChatFile(file, "1.json", options, store);
    fileSeconds += secondsSince(start);
    start = Clock::now();
    const auto online = twitch.registry->clipVideo(111, std::string("1"));
    onlineSeconds += secondsSince(start);
    if (!online || online->status != 200 ||
        result.comments != static_cast<std::int64_t>(FILE_COMMENTS)) {
      state.SkipWithError("an analysis failed");
      break;
    }
  }
  const double comments = static_cast<double>(FILE_COMMENTS * state.iterations());
  state.counters["file_comments_per_s"] = comments / fileSeconds;
  state.counters["online_comments_per_s"] = comments / onlineSeconds;
  state.counters["file_to_online"] = onlineSeconds / fileSeconds;
}
BENCHMARK(BM_ChatFileAgainstOnline)->Unit(benchmark::kMillisecond)->UseRealTime();

// A gzip copy of `path` (zlib's default level), answered as its path.
std::filesystem::path gzipCopy(const std::filesystem::path& path) {
  const auto text = velorin::common::readWholeFile(path);
  if (!text) throw std::runtime_error("cannot read the chat file");
  auto gzipPath = path;
  gzipPath += ".gz";
  gzFile file = gzopen(gzipPath.c_str(), "wb6");
  if (file == nullptr) throw std::runtime_error("cannot write the gzip file");
  const int written = gzwrite(file, text->data(), static_cast<unsigned>(text->size()));
  if (gzclose(file) != Z_OK || written != static_cast<int>(text->size()))
    throw std::runtime_error("cannot write the gzip file");
  return gzipPath;
}

// Process CPU time, in seconds.
double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times one analysis of `file` (wall clock and process CPU) into the sums.
void timeAnalysis(const std::filesystem::path& file, const velorin::results::ResultsStore& store,
                  double& wall, double& cpu, benchmark::State& state) {
  static const auto options = fileJobOptions();
  const double cpuStart = processCpuSeconds();
  const auto start = Clock::now();
  const auto result = velorin::analysis::analyseChatFile(file, "1.json", options, store);
  wall += secondsSince(start);
  cpu += processCpuSeconds() - cpuStart;
  if (result.comments != static_cast<std::int64_t>(FILE_COMMENTS))
    state.SkipWithError("the analysis read another number of comments");
}

// A file's analysis (the whole of `velorin analyse`'s work on it: reading, parsing, four
// categories' workers, the results) against simdjson's On-Demand parser walking every value
// of the same file's text, already in memory, on one thread: comments per second of each and
// their ratio, from the same run: in wall-clock time, and in CPU time (all the analysis's
// threads against the parser's one), which a machine shared with other work disturbs far
// less. Each is run once before it is timed, so that neither pays for its first allocations.
void BM_ChatFileAgainstParseOnly(benchmark::State& state) {
  const velorin::testing::TempDir folder;
  const auto file = folder.path() / "1.json";
  writeChatFile(file, FILE_COMMENTS);
  const auto text = velorin::common::PaddedText::copy(*velorin::common::readWholeFile(file));
  const velorin::results::ResultsStore store(folder.path() / "data" / "channels");
  double fileSeconds = 0, fileCpu = 0, parseSeconds = 0, parseCpu = 0;
  benchmark::DoNotOptimize(velorin::bench::parseOnly(text->view(), text->capacity()));
  timeAnalysis(file, store, fileSeconds, fileCpu, state);
  fileSeconds = fileCpu = 0;
  for (auto _ : state) {
    const double cpuStart = threadCpuSeconds();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(velorin::bench::parseOnly(text->view(), text->capacity()));
    parseSeconds += secondsSince(start);
    parseCpu += threadCpuSeconds() - cpuStart;
    timeAnalysis(file, store, fileSeconds, fileCpu, state);
  }
  const double comments = static_cast<double>(FILE_COMMENTS * state.iterations());
  state.counters["file_comments_per_s"] = comments / fileSeconds;
  state.counters["file_cpu_s_per_M_comments"] = fileCpu / comments * 1e6;
  state.counters["parse_only_per_s"] = comments / parseSeconds;
  state.counters["file_to_parse_only"] = parseSeconds / fileSeconds;
  state.counters["file_to_parse_only_cpu"] = parseCpu / fileCpu;
  state.SetLabel(std::string(velorin::bench::parseOnlyKernel()));
}
BENCHMARK(BM_ChatFileAgainstParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A gzip file's analysis against decompressing the same file alone (read piece by piece as
// the analysis reads it): bytes of text per second of each and their ratio, in wall-clock
// time and in CPU time (all the analysis's threads against the decompressing one), from the
// same run, each run once before it is timed.
void BM_GzipChatFileAgainstInflate(benchmark::State& state) {
  const velorin::testing::TempDir folder;
  const auto plain = folder.path() / "1.json";
  writeChatFile(plain, FILE_COMMENTS);
  const auto file = gzipCopy(plain);
  const auto textBytes = static_cast<double>(std::filesystem::file_size(plain));
  const velorin::results::ResultsStore store(folder.path() / "data" / "channels");
  const auto inflate = [&] {
    velorin::chatfile::FileInput input(file);
    std::size_t bytes = 0;
    for (auto piece = input.read(); !piece.empty(); piece = input.read())
      bytes += piece.size();
    if (static_cast<double>(bytes) != textBytes) state.SkipWithError("decompressing failed");
  };
  double fileSeconds = 0, fileCpu = 0, inflateSeconds = 0, inflateCpu = 0;
  inflate();
  timeAnalysis(file, store, fileSeconds, fileCpu, state);
  fileSeconds = fileCpu = 0;
  for (auto _ : state) {
    const double cpuStart = processCpuSeconds();
    const auto start = Clock::now();
    inflate();
    inflateSeconds += secondsSince(start);
    inflateCpu += processCpuSeconds() - cpuStart;
    timeAnalysis(file, store, fileSeconds, fileCpu, state);
  }
  const double bytes = textBytes * static_cast<double>(state.iterations());
  state.counters["file_MB_per_s"] = bytes / fileSeconds / 1e6;
  state.counters["file_cpu_s_per_GB"] = fileCpu / bytes * 1e9;
  state.counters["inflate_MB_per_s"] = bytes / inflateSeconds / 1e6;
  state.counters["file_to_inflate"] = inflateSeconds / fileSeconds;
  state.counters["file_to_inflate_cpu"] = inflateCpu / fileCpu;
  const auto gzipBytes = static_cast<double>(std::filesystem::file_size(file));
  state.counters["gzip_MB"] = gzipBytes / 1e6;
  state.counters["text_to_gzip"] = textBytes / gzipBytes;
}
BENCHMARK(BM_GzipChatFileAgainstInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The highest resident memory while it runs, sampled every few milliseconds: unlike the
// process's lifetime peak, it belongs to this run alone.
class PeakSampler {
 public:
  PeakSampler() : _thread([this] { sample(); }) {}
  ~PeakSampler() { stop(); }
  double stop() {
    {
      const std::lock_guard lock(_mutex);
      _stopped = true;
    }
    _wake.notify_one();
    if (_thread.joinable()) _thread.join();
    return _peak;
  }

 private:
  void sample() {
    std::unique_lock lock(_mutex);
    while (!_stopped) {
      _peak = std::max(_peak, residentMegabytes());
      _wake.wait_for(lock, std::chrono::milliseconds(5));
    }
    _peak = std::max(_peak, residentMegabytes());
  }

  std::mutex _mutex;
  std::condition_variable _wake;
  bool _stopped = false;
  double _peak = 0;
  std::thread _thread;
};

// Peak resident memory while a generated file of the given size (MB) is analysed, above the
// memory before it began: flat as files grow when the file is streamed.
void BM_ChatFileMemory(benchmark::State& state) {
  const velorin::testing::TempDir folder;
  const auto file = folder.path() / "1.json";
  const std::size_t comments =
      writeChatFile(file, 0, static_cast<std::size_t>(state.range(0)) * 1024 * 1024);
  const velorin::results::ResultsStore store(folder.path() / "data" / "channels");
  const auto options = fileJobOptions();
  double peakAbove = 0;
  for (auto _ : state) {
    const double before = residentMegabytes();
    PeakSampler sampler;
    const auto result = velorin::analysis::analyseChatFile(file, "1.json", options, store);
    peakAbove = std::max(peakAbove, sampler.stop() - before);
    benchmark::DoNotOptimize(result);
  }
  state.counters["comments"] = static_cast<double>(comments);
  state.counters["peak_above_start_MB"] = peakAbove;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
BENCHMARK(BM_ChatFileMemory)->ArgName("size_MB")->Arg(2)->Unit(benchmark::kMillisecond);
#else
BENCHMARK(BM_ChatFileMemory)
    ->ArgName("size_MB")
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// Generates a 1 GB file: the smoke run leaves it out by name.
void BM_ChatFileMemoryLarge(benchmark::State& state) {
  BM_ChatFileMemory(state);
}
BENCHMARK(BM_ChatFileMemoryLarge)
    ->ArgName("size_MB")
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
