#include "patch/patch_apply.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <variant>

#include "document/edit_check.h"
#include "document/plan_records.h"
#include "format/hex.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "format/rules.h"
#include "format/writer.h"
#include "patch/compare.h"
#include "sys/files.h"
#include "sys/sha256.h"

namespace golvara::patch {

namespace {

using models::Bytes;

// The marker and the Id as one number, from a record or from "BEGIN:ID".
std::uint64_t RecordKey(std::span<const std::uint8_t> record) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 5 && i < record.size(); ++i) key = key << 8 | record[i];
  return key;
}
std::uint64_t TextKey(std::string_view text) {
  std::uint64_t key = 0;
  for (const char c : text) {
    if (c == ':') continue;
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    key = key << 4 | static_cast<std::uint64_t>(digit);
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

}  // namespace

// Works out the patches' players one at a time. Of each player changed so far it keeps only
// the bytes that differ from the stored record, so that a million changed players take a few
// bytes each.
class PatchPlanner final {
 public:
  explicit PatchPlanner(const PlanRecords& records) : records_(records) {}

  // Counts and refusals so far.
  PatchPlan& Plan() { return plan_; }
  const PatchPlan& Plan() const { return plan_; }

  void StartPatch(std::size_t number) { patch_ = number; }

  void Unreadable(const UnreadableLine& line) {
    plan_.refusals.push_back({patch_, line.line, {}, line.rule, false});
    ++plan_.refused;
  }

  // The lines of one player (the same #INDEX and Begin:Id), in file order; `named` is the full
  // name of the last "# player" line that heads one of them.
  void ApplyPlayer(std::span<const PatchChange* const> group, const std::string* named) {
    const auto resolved = Resolve(*group.front());
    if (const Error* error = std::get_if<Error>(&resolved)) {
      RefuseAll(group, *error);
      return;
    }
    const std::size_t position = std::get<std::size_t>(resolved);
    const auto record = Current(position, current_);
    if (NumbersOnBytes(group, named, position, record)) return;
    // Decoded into a player kept from player to player: a patch may change a million.
    format::detail::DecodeRecordInto(stored_, models::RawBytes(record));
    const models::Player& stored = stored_;
    const bool raw = std::any_of(group.begin(), group.end(),
                                 [](const PatchChange* c) { return c->field == "RawData"; });
    if (raw && group.size() > 1) {
      RefuseAll(group, Errorf(msg::PatchRawDataMixed));
      return;
    }
    if (Status other = AnotherPlayer(group, named, stored)) {
      RefuseAll(group, *other);
      return;
    }
    if (raw) {
      RawData(*group.front(), position, record);
    } else {
      Fields(group, position, record, stored);
    }
  }

  // The refusals in line order, once every patch is planned.
  void SortRefusals() {
    std::sort(plan_.refusals.begin(), plan_.refusals.end(),
              [](const PatchRefusal& a, const PatchRefusal& b) {
                return a.patch != b.patch ? a.patch < b.patch : a.line < b.line;
              });
  }

  // Calls `visit(position, stored, updated)` for each player whose record the patches change,
  // in list order; `updated` lives only for the call.
  template <typename Visit>
  void ForEachChanged(Visit&& visit) const {
    Bytes updated;
    for (std::size_t position = 0; position < slots_.size(); ++position) {
      if (slots_[position] == 0) continue;
      if (Changes(position).count == 0) continue;
      const auto stored = records_.Record(position);
      visit(position, stored, Current(position, updated));
    }
  }

  bool AnyChanged() const {
    for (std::size_t position = 0; position < slots_.size(); ++position) {
      if (slots_[position] != 0 && Changes(position).count != 0) return true;
    }
    return false;
  }

  const PlanRecords& Records() const { return records_; }

 private:
  // A changed player's bytes: `count` pairs of a 4-byte offset and the new byte.
  struct Packed {
    const std::uint8_t* pairs = nullptr;
    std::uint32_t count = 0;
  };
  static constexpr std::size_t kPair = sizeof(std::uint32_t) + 1;

  Packed Changes(std::size_t position) const {
    const std::uint64_t at = offsets_[slots_[position] - 1];
    Packed packed;
    std::memcpy(&packed.count, packed_.data() + at, sizeof packed.count);
    packed.pairs = packed_.data() + at + sizeof packed.count;
    return packed;
  }

  // The record at `position` as the patches so far left it: the stored one, or it rebuilt in
  // `buffer`.
  std::span<const std::uint8_t> Current(std::size_t position, Bytes& buffer) const {
    const auto stored = records_.Record(position);
    if (slots_.empty() || slots_[position] == 0) return stored;
    buffer.assign(stored.begin(), stored.end());
    const Packed packed = Changes(position);
    for (std::uint32_t k = 0; k < packed.count; ++k) {
      std::uint32_t offset = 0;
      std::memcpy(&offset, packed.pairs + k * kPair, sizeof offset);
      buffer[offset] = packed.pairs[k * kPair + sizeof offset];
    }
    return buffer;
  }

  // Keeps `updated` (as long as the stored record) as the record at `position`.
  void SetCurrent(std::size_t position, std::span<const std::uint8_t> updated) {
    if (slots_.empty()) slots_.assign(records_.Count(), 0);
    const auto stored = records_.Record(position);
    std::uint32_t count = 0;
    ForEachChangedByte(stored, updated, [&count](std::size_t) { ++count; });
    std::size_t at = packed_.size();
    packed_.resize(at + sizeof count + count * kPair);
    if (slots_[position] == 0) {
      offsets_.push_back(at);
      slots_[position] = static_cast<std::uint32_t>(offsets_.size());
    } else {
      // Changed again by a later line: the earlier bytes are left unused.
      offsets_[slots_[position] - 1] = at;
    }
    std::uint8_t* out = packed_.data() + at;
    std::memcpy(out, &count, sizeof count);
    out += sizeof count;
    ForEachChangedByte(stored, updated, [&](std::size_t i) {
      const auto offset = static_cast<std::uint32_t>(i);
      std::memcpy(out, &offset, sizeof offset);
      out[sizeof offset] = updated[i];
      out += kPair;
    });
  }

  void RefuseAll(std::span<const PatchChange* const> group, const Error& rule) {
    const PatchChange& first = *group.front();
    plan_.refusals.push_back({patch_, first.line, Where(first), rule, false});
    plan_.refused += group.size();
  }

  void Refuse(const PatchChange& change, Error rule, bool conflict = false) {
    plan_.refusals.push_back({patch_, change.line, Where(change) + " " + std::string(change.field),
                              std::move(rule), conflict});
    // A conflict goes into its own count and not into `refused` as well, so the two can be added
    // up.
    ++(conflict ? plan_.conflicts : plan_.refused);
  }

  // Players by Begin:Id, built when a line's #INDEX does not hold its Begin:Id.
  const std::unordered_map<std::uint64_t, KeyCount>& Keys() const {
    if (!keysBuilt_) {
      keys_.reserve(records_.Count());
      for (std::size_t i = records_.Count(); i-- > 0;) {
        KeyCount& k = keys_[RecordKey(records_.Record(i))];
        ++k.count;
        k.first = i;
      }
      keysBuilt_ = true;
    }
    return keys_;
  }

  // The position the group's lines go to, or the reason there is none.
  std::variant<std::size_t, Error> Resolve(const PatchChange& change) const {
    const std::uint64_t key = TextKey(change.key);
    // The player at #INDEX when it has the Begin:Id, whether or not another has it too.
    if (change.index < records_.Count() && RecordKey(records_.Record(change.index)) == key) {
      return change.index;
    }
    const auto& keys = Keys();
    const auto found = keys.find(key);
    if (found == keys.end()) return Errorf(msg::PatchPlayerNotFound);
    if (found->second.count == 1) return found->second.first;
    return Errorf(msg::PatchPlayerAmbiguous, {static_cast<std::int64_t>(found->second.count)});
  }

  // Refuses the group when its "# player" line names another player than the one it found.
  Status AnotherPlayer(std::span<const PatchChange* const> group, const std::string* named,
                       const models::Player& stored) const {
    for (const PatchChange* change : group) {
      if (change->field == Field(FieldId::FullName).column) return std::nullopt;
    }
    if (named == nullptr || *named == stored.FullName) return std::nullopt;
    return Errorf(msg::PatchAnotherPlayer, {std::string_view(QuotePatchValue(*named)),
                                            std::string_view(QuotePatchValue(stored.FullName))});
  }

  // Fields for a group that sets only numbers (and the year) in a record whose numbers write
  // in place, on the record's bytes: the same counts, refusals and new bytes as decoding the
  // player, without decoding it. False, with nothing done, for any other group, and for one
  // whose new record the edit check refuses (the decoded path then says why).
  bool NumbersOnBytes(std::span<const PatchChange* const> group, const std::string* named,
                      std::size_t position, std::span<const std::uint8_t> record) {
    edits_.clear();
    for (const PatchChange* change : group) {
      const EditableField* editable = FindEditableField(change->field);
      if (editable == nullptr || editable->rule == EditRule::Name) return false;
      const FieldKind kind = editable->field->kind;
      if (kind != FieldKind::Number && kind != FieldKind::Year) return false;
      edits_.push_back({editable, {}});
    }
    const auto names = format::detail::WholeRecordNames(record);
    if (!names || !format::detail::NumbersWriteInPlace(record)) return false;
    const std::size_t n = names->first;
    const std::size_t a = names->second;
    if (named != nullptr) {
      const PlayerField& full = Field(FieldId::FullName);
      const std::size_t at = FieldOffset(full, n, a, record.size());
      if (!format::detail::NameMatches(*named, record.subspan(at, FieldWidth(full, n, a)))) {
        return false;
      }
    }
    const std::size_t alreadyBefore = plan_.alreadyApplied;
    bool failed = false;
    std::size_t accepted = 0;
    for (std::size_t k = 0; k < group.size(); ++k) {
      const PatchChange& change = *group[k];
      Edit& edit = edits_[k];
      const PlayerField& field = *edit.field->field;
      const std::size_t at = FieldOffset(field, n, a, record.size());
      const std::int64_t stored = field.kind == FieldKind::Year
                                      ? DecodeBirthYearFromBytes(record[at], record[at + 1])
                                      : record[at];
      char digits[24];
      std::string_view now(digits,
                           static_cast<std::size_t>(
                               std::to_chars(digits, digits + sizeof digits, stored).ptr - digits));
      // A field named twice meets the value the group set before.
      for (std::size_t j = 0; j < k; ++j) {
        if (edits_[j].accepted && group[j]->field == change.field) now = group[j]->newValue;
      }
      if (now == change.newValue && now != change.oldValue) {
        ++plan_.alreadyApplied;
        continue;
      }
      if (now != change.oldValue) {
        Refuse(change,
               Errorf(msg::PatchConflict, {std::string_view(QuotePatchValue(change.oldValue)),
                                           std::string_view(QuotePatchValue(now))}),
               true);
        failed = true;
        continue;
      }
      if (now == change.newValue) {
        ++plan_.alreadyApplied;
        continue;
      }
      if (Status rule = CheckValue(*edit.field, change.newValue)) {
        Refuse(change, std::move(*rule));
        failed = true;
        continue;
      }
      edit.accepted = true;
      ++accepted;
    }
    if (accepted == 0) return true;
    if (failed) {
      for (std::size_t k = 0; k < group.size(); ++k) {
        if (edits_[k].accepted) Refuse(*group[k], Errorf(msg::PatchHeldBack));
      }
      return true;
    }
    updated_.assign(record.begin(), record.end());
    for (std::size_t k = 0; k < group.size(); ++k) {
      if (!edits_[k].accepted) continue;
      const PlayerField& field = *edits_[k].field->field;
      const std::size_t at = FieldOffset(field, n, a, record.size());
      const std::int64_t value = ParseWholeNumber(group[k]->newValue).value_or(0);
      if (field.kind == FieldKind::Year) {
        const auto year = EncodeBirthYearToBytes(value);
        updated_[at] = year[0];
        updated_[at + 1] = year[1];
      } else {
        updated_[at] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value));
      }
    }
    if (CheckRecordEdit(record, updated_)) {
      // Nothing but the counts of lines already applied was kept: the decoded path counts
      // them again.
      plan_.alreadyApplied = alreadyBefore;
      return false;
    }
    SetCurrent(position, updated_);
    plan_.applied += accepted;
    return true;
  }

  void RawData(const PatchChange& change, std::size_t position,
               std::span<const std::uint8_t> record) {
    const Bytes before = DecodeHex(change.oldValue).value();
    const Bytes after = DecodeHex(change.newValue).value();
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
    if (after.size() < 5 || RecordKey(after) != RecordKey(record)) {
      Refuse(change, Errorf(msg::PatchRawDataKey));
      return;
    }
    if (Status refused = CheckRecordEdit(record, after)) {
      Refuse(change, AsRefusal(*refused));
      return;
    }
    SetCurrent(position, after);
    ++plan_.applied;
  }

  void Fields(std::span<const PatchChange* const> group, std::size_t position,
              std::span<const std::uint8_t> record, const models::Player& stored) {
    models::Player& edited = edited_;
    edited = stored;
    // The values this group set so far, for a field named twice.
    std::vector<std::pair<std::string_view, std::string>> set;
    std::vector<const PatchChange*> accepted;
    bool failed = false;
    for (const PatchChange* change : group) {
      const PlayerField& field = *FindFieldByColumn(change->field);
      std::string now = PatchValue(record, stored, field);
      for (const auto& [name, value] : set) {
        if (name == change->field) now = value;
      }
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
    if (failed) {
      for (const PatchChange* change : accepted) Refuse(*change, Errorf(msg::PatchHeldBack));
      return;
    }
    Result<Bytes> bytes = CheckEdit(edited);
    if (!bytes) {
      RefuseAll(accepted, AsRefusal(bytes.error()));
      return;
    }
    SetCurrent(position, *bytes);
    plan_.applied += accepted.size();
  }

  // A change of a group on the bytes, and whether it is to be written.
  struct Edit {
    const EditableField* field = nullptr;
    bool accepted = false;
  };

  const PlanRecords& records_;
  mutable std::unordered_map<std::uint64_t, KeyCount> keys_;
  mutable bool keysBuilt_ = false;
  // For each list position, 0 while the record is unchanged, else 1 + its entry in offsets_,
  // where the bytes it changes start in packed_. Empty until a record changes.
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint8_t> packed_;
  Bytes current_;
  Bytes updated_;
  std::vector<Edit> edits_;
  models::Player stored_;
  models::Player edited_;
  std::size_t patch_ = 0;
  PatchPlan plan_;
};

