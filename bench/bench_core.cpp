// Extraction speed on generated databases, each size timed beside a memcpy of the same image.
// After the usual table it prints, per size, the ratio of each reader to memcpy and how the
// time grows from 100,000 to 1,000,000 players.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/function.h"
#include "document/player_names.h"
#include "document/record_index.h"
#include "gen/generator.h"

namespace {

constexpr std::int64_t kSmall = 100'000;
constexpr std::int64_t kLarge = 1'000'000;
constexpr std::uint64_t kSeed = 2026;

// The whole generated file (header included) for `players`, made once per size.
std::shared_ptr<const models::Bytes> File(std::int64_t players) {
  static std::map<std::int64_t, std::shared_ptr<const models::Bytes>> cache;
  auto& slot = cache[players];
  if (!slot) {
    testgen::Options o;
    o.seed = kSeed;
    o.players = static_cast<std::size_t>(players);
    o.computeExpected = false;
    slot = std::make_shared<const models::Bytes>(testgen::Generate(o).bytes);
  }
  return slot;
}

std::span<const std::uint8_t> ImageOf(const models::Bytes& file) {
  return std::span<const std::uint8_t>(file).subspan(functions::kHeaderSize);
}

void SetCounters(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["players"] = static_cast<double>(state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
  const auto file = File(state.range(0));
  const auto image = ImageOf(*file);
  std::vector<std::uint8_t> dst(image.size());
  std::memset(dst.data(), 0, dst.size());  // fault the pages in before timing
  for (auto _ : state) {
    std::memcpy(dst.data(), image.data(), image.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, image.size());
}

void BM_ExtractPlayers(benchmark::State& state) {
  const auto file = File(state.range(0));
  const auto image = ImageOf(*file);
  std::size_t found = 0;
  for (auto _ : state) {
    auto players = functions::ExtractPlayers(image);
    found = players.size();
    benchmark::DoNotOptimize(players.data());
    state.PauseTiming();  // freeing the list is not part of reading it
    players = {};
    state.ResumeTiming();
  }
  if (found != static_cast<std::size_t>(state.range(0))) state.SkipWithError("wrong count");
  SetCounters(state, image.size());
}

void BM_ExtractPlayersFromFile(benchmark::State& state) {
  const auto file = File(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    auto players = functions::ExtractPlayersFromFile(file);
    found = players.size();
    benchmark::DoNotOptimize(players.data());
    state.PauseTiming();
    players = {};
    state.ResumeTiming();
  }
  if (found != static_cast<std::size_t>(state.range(0))) state.SkipWithError("wrong count");
  SetCounters(state, file->size() - functions::kHeaderSize);
}

// The document's index of the whole file: fixed-size entries, no texts.
void BM_BuildRecordIndex(benchmark::State& state) {
  const auto file = File(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    auto index = functions::BuildRecordIndex(*file);
    found = index.size();
    benchmark::DoNotOptimize(index.data());
    state.PauseTiming();
    index = {};
    state.ResumeTiming();
  }
  if (found != static_cast<std::size_t>(state.range(0))) state.SkipWithError("wrong count");
  SetCounters(state, file->size() - functions::kHeaderSize);
}

// The names buffer the first search builds from the index.
void BM_BuildNames(benchmark::State& state) {
  const auto file = File(state.range(0));
  const auto index = functions::BuildRecordIndex(*file);
  for (auto _ : state) {
    functions::PlayerNames names(*file, index);
    benchmark::DoNotOptimize(names.Text().data());
  }
  SetCounters(state, file->size() - functions::kHeaderSize);
}

// The floor under any reader that returns std::vector<models::Player>: a vector of N default
// players, without reading a byte.
void BM_DefaultPlayers(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<models::Player> players;
    players.reserve(n);
    for (std::size_t i = 0; i < n; ++i) players.emplace_back();
    benchmark::DoNotOptimize(players.data());
    state.PauseTiming();
    players = {};
    state.ResumeTiming();
  }
  state.counters["players"] = static_cast<double>(state.range(0));
}

// Sizes interleaved so each reader runs right after the memcpy of the same image.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Memcpy)->Arg(kSmall)->Apply(Sizes);
BENCHMARK(BM_ExtractPlayers)->Arg(kSmall)->Apply(Sizes);
BENCHMARK(BM_ExtractPlayersFromFile)->Arg(kSmall)->Apply(Sizes);
BENCHMARK(BM_DefaultPlayers)->Arg(kSmall)->Apply(Sizes);
BENCHMARK(BM_BuildRecordIndex)->Arg(kSmall)->Apply(Sizes);
BENCHMARK(BM_BuildNames)->Arg(kSmall)->Apply(Sizes);
BENCHMARK(BM_Memcpy)->Arg(kLarge)->Apply(Sizes);
BENCHMARK(BM_ExtractPlayers)->Arg(kLarge)->Apply(Sizes);
BENCHMARK(BM_ExtractPlayersFromFile)->Arg(kLarge)->Apply(Sizes);
BENCHMARK(BM_DefaultPlayers)->Arg(kLarge)->Apply(Sizes);
BENCHMARK(BM_BuildRecordIndex)->Arg(kLarge)->Apply(Sizes);
BENCHMARK(BM_BuildNames)->Arg(kLarge)->Apply(Sizes);

// Keeps the fastest real time per iteration of every benchmark while the console shows them.
class Collector final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
        continue;
      }
      const auto iterations = static_cast<double>(run.iterations);
      const Times t{run.real_accumulated_time / iterations, run.cpu_accumulated_time / iterations};
      auto [it, inserted] = best_.emplace(run.benchmark_name(), t);
      if (!inserted) {
        it->second.real = std::min(it->second.real, t.real);
        it->second.cpu = std::min(it->second.cpu, t.cpu);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  struct Times {
    double real;  // seconds per iteration
    double cpu;
  };

  // The fastest times per iteration over all repetitions, or NaN when it did not run.
  Times Get(const std::string& name, std::int64_t players) const {
    const auto it = best_.find(name + "/" + std::to_string(players) + "/real_time");
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    return it == best_.end() ? Times{kNaN, kNaN} : it->second;
  }

 private:
  std::map<std::string, Times> best_;
};

void PrintSummary(const Collector& c) {
  const char* const names[] = {
      "BM_Memcpy",         "BM_ExtractPlayers",   "BM_ExtractPlayersFromFile",
      "BM_DefaultPlayers", "BM_BuildRecordIndex", "BM_BuildNames"};
  std::printf(
      "\nTime per run, and its ratio to the memcpy of the same image (goal: at most 5x).\n"
      "Fastest of all repetitions; real time, CPU time in brackets.\n");
  for (std::int64_t n : {kSmall, kLarge}) {
    const auto m = c.Get("BM_Memcpy", n);
    if (std::isnan(m.real)) continue;  // filtered out
    std::printf("\n%lld players, image %.1f MB\n", static_cast<long long>(n),
                static_cast<double>(File(n)->size()) / 1e6);
    for (const char* name : names) {
      const auto t = c.Get(name, n);
      if (std::isnan(t.real)) continue;
      std::printf("  %-27s %9.2f ms (%9.2f)  %7.1fx (%6.1fx)  %6.0f ns/player\n", name,
                  t.real * 1e3, t.cpu * 1e3, t.real / m.real, t.cpu / m.cpu,
                  t.real * 1e9 / static_cast<double>(n));
    }
  }
  std::printf("\nScaling from 100,000 to 1,000,000 players (goal: at most 11x)\n");
  for (const char* name : names) {
    const auto small = c.Get(name, kSmall);
    const auto large = c.Get(name, kLarge);
    if (std::isnan(small.real) || std::isnan(large.real)) continue;
    std::printf("  %-27s %6.2fx (%6.2fx)\n", name, large.real / small.real, large.cpu / small.cpu);
  }
  std::printf(
      "\nsizeof(models::Player) = %zu bytes, sizeof(functions::RecordIndexEntry) = %zu bytes\n",
      sizeof(models::Player), sizeof(functions::RecordIndexEntry));
}

}  // namespace

int main(int argc, char** argv) {
  // Lists and indexes reuse the pages of the previous run at every size, as memcpy writes into
  // a destination faulted in beforehand: otherwise the small sizes reuse heap pages while the
  // large ones get fresh pages from the system each time, and the growth from 100,000 to
  // 1,000,000 players measures this machine's page faults instead of the work.
  // golvara-bench-memory measures what a real opening costs, faults included.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintSummary(collector);
  benchmark::Shutdown();
  return 0;
}
