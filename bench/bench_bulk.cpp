// A bulk edit of a generated database of 1,000,000 players (100,000 for comparison): Speed
// raised by one on every player, planned on the records' bytes, counted as the editor's dialog
// counts it (on one thread, and split on two as the dialog does for a large list), and the
// whole `golvara-cli bulk DB Speed+=1 --dry-run`.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "cli/cli.h"
#include "document/bulk_edit.h"
#include "document/document.h"
#include "gen/generator.h"

namespace {

namespace fs = std::filesystem;
using functions::PlayerDatabase;

constexpr std::int64_t kSmall = 100'000;
constexpr std::int64_t kLarge = 1'000'000;

const fs::path& Folder() {
  return bench::ScratchFolder("bulk");
}

std::string DatabasePath(std::int64_t players) {
  return bench::DatabasePath(Folder(), players);
}

const PlayerDatabase& Database(std::int64_t players) {
  return bench::Database(Folder(), players);
}

std::vector<std::size_t> AllPositions(const PlayerDatabase& db) {
  std::vector<std::size_t> all(db.Count());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return all;
}

functions::BulkEdit SpeedPlusOne() {
  return {functions::FindEditableField("Speed"), functions::BulkEdit::Mode::kAdd, {}, 1};
}

// The count the dialog shows at each keystroke: no writes built.
void BM_CountBulkEdit(benchmark::State& state) {
  const PlayerDatabase& db = Database(state.range(0));
  const std::vector<std::size_t> all = AllPositions(db);
  const functions::BulkEdit edit = SpeedPlusOne();
  for (auto _ : state) {
    const functions::BulkCount count = functions::CountBulkEdit(db, all, edit);
    if (count.refusal || count.changes == 0) state.SkipWithError("refused or nothing changed");
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The count as the dialog runs it for a large list: two halves on two threads, in real time.
void BM_CountBulkEditInTwo(benchmark::State& state) {
  const PlayerDatabase& db = Database(state.range(0));
  const std::vector<std::size_t> all = AllPositions(db);
  const std::span<const std::size_t> positions = all;
  const functions::BulkEdit edit = SpeedPlusOne();
  for (auto _ : state) {
    const std::size_t half = positions.size() / 2;
    functions::BulkCount second;
    std::thread worker(
        [&] { second = functions::CountBulkEdit(db, positions.subspan(half), edit); });
    const functions::BulkCount first = functions::CountBulkEdit(db, positions.first(half), edit);
    worker.join();
    if (first.refusal || second.refusal) state.SkipWithError("refused");
    benchmark::DoNotOptimize(second);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The plan Apply writes: a new record for every player that changes.
void BM_PlanBulkEdit(benchmark::State& state) {
  const PlayerDatabase& db = Database(state.range(0));
  const std::vector<std::size_t> all = AllPositions(db);
  const functions::BulkEdit edit = SpeedPlusOne();
  for (auto _ : state) {
    functions::BulkPlan plan = functions::PlanBulkEdit(db, all, edit);
    if (plan.refusal || plan.writes.empty()) state.SkipWithError("refused or nothing changed");
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Discards what it is given.
class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The whole command: mapping the file, checking every player, printing the lines.
void BM_BulkDryRun(benchmark::State& state) {
  const std::string db = DatabasePath(state.range(0));
  NullBuffer null;
  std::ostream out(&null);
  std::ostream err(&null);
  for (auto _ : state) {
    const int code = cli::RunCli({"bulk", db, "Speed+=1", "--dry-run"}, out, err);
    if (code != 0) state.SkipWithError("bulk failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CountBulkEdit)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountBulkEditInTwo)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlanBulkEdit)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkDryRun)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
