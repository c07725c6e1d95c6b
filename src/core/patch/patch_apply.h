#pragma once

// Applying patches to a database: every change line checked against the value it finds, a
// player's lines together, all of it worked out before anything is written.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/plan_records.h"
#include "document/record_diff.h"
#include "patch/namespace.h"
#include "patch/patch_file.h"
#include "sys/error.h"

namespace golvara::patch {

// A patch and the name it is reported under.
struct NamedPatch {
  std::string name;
  Patch patch;
};

// A change line (or a line of the file) that is not applied.
struct PatchRefusal {
  std::size_t patch = 0;  // which of the patches, from 0
  std::size_t line = 0;   // its line in that file, from 1
  // "#INDEX BEGIN:ID FIELD" as the patch names the change, "#INDEX BEGIN:ID" for the player
  // as a whole, empty for a line that could not be read (the rule names the line).
  std::string where;
  Error rule;
  bool conflict = false;  // the field held neither the old nor the new value
};

// "WHERE: RULE", or "NAME: RULE" for a line that could not be read.
std::string RefusalText(const PatchRefusal& refusal, std::span<const NamedPatch> patches);
// The same, naming the refusal's patch `patchName`.
std::string RefusalText(const PatchRefusal& refusal, std::string_view patchName);

// One player the patches change: its list position and its changes, from the stored record to
// the one written.
struct PatchedPlayer {
  std::size_t position = 0;
  std::vector<FieldChange> changes;
};

struct PatchPlan {
  // The new record of every changed player, in list order; applying the patches is one
  // PlayerDatabase::WriteRecords(writes).
  std::vector<RecordWrite> writes;
  std::vector<PatchedPlayer> players;  // the same players, in the same order
  std::vector<PatchRefusal> refusals;  // patch by patch, in line order
  std::vector<Error> warnings;         // a patch made against another database
  // Change lines counted by what became of them; lines that could not be read are refused.
  std::size_t applied = 0;
  std::size_t alreadyApplied = 0;
  std::size_t conflicts = 0;
  std::size_t refused = 0;
};

// The change lines of the plan, "#INDEX BEGIN:ID FIELD: OLD -> NEW" as `diff` prints them, in
// list order.
void ForEachPatchedLine(const PlayerDatabase& database, const PatchPlan& plan,
                        const std::function<void(const std::string& line)>& visit);

// Works out `patches`, in order, against `database` (it only reads it); each patch meets the
// records as the ones before it left them.
//
// A player's lines find their player by Begin:Id when one player has it, else by #INDEX when
// that position holds that Begin:Id, else they are refused. When the patch's "# player" line
// names another full name than the player has (and the patch does not change the full name),
// the lines are refused: another player now holds that Id. A field that holds the old value
// takes the new one (which must pass its rule), one that holds the new value already is
// counted as applied already, any other value is a conflict. A RawData line replaces the record
// only when it is exactly the old one. A player's lines go in together or not at all, through
// the one edit check (CheckEdit, CheckRecordEdit for RawData).
PatchPlan PlanPatches(const PlayerDatabase& database, std::span<const NamedPatch> patches);

// A patch to preview, not read into a Patch: its name, its text (which must outlive the
// preview) and what ReadPatchHeader read of it; `readTo`, when set, is told how far a reading
// of the text in order has come (VisitPatch).
struct PatchText {
  std::string name;
  std::span<const std::uint8_t> text;
  PatchHeader header;
  PatchReadTo readTo;
};

class PatchPlanner;

// What PlanPatches works out, for showing it without writing it: the counts, refusals and
// warnings, and the changed players kept as the few bytes they change, so that a million of
// them take little memory beside the database and the patches.
class PatchPreview final {
 public:
  PatchPreview(PatchPreview&&) noexcept;
  PatchPreview& operator=(PatchPreview&&) noexcept;
  ~PatchPreview();

  // PatchPlan's refusals, warnings and counts; its writes and players are empty.
  const PatchPlan& Counts() const;
  // Whether any record changes (PatchPlan::writes would not be empty).
  bool HasChanges() const;
  // ForEachPatchedLine's lines, each ended by "\n", in pieces of about a megabyte.
  void ForEachLinePiece(const std::function<void(std::string_view piece)>& visit) const;

 private:
  explicit PatchPreview(std::unique_ptr<PlanRecords> records);
  friend PatchPreview PreviewPatches(const ListedRecords& records,
                                     std::span<const PatchText> patches);
  friend PatchPreview PreviewPatches(const PlayerDatabase& database,
                                     std::span<const PatchText> patches);

  std::unique_ptr<PlanRecords> records_;
  std::unique_ptr<PatchPlanner> planner_;
};

// PlanPatches of patch texts, against a file read only to show the plan (which must outlive
// the preview) or a database. A patch whose players' lines follow one another (as diff writes
// them) is planned while it is read, holding one player's lines at a time.
PatchPreview PreviewPatches(const ListedRecords& records, std::span<const PatchText> patches);
PatchPreview PreviewPatches(const PlayerDatabase& database, std::span<const PatchText> patches);

}  // namespace golvara::patch
