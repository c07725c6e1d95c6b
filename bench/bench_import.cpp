// Importing a full 40-column CSV into a generated database of 1,000,000 players (100,000 for
// comparison): reading the CSV alone, the import's plan for an unchanged export and for one
// that changes three fields of every player, and the plan followed by its one write.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench_support.h"
#include "csv/csv.h"
#include "csv/csv_import.h"
#include "csv/csv_reader.h"
#include "document/document.h"
#include "gen/generator.h"
#include "sys/paths.h"

namespace {

namespace fs = std::filesystem;
using functions::PlayerDatabase;

constexpr std::int64_t kSmall = 100'000;
constexpr std::int64_t kLarge = 1'000'000;

const fs::path& Folder() {
  return bench::ScratchFolder("import");
}

std::string DatabasePath(std::int64_t players) {
  return bench::DatabasePath(Folder(), players);
}

const PlayerDatabase& Database(std::int64_t players) {
  return bench::Database(Folder(), players);
}

// The export of the database, unchanged or with Speed, Passing and Nationality changed in
// every row.
const std::string& Csv(std::int64_t players, bool edited) {
  static std::map<std::pair<std::int64_t, bool>, std::string> cache;
  std::string& text = cache[{players, edited}];
  if (!text.empty()) return text;
  const PlayerDatabase& db = Database(players);
  const functions::PlayerSource source = [&db, edited](const functions::PlayerVisitor& visit) {
    db.ForEachPlayer([&](const models::Player& stored) {
      if (!edited) return visit(stored);
      models::Player p = stored;
      p.Speed = (p.Speed + 1) % 100;
      p.Passing = (p.Passing + 7) % 100;
      p.Nationality = p.Nationality == "ITALIA" ? "FRANCIA" : "ITALIA";
      visit(p);
    });
  };
  (void)functions::WriteCsv(source, [&text](std::string_view piece) {
    text += piece;
    return functions::Status();
  });
  return text;
}

std::span<const std::uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void BM_ReadCsv(benchmark::State& state) {
  const std::string& text = Csv(state.range(0), false);
  std::size_t fields = 0;
  for (auto _ : state) {
    functions::CsvReader reader(Span(text));
    functions::CsvRecord record;
    fields = 0;
    while (reader.Next(record)) fields += record.fields.size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_PlanImport(benchmark::State& state) {
  const PlayerDatabase& db = Database(state.range(0));
  const std::string& text = Csv(state.range(0), state.range(1) != 0);
  std::size_t writes = 0;
  for (auto _ : state) {
    auto plan = functions::PlanCsvImport(db, Span(text));
    if (!plan || plan->refusedRows != 0) state.SkipWithError("the plan failed");
    writes = plan ? plan->writes.size() : 0;
    state.PauseTiming();  // freeing the plan is not part of making it
    plan = functions::Errorf(functions::msg::ImportCancelled);
    state.ResumeTiming();
  }
  state.counters["writes"] = static_cast<double>(writes);
}

// The whole import: the plan, its change lines and the one write into a working copy.
void BM_ImportAndWrite(benchmark::State& state) {
  const std::string chosen = DatabasePath(state.range(0));
  const std::string& text = Csv(state.range(0), true);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(functions::WorkingCopyPath(chosen));
    auto opened = PlayerDatabase::Open(chosen);
    state.ResumeTiming();
    PlayerDatabase& db = *opened.database;
    auto plan = functions::PlanCsvImport(db, Span(text));
    std::size_t printed = 0;  // the lines as import-csv prints them, here only counted
    functions::ForEachChangeLine(db, *plan,
                                 [&printed](const std::string& line) { printed += line.size(); });
    benchmark::DoNotOptimize(printed);
    if (db.WriteRecords(plan->writes)) state.SkipWithError("the write failed");
    state.PauseTiming();
    plan = functions::Errorf(functions::msg::ImportCancelled);
    opened.database.reset();
    state.ResumeTiming();
  }
}

void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadCsv)->Arg(kSmall)->Arg(kLarge)->Apply(Configure);
BENCHMARK(BM_PlanImport)
    ->ArgNames({"players", "edited"})
    ->Args({kSmall, 0})
    ->Args({kSmall, 1})
    ->Args({kLarge, 0})
    ->Args({kLarge, 1})
    ->Apply(Configure);
BENCHMARK(BM_ImportAndWrite)->Arg(kLarge)->Iterations(1)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();
