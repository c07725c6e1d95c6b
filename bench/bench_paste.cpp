// Pasting a copied player's values onto every player of a generated database of 1,000,000
// players (100,000 for comparison): counted as the paste dialog counts a small scope, and
// planned as Paste writes it, with one group (the ratings) and with all five.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/document.h"
#include "document/paste_values.h"
#include "gen/generator.h"

namespace {

namespace fs = std::filesystem;
using functions::PlayerDatabase;

constexpr std::int64_t kSmall = 100'000;
constexpr std::int64_t kLarge = 1'000'000;

const fs::path& Folder() {
  return bench::ScratchFolder("paste");
}

const PlayerDatabase& Database(std::int64_t players) {
  return bench::Database(Folder(), players, 2027);
}

std::vector<std::size_t> AllPositions(const PlayerDatabase& db) {
  std::vector<std::size_t> all(db.Count());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return all;
}

// The first player's record, as Copy player values takes it.
std::vector<std::uint8_t> Copied(const PlayerDatabase& db) {
  const auto record = db.Record(0);
  return {record.begin(), record.end()};
}

functions::PasteGroups Chosen(std::int64_t all) {
  return all != 0 ? functions::PasteGroups().set()
                  : functions::GroupsOf({functions::PasteGroup::kRatings});
}

void BM_CountPaste(benchmark::State& state) {
  const PlayerDatabase& db = Database(state.range(0));
  const std::vector<std::size_t> all = AllPositions(db);
  const std::vector<std::uint8_t> copied = Copied(db);
  const functions::PasteGroups groups = Chosen(state.range(1));
  for (auto _ : state) {
    const functions::PasteCount count = functions::CountPaste(db, all, copied, groups);
    if (count.refusal) state.SkipWithError("refused");
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The plan Paste writes: a new record for every player that changes.
void BM_PlanPaste(benchmark::State& state) {
  const PlayerDatabase& db = Database(state.range(0));
  const std::vector<std::size_t> all = AllPositions(db);
  const std::vector<std::uint8_t> copied = Copied(db);
  const functions::PasteGroups groups = Chosen(state.range(1));
  for (auto _ : state) {
    functions::PastePlan plan = functions::PlanPaste(db, all, copied, groups);
    if (plan.refusal || plan.writes.empty()) state.SkipWithError("refused or nothing changed");
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CountPaste)
    ->ArgsProduct({{kSmall, kLarge}, {0, 1}})
    ->ArgNames({"players", "all"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanPaste)
    ->ArgsProduct({{kSmall, kLarge}, {0, 1}})
    ->ArgNames({"players", "all"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
