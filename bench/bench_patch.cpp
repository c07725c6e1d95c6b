// Applying a patch of one change line per player to a generated database of 1,000,000 players
// (100,000 for comparison): reading the patch, the plan of its changes, and the whole
// `golvara-cli apply --dry-run` (reading both files, planning, printing the changes).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench_support.h"
#include "cli/cli.h"
#include "document/document.h"
#include "gen/generator.h"
#include "patch/patch_apply.h"
#include "patch/patch_file.h"

namespace {

namespace fs = std::filesystem;
using functions::PlayerDatabase;

constexpr std::int64_t kSmall = 100'000;
constexpr std::int64_t kLarge = 1'000'000;

const fs::path& Folder() {
  return bench::ScratchFolder("patch");
}

std::string DatabasePath(std::int64_t players) {
  return bench::DatabasePath(Folder(), players);
}

const PlayerDatabase& Database(std::int64_t players) {
  return bench::Database(Folder(), players);
}

// A patch that changes every player's Speed, one line each, written beside the database.
const std::string& PatchPath(std::int64_t players) {
  static std::map<std::int64_t, std::string> cache;
  // A reference into the cache: assigning path below also marks this size as made.
  std::string& path = cache[players];
  if (!path.empty()) return path;
  path = (Folder() / ("speed-" + std::to_string(players) + ".patch")).string();
  const PlayerDatabase& db = Database(players);
  std::string text = "# golvara patch 1\n# from: db.fdi\n";
  std::size_t position = 0;
  db.ForEachPlayer([&](const models::Player& p) {
    // Positions count from 0 in visiting order. The new value wraps at 100, so 42 gives "Speed: 42
    // -> 43" and 99 gives "Speed: 99 -> 0", and every line is a real change.
    text += "#" + std::to_string(position++) + " " + p.Begin + ":" + p.Id +
            " Speed: " + std::to_string(p.Speed) + " -> " + std::to_string((p.Speed + 1) % 100) +
            "\n";
  });
  // The temporary stream closes at the end of this statement, so the text is flushed before anyone
  // opens the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A view without a copy: the string must outlive the span and stay unmodified.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string& PatchText(std::int64_t players) {
  static std::map<std::int64_t, std::string> cache;
  std::string& text = cache[players];
  if (text.empty()) {
    std::ifstream file(PatchPath(players), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return text;
}

void BM_ReadPatch(benchmark::State& state) {
  // The first call may generate the database and the patch, so it stays outside the timed loop.
  const std::string& text = PatchText(state.range(0));
  for (auto _ : state) {
    auto patch = functions::ReadPatch(Bytes(text));
    benchmark::DoNotOptimize(patch);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlanPatch(benchmark::State& state) {
  const PlayerDatabase& db = Database(state.range(0));
  // Parsed once before the loop, so that only planning is timed.
  const std::vector<functions::NamedPatch> patches = {
      {"speed.patch", *functions::ReadPatch(Bytes(PatchText(state.range(0))))}};
  for (auto _ : state) {
    functions::PatchPlan plan = functions::PlanPatches(db, patches);
    // The patch has one line per player, so 100,000 players must give 100,000 applied changes; any
    // other count marks the run as failed.
    if (plan.applied != static_cast<std::size_t>(state.range(0))) state.SkipWithError("refused");
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Discards what it is given.
class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  // Returning n claims that everything was written, which keeps the stream from going into a
  // failed state.
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_ApplyDryRun(benchmark::State& state) {
  const std::string db = DatabasePath(state.range(0));
  const std::string patch = PatchPath(state.range(0));
  NullBuffer null;
  std::ostream out(&null);
  std::ostream err(&null);
  for (auto _ : state) {
    const int code = cli::RunCli({"apply", db, patch, "--dry-run"}, out, err);
    if (code != 0) state.SkipWithError("apply failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ReadPatch)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPatch)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
// Three iterations are fixed here instead of letting the library choose a number from the running
// time.
BENCHMARK(BM_ApplyDryRun)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