namespace {

// The lines of one patch that name the same player (#INDEX and Begin:Id), in file order, and
// the full name the last "# player" line heading one of them gives.
struct Group {
  std::vector<const PatchChange*> changes;
  const std::string* named = nullptr;
};

struct GroupKey {
  std::size_t index;
  std::uint64_t key;
  bool operator==(const GroupKey&) const = default;
};
struct GroupKeyHash {
  std::size_t operator()(const GroupKey& k) const {
    return std::hash<std::uint64_t>()(k.key * 0x9E3779B97F4A7C15ULL ^ k.index);
  }
};

std::vector<Group> Groups(const Patch& patch) {
  std::vector<Group> groups;
  std::unordered_map<GroupKey, std::size_t, GroupKeyHash> at;
  at.reserve(patch.changes.size());
  for (const PatchChange& change : patch.changes) {
    const auto [found, added] =
        at.try_emplace(GroupKey{change.index, TextKey(change.key)}, groups.size());
    if (added) groups.emplace_back();
    Group& group = groups[found->second];
    group.changes.push_back(&change);
    if (change.player) group.named = &patch.players[*change.player].fullName;
  }
  return groups;
}

void PlanPatch(PatchPlanner& planner, const Patch& patch) {
  for (const UnreadableLine& line : patch.unreadable) planner.Unreadable(line);
  for (const Group& group : Groups(patch)) planner.ApplyPlayer(group.changes, group.named);
}

// Plans a patch whose players' lines follow one another while it is read, holding one
// player's lines at a time.
class StreamingPlan final : public PatchVisitor {
 public:
  explicit StreamingPlan(PatchPlanner& planner) : planner_(planner) {}

