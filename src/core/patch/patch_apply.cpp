/*
 * Works out what a set of patches would do to a database and writes nothing itself. PlanPatches
 * feeds each patch in order to one Planner, which groups the change lines by player, finds the
 * record each group means and checks every line against the value that record holds now. Records
 * that pass are kept in memory as the next patch's starting point, so the order of patches
 * matters. Finish compares those records with the stored ones and hands over the writes, the
 * changes, the refusals and the counts.
 */
#include "patch/patch_apply.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <variant>

#include "document/edit_check.h"
#include "format/hex.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "patch/compare.h"
#include "sys/files.h"
#include "sys/sha256.h"

namespace golvara::patch {

namespace {

using models::Bytes;

// The marker and the Id as one number, from a record or from "BEGIN:ID".
std::uint64_t RecordKey(std::span<const std::uint8_t> record) {
  // Packs the first five bytes, highest first, so 01 02 03 0A 0B gives 0x0102030A0B. A shorter
  // record gives a key of fewer bytes, which callers must rule out where it matters.
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 5 && i < record.size(); ++i) key = key << 8 | record[i];
  return key;
}
std::uint64_t TextKey(std::string_view text) {
  // Must give the same number as RecordKey: "010203:0A0B" becomes 0x0102030A0B, four bits per
  // digit with the colon skipped. The digits are not checked here; TakeKey did that when the line
  // was read.
  std::uint64_t key = 0;
  for (const char c : text) {
    if (c != ':') key = key << 4 | static_cast<std::uint64_t>(HexDigitValue(c));
  }
  return key;
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::string Where(const PatchChange& change) {
  return "#" + std::to_string(change.index) + " " + change.key;
}

// A save's refusal without the "nothing was saved" a save adds: nothing of a refused player is
// applied anyway.
Error AsRefusal(const Error& refusal) {
  if (refusal.Is(msg::NothingSaved) && refusal.cause) return *refusal.cause;
  return refusal;
}

// How many players of the database have a Begin:Id, and the first of them.
struct KeyCount {
  std::size_t count = 0;
  std::size_t first = 0;
};

// The lines of one patch that name the same player (#INDEX and Begin:Id), in file order.
struct Group {
  std::vector<const PatchChange*> changes;
};

// Carries the state from patch to patch: Apply is called once per patch in order, then Finish
// once, which moves the plan out. The database is held by reference and has to outlive the
// planner.
class Planner final {
 public:
  explicit Planner(const PlayerDatabase& database)
      : database_(database), current_(database.Count()) {
    // Walks from the last position to the first, so the final write to `first` leaves the lowest
    // position that holds the key.
    for (std::size_t i = database.Count(); i-- > 0;) {
      KeyCount& k = keys_[RecordKey(database.Record(i))];
      ++k.count;
      k.first = i;
    }
  }

  void Apply(std::size_t patchNumber, const Patch& patch) {
    patch_ = patchNumber;
    players_ = &patch.players;
    for (const UnreadableLine& line : patch.unreadable) {
      // The empty `where` marks a line that could not be read; RefusalText then puts the patch's
      // name in front instead.
      plan_.refusals.push_back({patch_, line.line, {}, line.rule, false});
      ++plan_.refused;
    }
    for (const Group& group : Groups(patch)) ApplyPlayer(group);
  }

  PatchPlan Finish() {
    for (std::size_t position = 0; position < current_.size(); ++position) {
      const Bytes& bytes = current_[position];
      if (bytes.empty()) continue;
      const auto stored = database_.Record(position);
      // A record that one patch changed and a later one changed back equals the stored one again
      // and gives no write, though its lines stay counted as applied.
      if (SameBytes(stored, bytes)) continue;
      plan_.players.push_back({position, DiffRecords(stored, bytes)});
      plan_.writes.push_back({position, bytes});
    }
    // Unreadable lines were added before the groups, and a group can gather lines from all over
    // the file, so the refusals are not in line order until now.
    std::sort(plan_.refusals.begin(), plan_.refusals.end(),
              [](const PatchRefusal& a, const PatchRefusal& b) {
                return a.patch != b.patch ? a.patch < b.patch : a.line < b.line;
              });
    return std::move(plan_);
  }

 private:
  struct GroupKey {
    std::size_t index;
    std::uint64_t key;
    bool operator==(const GroupKey&) const = default;
  };
  struct GroupKeyHash {
    std::size_t operator()(const GroupKey& k) const {
      // The multiplication spreads the key's bits before the index is mixed in. Collisions do no
      // harm, as the defaulted equality compares both parts.
      return std::hash<std::uint64_t>()(k.key * 0x9E3779B97F4A7C15ULL ^ k.index);
    }
  };

  // Groups come in the order of their first line: lines for players A, B, A give A with the first
  // and third line, then B. They point into `patch.changes`, which must not change while they are
  // in use.
  static std::vector<Group> Groups(const Patch& patch) {
    std::vector<Group> groups;
    std::unordered_map<GroupKey, std::size_t, GroupKeyHash> at;
    at.reserve(patch.changes.size());
    for (const PatchChange& change : patch.changes) {
      const auto [found, added] =
          at.try_emplace(GroupKey{change.index, TextKey(change.key)}, groups.size());
      // The map was given groups.size() before the group existed, so appending it here makes that
      // number its index.
      if (added) groups.emplace_back();
      groups[found->second].changes.push_back(&change);
    }
    return groups;
  }

  std::span<const std::uint8_t> Current(std::size_t position) const {
    // A record is never empty: an empty one is one no patch changed yet.
    return current_[position].empty() ? database_.Record(position)
                                      : std::span<const std::uint8_t>(current_[position]);
  }

  // Adds one refusal, placed at the group's first line, but counts every line: a group of three
  // adds one entry and 3 to `refused`.
  void RefuseAll(const Group& group, const Error& rule) {
    const PatchChange& first = *group.changes.front();
    plan_.refusals.push_back({patch_, first.line, Where(first), rule, false});
    plan_.refused += group.changes.size();
  }

  void Refuse(const PatchChange& change, Error rule, bool conflict = false) {
    plan_.refusals.push_back({patch_, change.line, Where(change) + " " + std::string(change.field),
                              std::move(rule), conflict});
    // A conflict goes into its own count and not into `refused` as well, so the two can be added
    // up.
    ++(conflict ? plan_.conflicts : plan_.refused);
  }

  // The position the group's lines go to, or the reason there is none.
  std::variant<std::size_t, Error> Resolve(const PatchChange& change) const {
    const auto found = keys_.find(TextKey(change.key));
    if (found == keys_.end()) return Errorf(msg::PatchPlayerNotFound);
    // With a single holder the index is ignored, so a patch still finds a player whose list
    // position has moved.
    if (found->second.count == 1) return found->second.first;
    // With several holders the index decides, but only if that position has the same key. If
    // positions 4 and 9 share it, #9 is taken and #5 is refused as ambiguous with a count of 2.
    if (change.index < database_.Count() &&
        RecordKey(database_.Record(change.index)) == found->first) {
      return change.index;
    }
    return Errorf(msg::PatchPlayerAmbiguous, {static_cast<std::int64_t>(found->second.count)});
  }

  // Settles everything that concerns the group as a whole first, so a refusal here leaves the
  // record untouched and counts each line once.
  void ApplyPlayer(const Group& group) {
    const auto resolved = Resolve(*group.changes.front());
    if (const Error* error = std::get_if<Error>(&resolved)) {
      RefuseAll(group, *error);
      return;
    }
    const std::size_t position = std::get<std::size_t>(resolved);
    const auto record = Current(position);
    // Decoded into a player kept from player to player: a patch may change a million.
    format::detail::DecodeRecordInto(stored_, models::RawBytes(record));
    const models::Player& stored = stored_;
    const bool raw = std::any_of(group.changes.begin(), group.changes.end(),
                                 [](const PatchChange* c) { return c->field == "RawData"; });
    // A RawData line describes the whole record, so it has to be its player's only line in the
    // patch; a second RawData line is refused too.
    if (raw && group.changes.size() > 1) {
      RefuseAll(group, Errorf(msg::PatchRawDataMixed));
      return;
    }
    if (Status other = AnotherPlayer(group, stored)) {
      RefuseAll(group, *other);
      return;
    }
    if (raw) {
      RawData(*group.changes.front(), position, record);
    } else {
      Fields(group, position, record, stored);
    }
  }

  // Refuses the group when its "# player" line names another player than the one it found.
  Status AnotherPlayer(const Group& group, const models::Player& stored) const {
    std::optional<std::size_t> named;
    for (const PatchChange* change : group.changes) {
      // When the patch changes the full name itself, that line's old value is checked against the
      // record instead, and the comment's name is not needed.
      if (change->field == Field(FieldId::FullName).column) return std::nullopt;
      if (change->player) named = change->player;
    }
    if (!named) return std::nullopt;
    const std::string& fullName = (*players_)[*named].fullName;
    if (fullName == stored.FullName) return std::nullopt;
    return Errorf(msg::PatchAnotherPlayer, {std::string_view(QuotePatchValue(fullName)),
                                            std::string_view(QuotePatchValue(stored.FullName))});
  }

  void RawData(const PatchChange& change, std::size_t position,
               std::span<const std::uint8_t> record) {
    // Both value() calls rely on the reader, which keeps a RawData line only when its two values
    // decode as hex.
    const Bytes before = DecodeHex(change.oldValue).value();
    const Bytes after = DecodeHex(change.newValue).value();
    // Tested before the old value, so applying the same patch twice counts as already applied and
    // not as a conflict.
    if (SameBytes(record, after)) {
      ++plan_.alreadyApplied;
      return;
    }
    if (!SameBytes(record, before)) {
      Refuse(change,
             Errorf(msg::PatchConflict,
                    {std::string_view(HexUpper(before)), std::string_view(HexUpper(record))}),
             true);
      return;
    }
    // The size is tested as well because leading zeros vanish in the number: 01 02 03 04 and 00 01
    // 02 03 04 give the same key. It also keeps an empty record out of current_, where empty means
    // unchanged.
    if (after.size() < 5 || RecordKey(after) != RecordKey(record)) {
      Refuse(change, Errorf(msg::PatchRawDataKey));
      return;
    }
    if (Status refused = CheckRecordEdit(record, after)) {
      Refuse(change, AsRefusal(*refused));
      return;
    }
    current_[position] = after;
    ++plan_.applied;
  }

  void Fields(const Group& group, std::size_t position, std::span<const std::uint8_t> record,
              const models::Player& stored) {
    models::Player& edited = edited_;
    // Edits are collected in a copy, so current_ changes only once the whole group has passed.
    edited = stored;
    // The values this group set so far, for a field named twice.
    std::vector<std::pair<std::string_view, std::string>> set;
    std::vector<const PatchChange*> accepted;
    bool failed = false;
    for (const PatchChange* change : group.changes) {
      const PlayerField& field = *FindFieldByColumn(change->field);
      std::string now = PatchValue(record, stored, field);
      // The last value set wins. With "A -> B" and then "B -> C" for one field, the second line
      // finds B here, although the record still holds A.
      for (const auto& [name, value] : set) {
        if (name == change->field) now = value;
      }
      // Suppose the field holds 70: "60 -> 70" is already applied, "60 -> 65" is a conflict, "70
      // -> 70" is counted as already applied further down, and "70 -> 75" goes on to the rules.
      if (now == change->newValue && now != change->oldValue) {
        ++plan_.alreadyApplied;
        continue;
      }
      if (now != change->oldValue) {
        Refuse(*change,
               Errorf(msg::PatchConflict, {std::string_view(QuotePatchValue(change->oldValue)),
                                           std::string_view(QuotePatchValue(now))}),
               true);
        failed = true;
        continue;
      }
      if (now == change->newValue) {
        ++plan_.alreadyApplied;
        continue;
      }
      const EditableField* editable = FindEditableField(change->field);
      if (editable == nullptr) {
        Refuse(*change, Errorf(msg::PatchFieldFixed, {Term{change->field}}));
        failed = true;
        continue;
      }
      Status rule = CheckValue(*editable, change->newValue);
      // This check sees the player as it was before the group; the combined result of all its
      // lines is judged by CheckEdit below.
      if (!rule) rule = CheckValueForPlayer(*editable, change->newValue, stored);
      if (rule) {
        Refuse(*change, std::move(*rule));
        failed = true;
        continue;
      }
      ApplyValue(*editable, change->newValue, edited);
      set.emplace_back(change->field, change->newValue);
      accepted.push_back(change);
    }
    if (accepted.empty()) return;
    // One failed line holds back the rest: with one conflict and two accepted lines, `conflicts`
    // grows by 1, `refused` by 2 and `applied` by nothing.
    if (failed) {
      for (const PatchChange* change : accepted) Refuse(*change, Errorf(msg::PatchHeldBack));
      return;
    }
    Result<Bytes> bytes = CheckEdit(edited);
    if (!bytes) {
      // Only the accepted lines are passed on, since those already applied have been counted.
      RefuseAll(Group{accepted}, AsRefusal(bytes.error()));
      return;
    }
    current_[position] = std::move(*bytes);
    plan_.applied += accepted.size();
  }

  const PlayerDatabase& database_;
  std::unordered_map<std::uint64_t, KeyCount> keys_;
  // The record of each list position as the patches so far left it; empty while unchanged.
  std::vector<Bytes> current_;
  models::Player stored_;
  models::Player edited_;
  std::size_t patch_ = 0;
  // Points into the patch being applied; Apply sets it before any group is handled, and
  // PatchChange::player is an index into it.
  const std::vector<PatchPlayer>* players_ = nullptr;
  PatchPlan plan_;
};

}  // namespace

std::string RefusalText(const PatchRefusal& refusal, std::span<const NamedPatch> patches) {
  if (refusal.where.empty()) {
    const std::string name = refusal.patch < patches.size() ? patches[refusal.patch].name : "";
    return name + ": " + refusal.rule.message;
  }
  return refusal.where + ": " + refusal.rule.message;
}

void ForEachPatchedLine(const PlayerDatabase& database, const PatchPlan& plan,
                        const std::function<void(const std::string& line)>& visit) {
  for (const PatchedPlayer& player : plan.players) {
    // Begin and Id come from the database as it stands, so this works on a plan that has not been
    // written yet.
    const std::string begin = HexUpper(database.Record(player.position).first(3));
    const std::string id = database.IdAt(player.position);
    for (const FieldChange& change : player.changes) {
      visit(ChangeLine(player.position, begin, id, change));
    }
  }
}

PatchPlan PlanPatches(const PlayerDatabase& database, std::span<const NamedPatch> patches) {
  Planner planner(database);
  std::vector<Error> warnings;
  // The database as loaded, and the file its working copy was made from: a patch made against
  // either is made against this database.
  std::vector<std::string> shas;
  const auto madeAgainst = [&database, &shas](const std::string& sha) {
    // Hashing waits until a patch names a digest, and the result is kept for the patches after it.
    if (shas.empty()) shas.push_back(Sha256Hex(database.Image()));
    if (shas.size() == 1 && sha != shas[0] && !database.WorkingPath().empty()) {
      const Result<models::Bytes> chosen = ReadWholeFile(database.ChosenPath());
      // A failed read adds an entry too, so the size test above keeps the file from being read
      // again for each patch.
      shas.push_back(chosen ? Sha256Hex(*chosen) : std::string());
    }
    return std::find(shas.begin(), shas.end(), sha) != shas.end();
  };
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const Patch& patch = patches[i].patch;
    if (!patch.sha256.empty()) {
      if (!madeAgainst(patch.sha256)) {
        // A different digest only warns. The patch is still applied, as each line is checked
        // against the value it finds.
        warnings.push_back(Errorf(msg::PatchMadeAgainst,
                                  {std::string_view(patches[i].name), std::string_view(patch.from),
                                   std::string_view(patch.sha256)}));
      }
    }
    planner.Apply(i, patch);
  }
  PatchPlan plan = planner.Finish();
  plan.warnings = std::move(warnings);
  return plan;
}

}  // namespace golvara::patch
