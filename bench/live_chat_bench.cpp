// Live chat recorded as `velorin record` records it: the simulated chat server sends
// generated chat lines over a loopback socket as fast as it can, and the recorder writes
// them to chat.jsonl and runs them through the categories' burst detectors. Measured against
// reading the same IRC lines alone on one thread, at 1 and at 100 joined channels, and the
// memory of a 12-hour stream fed in fast time.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apiclient/chat/irc_line.h"
#include "apiclient/chat/live_chat.h"
#include "fake_twitch.h"
#include "live/recorder.h"
#include "live/recording.h"
#include "measurements.h"
#include "models/category.h"
#include "sandbox/chat_service.h"
#include "support/temp_dir.h"

// A namespace of its own: the benchmarks are built as one unity source.
namespace velorin::bench::live_chat {
namespace {

namespace sandbox = velorin::sandbox;
namespace live = velorin::live;
using Clock = std::chrono::steady_clock;
using velorin::bench::threadCpuSeconds;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t SENT_LINES = 2'000;
constexpr std::int64_t SIMULATED_RATE = 1;  // messages per second of the simulated stream
#else
constexpr std::size_t SENT_LINES = 50'000;
constexpr std::int64_t SIMULATED_RATE = 20;
#endif

constexpr std::int64_t STARTED_MS = 1700000000000;  // 2023-11-14T22:13:20Z

// Chat texts with their Twitch emotes tag; KEKW, OMEGALUL and catJAM are third-party emotes
// and come without one.
struct Body {
  const char* text;
  const char* emotes;
};
constexpr Body BODIES[] = {
    {"KEKW", ""},
    {"LUL LUL LUL", "425618:0-2,4-6,8-10"},
    {"PogChamp", "305954156:0-7"},
    {"what a play", ""},
    {"OMEGALUL KEKW", ""},
    {"gg", ""},
    {"monkaS", ""},
    {"Kappa 123", "25:0-4"},
    {"no way LUL did he really just do that", "425618:34-36"},
    {"catJAM catJAM", ""},
    {"chat is this real", ""},
    {"\x01"
     "ACTION waves at everyone\x01",
     ""},
};

velorin::live::Categories categories() {
  return velorin::bench::benchCategories(velorin::models::ChannelId(111));
}

std::string channelLogin(std::size_t channel) {
  return fmt::format("channel{:03}", channel);
}

live::LiveStream stream(std::size_t channel, const std::string& streamId) {
  const auto login = channelLogin(channel);
  return {std::to_string(1000 + channel), login,     login, streamId,
          "2023-11-14T22:13:20Z",         STARTED_MS};
}

// The n-th generated chat line of a stream whose messages come `perSecond` a second, sent
// to one of `channels` channels in turn, without its line end.
std::string chatLine(std::size_t n, std::size_t channels, std::int64_t perSecond) {
  const auto& body = BODIES[n % std::size(BODIES)];
  const auto viewer = n * 7919 % 5000;
  const auto channel = n % channels;
  return sandbox::privmsgLine({channelLogin(channel), std::to_string(1000 + channel),
                               fmt::format("viewer{}", viewer), fmt::format("Viewer{}", viewer),
                               std::to_string(500000 + viewer), fmt::format("msg-{:012}", n),
                               STARTED_MS + static_cast<std::int64_t>(n) * 1000 / perSecond,
                               body.text, body.emotes});
}

// `count` lines from the n-th on, each with its CR LF, as one block of bytes.
std::string chatBytes(std::size_t first, std::size_t count, std::size_t channels) {
  std::string bytes;
  for (std::size_t n = first; n < first + count; ++n) {
    bytes += chatLine(n, channels, 100);
    bytes += "\r\n";
  }
  return bytes;
}

class QuietListener final : public live::RecordingListener {
 public:
  void onRange(const live::LiveStream&, const std::string&,
               const velorin::common::HighlightRange&) override {
    ++ranges;
  }
  void onStopped(const live::LiveStream&, const std::string&) override { stopped = true; }
  std::atomic<std::int64_t> ranges{0};
  std::atomic<bool> stopped{false};
};

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

live::Recorder::Options recorderOptions(const std::filesystem::path& data,
                                        const sandbox::ChatService& server) {
  live::Recorder::Options options;
  options.data = data;
  options.server = server.endpoint();
  options.clock = nowMs;
  // Joins are not what is measured: every channel joins at once.
  options.join_rate = {1000, std::chrono::milliseconds(10000)};
  return options;
}

std::int64_t messagesTaken(const live::Recorder& recorder) {
  std::int64_t messages = 0;
  for (const auto& recording : recorder.recordings())
    messages += recording->messages();
  return messages;
}

// Waits until the recorder has taken `count` messages in all; false when they stop coming.
// It looks once a millisecond: often enough for the figures, and seldom enough that the
// looking takes no noticeable share of the two cores that the recorder and the server use.
bool waitForMessages(const live::Recorder& recorder, std::int64_t count) {
  auto last = messagesTaken(recorder);
  auto lastChange = Clock::now();
  while (last < count) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto now = messagesTaken(recorder);
    if (now != last) {
      last = now;
      lastChange = Clock::now();
    } else if (Clock::now() - lastChange > std::chrono::seconds(20)) {
      return false;
    }
  }
  return true;
}

double processCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reading the lines alone, as the chat connection does before anything is recorded: the
// line taken apart with its tags, then the chat message built from it.
void parseLines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    const auto parsed = velorin::apiclient::chat::parseIrcLine(line);
    auto message = velorin::apiclient::chat::liveMessageOf(*parsed);
    benchmark::DoNotOptimize(message);
  }
}