  bool Change(const PatchChange& change, const PatchPlayer* player) override {
    if (count_ > 0 && (lines_[0].index != change.index || lines_[0].key != change.key)) Flush();
    if (count_ == lines_.size()) lines_.emplace_back();
    lines_[count_++] = change;
    if (player != nullptr) {
      named_ = player->fullName;
      hasNamed_ = true;
    }
    return true;
  }
  void Player(const PatchPlayer&) override {}
  void Unreadable(UnreadableLine line) override { planner_.Unreadable(line); }

  void Flush() {
    if (count_ == 0) return;
    group_.clear();
    for (std::size_t i = 0; i < count_; ++i) group_.push_back(&lines_[i]);
    planner_.ApplyPlayer(group_, hasNamed_ ? &named_ : nullptr);
    count_ = 0;
    hasNamed_ = false;
  }

 private:
  PatchPlanner& planner_;
  // The current player's lines, their storage reused from player to player.
  std::vector<PatchChange> lines_;
  std::size_t count_ = 0;
  std::vector<const PatchChange*> group_;
  std::string named_;
  bool hasNamed_ = false;
};

// Whether a patch whose header gives `sha` was made against the database whose file is
// `image`, or the file its working copy was made from.
class MadeAgainst final {
 public:
  MadeAgainst(std::span<const std::uint8_t> image, std::string chosenPath)
      : image_(image), chosenPath_(std::move(chosenPath)) {}

