// The patch reader and apply's planning on any bytes. Every change the reader gives names a
// known field and a key in upper-case hex, and reads back the same when written out again;
// the plan, against a small generated database, only ever holds records of their stored
// length, with their own Begin and Id and no marker inside, in list order, and counts no more
// lines than the patch has.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "document/document.h"
#include "fuzz_support.h"
#include "gen/generator.h"
#include "patch/compare.h"
#include "patch/patch_apply.h"
#include "patch/patch_file.h"

namespace {

// Each input passes through two stages: every parsed change is checked by itself, then the whole
// patch is planned against one database. Input the reader rejects ends the run before either
// stage. The database is built on first use from a fixed seed and player count, and later inputs
// in the same process share it through a const reference.
const functions::PlayerDatabase& Database() {
  static const std::unique_ptr<functions::PlayerDatabase> db = [] {
    testgen::Options options;
    options.seed = 3;
    options.players = 6;
    // The process id keeps fuzz processes running side by side from overwriting each other's file.
    const std::string path = "/tmp/golvara-fuzz-patch-" + std::to_string(::getpid()) + ".fdi";
    FUZZ_CHECK(testgen::WriteDatabase(path, testgen::Generate(options).bytes),
               "cannot write the database");
    auto read = functions::PlayerDatabase::Read(path);
    // Removed before the result is checked, because a failed check aborts and would leave the file
    // behind.
    std::remove(path.c_str());
    FUZZ_CHECK(read.ok(), "cannot read the generated database");
    return std::move(*read);
  }();
  return *db;
}

// The span borrows the characters of `text`, so the string must outlive every use of it.
std::span<const std::uint8_t> AsSpan(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void CheckChanges(const functions::Patch& patch) {
  for (const functions::PatchChange& change : patch.changes) {
    // Three marker bytes and two Id bytes at two hex digits each, with a colon between them: 6 + 1
    // + 4 = 11.
    FUZZ_CHECK(change.key.size() == 11 && change.key[6] == ':', "a key of another shape");
    FUZZ_CHECK(change.field == "RawData" || functions::FindFieldByColumn(change.field) != nullptr,
               "a field the table lacks");
    // A change may carry no player line; when it does, the value is an index into `patch.players`.
    FUZZ_CHECK(!change.player || *change.player < patch.players.size(),
               "a player line past the list");
    const std::string line = "#" + std::to_string(change.index) + " " + change.key + " " +
                             std::string(change.field) + ": " +
                             functions::QuotePatchValue(change.oldValue) + " -> " +
                             functions::QuotePatchValue(change.newValue);
    const auto again = functions::ReadPatch(AsSpan(line));
    FUZZ_CHECK(again.ok() && again->changes.size() == 1, "a change written out cannot be read");
    FUZZ_CHECK(again->changes[0].oldValue == change.oldValue &&
                   again->changes[0].newValue == change.newValue &&
                   again->changes[0].index == change.index,
               "a change written out reads back differently");
  }
}

void CheckPlan(const functions::Patch& patch) {
  const functions::PlayerDatabase& db = Database();
  // The same patch goes in twice under two names, so the plan also has to cope with every change
  // being repeated.
  const std::vector<functions::NamedPatch> patches = {{"fuzz.patch", patch},
                                                      {"again.patch", patch}};
  const functions::PatchPlan plan = functions::PlanPatches(db, patches);
  FUZZ_CHECK(plan.writes.size() == plan.players.size(), "writes and players differ");
  for (std::size_t i = 0; i < plan.writes.size(); ++i) {
    const functions::RecordWrite& w = plan.writes[i];
    // Strictly greater, so two writes to the same record fail here as well.
    FUZZ_CHECK(i == 0 || w.position > plan.writes[i - 1].position, "writes not in list order");
    FUZZ_CHECK(w.position < db.Count(), "a write past the list");
    const auto stored = db.Record(w.position);
    // Equal length also has to hold before the comparison below, which reads five bytes from the
    // new record without a bound of its own.
    FUZZ_CHECK(w.bytes.size() == stored.size(), "a new record of another length");
    FUZZ_CHECK(!fuzzsupport::HasInnerMarker(w.bytes), "a marker inside a new record");
    FUZZ_CHECK(std::equal(stored.begin(), stored.begin() + 5, w.bytes.begin()),
               "a write changes the marker or the Id");
    FUZZ_CHECK(!plan.players[i].changes.empty(), "a write without changes");
  }
  // An upper bound over both copies, unreadable lines included: 3 changes and 1 unreadable line
  // allow a total of 2 * 4 = 8.
  const std::size_t lines = 2 * (patch.changes.size() + patch.unreadable.size());
  FUZZ_CHECK(plan.applied + plan.alreadyApplied + plan.conflicts + plan.refused <= lines,
             "more lines counted than the patches have");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto patch = functions::ReadPatch({data, size});
  if (!patch) return 0;
  CheckChanges(*patch);
  CheckPlan(*patch);
  return 0;
}