// One channel recorded from the simulated server sending as fast as it can (the whole time
// from the first byte sent to the last line written to chat.jsonl, every iteration a new
// stream into a new folder) against parsing the same lines alone on one thread: messages
// per second of each, and their ratio in wall-clock time and in CPU time (the whole
// process while recording, the server's sending included, against the parsing thread).
void BM_LiveRecordingAgainstParseOnly(benchmark::State& state) {
  const velorin::testing::TempDir folder;
  sandbox::ChatService server;
  QuietListener listener;
  live::Recorder recorder(recorderOptions(folder.path(), server), listener);
  const auto allCategories = categories();
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < SENT_LINES; ++n)
    lines.push_back(chatLine(n, 1, 100));
  const auto bytes = chatBytes(0, SENT_LINES, 1);
  parseLines(lines);  // once untimed, so that neither pays for first allocations
  double recordSeconds = 0, recordCpu = 0, parseSeconds = 0, parseCpu = 0;
  int joins = 0;
  for (auto _ : state) {
    const double parseCpuStart = threadCpuSeconds();
    auto start = Clock::now();
    parseLines(lines);
    parseSeconds += secondsSince(start);
    parseCpu += threadCpuSeconds() - parseCpuStart;

    recorder.record(stream(0, std::to_string(++joins)), allCategories);
    if (!server.waitForJoins(channelLogin(0), joins)) {
      state.SkipWithError("the channel was not joined");
      break;
    }
    auto sent = bytes;  // the server's copy, made before the clock starts
    const double recordCpuStart = processCpuSeconds();
    start = Clock::now();
    server.sendBytes(std::move(sent));
    const bool taken = waitForMessages(recorder, static_cast<std::int64_t>(SENT_LINES));
    const auto file = recorder.finish(channelLogin(0), "done");  // writes the last lines
    recordSeconds += secondsSince(start);
    recordCpu += processCpuSeconds() - recordCpuStart;
    if (!taken || !file || listener.stopped) {
      state.SkipWithError("the recording did not take every message");
      break;
    }
  }
  const double messages = static_cast<double>(SENT_LINES * state.iterations());
  state.counters["recorded_per_s"] = messages / recordSeconds;
  state.counters["parse_only_per_s"] = messages / parseSeconds;
  state.counters["record_to_parse"] = parseSeconds / recordSeconds;
  state.counters["record_to_parse_cpu"] = parseCpu / recordCpu;
  state.counters["ranges"] = static_cast<double>(listener.ranges) / state.iterations();
}
BENCHMARK(BM_LiveRecordingAgainstParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Messages per second recorded with `channels` channels joined on one connection, the
// lines sent round the channels in turn as fast as the server can: every iteration sends
// the next block of the same streams' chat (the flush thread writes them once a second, as
// in the program).
void BM_LiveChannels(benchmark::State& state) {
  const auto channels = static_cast<std::size_t>(state.range(0));
  const velorin::testing::TempDir folder;
  sandbox::ChatService server;
  QuietListener listener;
  live::Recorder recorder(recorderOptions(folder.path(), server), listener);
  const auto allCategories = categories();
  for (std::size_t channel = 0; channel < channels; ++channel)
    recorder.record(stream(channel, std::to_string(channel + 1)), allCategories);
  for (std::size_t channel = 0; channel < channels; ++channel) {
    if (!server.waitForJoins(channelLogin(channel))) {
      state.SkipWithError("a channel was not joined");
      return;
    }
  }
  std::size_t sent = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto bytes = chatBytes(sent, SENT_LINES, channels);
    sent += SENT_LINES;
    const auto start = Clock::now();
    server.sendBytes(std::move(bytes));
    const bool taken = waitForMessages(recorder, static_cast<std::int64_t>(sent));
    seconds += secondsSince(start);
    if (!taken || listener.stopped) {
      state.SkipWithError("the recording did not take every message");
      break;
    }
  }
  state.counters["messages_per_s"] = static_cast<double>(sent) / seconds;
  state.counters["channels"] = static_cast<double>(recorder.recordings().size());
}
BENCHMARK(BM_LiveChannels)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heap in use now, in megabytes: what the allocator has handed out and not taken back
// (resident memory would also count the freed heap that the program keeps for reuse).
double heapInUseMegabytes() {
  const auto info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

// A 12-hour stream's chat fed to one recording in fast time, without the socket: a message
// a `1 / SIMULATED_RATE` seconds, a burst of one category's emotes every two minutes, the
// lines written once a simulated second (to /dev/null, so that no disk fills), and the live
// page's view (the last 30 minutes' activity, the ranges) taken once a simulated second.
// Reports the heap in use and the peak resident memory after 1 and after 12 hours: memory
// stays flat when the two agree.
void BM_LiveTwelveHoursMemory(benchmark::State& state) {
  for (auto _ : state) {
    const velorin::testing::TempDir folder;
    QuietListener listener;
    const auto recorded = stream(0, "12h");
    const auto chatFile = live::recordingFolder(folder.path(), recorded) / "chat.jsonl";
    std::filesystem::create_directories(chatFile.parent_path());
    std::filesystem::create_symlink("/dev/null", chatFile);
    const double heapBefore = heapInUseMegabytes();
    // The messages come from a pool of parsed lines, each sent again with its own id and
    // time.
    std::vector<velorin::apiclient::chat::LiveMessage> pool;
    for (std::size_t n = 0; n < 1000; ++n)
      pool.push_back(*velorin::apiclient::chat::liveMessageOf(
          *velorin::apiclient::chat::parseIrcLine(chatLine(n, 1, SIMULATED_RATE))));
    auto laughing = pool.front();
    laughing.text = "LUL LUL";
    laughing.emotes = {{"425618", 0, 2}, {"425618", 4, 6}};
    live::Recording recording(folder.path(), recorded, categories(), listener);
    double heapHour = 0, peakHour = 0;
    std::size_t activityBuckets = 0;
    std::size_t n = 0;
    for (std::int64_t second = 0; second < 12 * 3600; ++second) {
      const bool burst = second % 120 < 15;
      for (std::int64_t i = 0; i < SIMULATED_RATE; ++i, ++n) {
        auto message = burst && i % 2 == 0 ? laughing : pool[n % pool.size()];
        message.id = std::to_string(n);
        message.sent_ms = STARTED_MS + second * 1000 + i * 1000 / SIMULATED_RATE;
        recording.add(message, 0);
      }
      recording.flush();
      const auto activity = recording.activity(30 * 60);
      activityBuckets = activity.total.size();
      benchmark::DoNotOptimize(recording.ranges());
      if (second + 1 == 3600) {
        heapHour = heapInUseMegabytes() - heapBefore;
        peakHour = velorin::bench::peakResidentMegabytes();
      }
    }
    state.counters["heap_mb_1h"] = heapHour;
    state.counters["heap_mb_12h"] = heapInUseMegabytes() - heapBefore;
    state.counters["peak_rss_mb_1h"] = peakHour;
    state.counters["peak_rss_mb_12h"] = velorin::bench::peakResidentMegabytes();
    state.counters["messages"] = static_cast<double>(recording.messages());
    state.counters["ranges"] = static_cast<double>(listener.ranges);
    state.counters["activity_buckets"] = static_cast<double>(activityBuckets);
    if (recording.stopped()) state.SkipWithError("the recording stopped");
  }
}
BENCHMARK(BM_LiveTwelveHoursMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace velorin::bench::live_chat