  bool operator()(const std::string& sha) {
    if (shas_.empty()) shas_.push_back(Sha256Hex(image_));
    if (shas_.size() == 1 && sha != shas_[0] && !chosenPath_.empty()) {
      const Result<models::Bytes> chosen = ReadWholeFile(chosenPath_);
      shas_.push_back(chosen ? Sha256Hex(*chosen) : std::string());
    }
    return std::find(shas_.begin(), shas_.end(), sha) != shas_.end();
  }

 private:
  std::span<const std::uint8_t> image_;
  std::string chosenPath_;  // empty when the database has no working copy
  std::vector<std::string> shas_;
};

// The working copy's chosen file, for MadeAgainst.
std::string ChosenOfCopy(const PlayerDatabase& database) {
  return database.WorkingPath().empty() ? std::string() : database.ChosenPath();
}

void Warn(std::vector<Error>& warnings, MadeAgainst& madeAgainst, const std::string& name,
          const std::string& from, const std::string& sha) {
  if (sha.empty() || madeAgainst(sha)) return;
  warnings.push_back(Errorf(msg::PatchMadeAgainst, {std::string_view(name), std::string_view(from),
                                                    std::string_view(sha)}));
}

void PreviewInto(PatchPlanner& planner, MadeAgainst madeAgainst,
                 std::span<const PatchText> patches) {
  std::vector<Error> warnings;
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const PatchText& patch = patches[i];
    Warn(warnings, madeAgainst, patch.name, patch.header.from, patch.header.sha256);
    planner.StartPatch(i);
    if (patch.header.playersInOrder) {
      StreamingPlan streaming(planner);
      VisitPatch(patch.text, streaming, patch.readTo);
      streaming.Flush();
    } else {
      // Lines of a player apart from each other: the patch is read whole to group them.
      PlanPatch(planner, ReadPatch(patch.text).value());
    }
  }
  planner.SortRefusals();
  planner.Plan().warnings = std::move(warnings);
}

}  // namespace

std::string RefusalText(const PatchRefusal& refusal, std::string_view patchName) {
  if (refusal.where.empty()) return std::string(patchName) + ": " + refusal.rule.message;
  return refusal.where + ": " + refusal.rule.message;
}

std::string RefusalText(const PatchRefusal& refusal, std::span<const NamedPatch> patches) {
  return RefusalText(refusal, refusal.patch < patches.size()
                                  ? std::string_view(patches[refusal.patch].name)
                                  : std::string_view());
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
  const PlanRecords records(database);
  PatchPlanner planner(records);
  MadeAgainst madeAgainst(database.Image(), ChosenOfCopy(database));
  std::vector<Error> warnings;
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const Patch& patch = patches[i].patch;
    Warn(warnings, madeAgainst, patches[i].name, patch.from, patch.sha256);
    planner.StartPatch(i);
    PlanPatch(planner, patch);
  }
  planner.SortRefusals();
  PatchPlan plan = std::move(planner.Plan());
  planner.ForEachChanged([&plan](std::size_t position, std::span<const std::uint8_t> stored,
                                 std::span<const std::uint8_t> updated) {
    plan.players.push_back({position, DiffRecords(stored, updated)});
    plan.writes.push_back({position, Bytes(updated.begin(), updated.end())});
  });
  plan.warnings = std::move(warnings);
  return plan;
}

PatchPreview::PatchPreview(PatchPreview&&) noexcept = default;
PatchPreview& PatchPreview::operator=(PatchPreview&&) noexcept = default;
PatchPreview::~PatchPreview() = default;

PatchPreview::PatchPreview(std::unique_ptr<PlanRecords> records)
    : records_(std::move(records)), planner_(std::make_unique<PatchPlanner>(*records_)) {}

const PatchPlan& PatchPreview::Counts() const {
  return planner_->Plan();
}

bool PatchPreview::HasChanges() const {
  return planner_->AnyChanged();
}

void PatchPreview::ForEachLinePiece(const std::function<void(std::string_view)>& visit) const {
  constexpr std::size_t kPiece = 1 << 20;
  std::string piece;
  piece.reserve(kPiece + 4096);
  planner_->ForEachChanged([&](std::size_t position, std::span<const std::uint8_t> stored,
                               std::span<const std::uint8_t> updated) {
    AppendChangeLines(piece, position, stored, stored, updated);
    if (piece.size() >= kPiece) {
      visit(piece);
      piece.clear();
    }
  });
  if (!piece.empty()) visit(piece);
}

PatchPreview PreviewPatches(const ListedRecords& records, std::span<const PatchText> patches) {
  PatchPreview preview(std::make_unique<PlanRecords>(records));
  PreviewInto(*preview.planner_, MadeAgainst(records.file, {}), patches);
  return preview;
}

PatchPreview PreviewPatches(const PlayerDatabase& database, std::span<const PatchText> patches) {
  PatchPreview preview(std::make_unique<PlanRecords>(database));
  PreviewInto(*preview.planner_, MadeAgainst(database.Image(), ChosenOfCopy(database)), patches);
  return preview;
}

}  // namespace golvara::patch
