#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/namespace.h"
#include "document/record_index.h"
#include "format/player_fields.h"
#include "format/record_layout.h"
#include "sys/files.h"

namespace golvara::document {

// One change applied to many players: a field set to a value, or a number added to a rating
// (negative to subtract), the result kept within 0 to 99.
struct BulkEdit {
  enum class Mode { kSet, kAdd };
  const EditableField* field = nullptr;
  Mode mode = Mode::kSet;
  std::string value;       // kSet: the value as `set` takes it
  std::int64_t delta = 0;  // kAdd
};

// What a bulk edit would write: the new records of the players it changes (players it leaves
// as they are get no write), or why a save would refuse it.
struct BulkPlan {
  std::vector<RecordWrite> writes;
  std::optional<Error> refusal;
};

// How many of the players a bulk edit would change, or why a save would refuse it.
struct BulkCount {
  std::size_t changes = 0;
  std::optional<Error> refusal;
};

// Plans a bulk edit one player at a time on the record's bytes, under the checks of `set` and
// of a save: the field's rule (CheckValue), the player's own limits (CheckValueForPlayer), then
// the edit check (the rules across fields, the record's room and the marker check). The field's
// bytes are patched in a copy of the record through the field table and checked with
// CheckRecordEdit; a record whose fields do not all lie apart (a short record, names running
// into the ratings) is decoded and checked with CheckEdit. Either way the new bytes and the
// messages are those of decoding the player, applying the value and encoding it.
//
// A one-byte field outside the birth date (a rating, a number, a code) is planned on that byte
// alone: the rules across fields read only the date, and a record holds no marker after its
// first byte (it runs from one marker to the next), so the one new marker the byte can make
// starts at most two bytes before it, and only a new byte of a marker (00, 01, 02, BC) can make
// one. Only a record where it does is patched and checked whole, for the message; a count
// copies no record, and reads the record only for such a byte.
class BulkPlanner final {
 public:
  BulkPlanner(const PlayerDatabase& players, const BulkEdit& edit);
  // A planner of records that no document holds (a file read only to preview the edit): only
  // the Record calls below may be used.
  explicit BulkPlanner(const BulkEdit& edit);

  // Why the edit is refused whatever the players (no field, a number added to what is not a
  // rating, a value the field's rule refuses), or nothing.
  const std::optional<Error>& Refusal() const { return refusal_; }

  // Plans the player at list position `position` (the edit must not be refused as a whole).
  // Gives whether its record changes, its new bytes then in `bytes` (whose storage is reused
  // from call to call), or the refusal naming the player.
  Result<bool> Plan(std::size_t position, models::Bytes& bytes) const;
  // Whether the player at `position` changes, or the refusal naming the player, building its
  // new bytes only where the check needs them (in `scratch`, reused from call to call).
  Result<bool> Changes(std::size_t position, models::Bytes& scratch) const;

  // The same on the bytes of a player's record; a refusal does not name the player yet
  // (NamedRefusal does).
  Result<bool> PlanRecord(std::span<const std::uint8_t> record, models::Bytes& bytes) const;
  Result<bool> RecordChanges(std::span<const std::uint8_t> record, models::Bytes& scratch) const;

  // `what` refusing the player at list position `position` whose record is `record`, worded
  // as Plan words it.
  static Error NamedRefusal(std::size_t position, std::span<const std::uint8_t> record,
                            const Error& what);

 private:
  // The new byte of a one-byte edit of the stored byte `old`.
  std::uint8_t NewByte(std::uint8_t old) const;
  // Whether `b` is a byte of a record marker (BC 02 00 or BC 02 01).
  static bool MarkerByte(std::uint8_t b) { return b <= 0x02 || b == 0xBC; }
  // What a one-byte edit does to the byte at `at` of a record whose fields lie apart; the new
  // byte goes to `now`.
  enum class ByteOutcome { kSame, kChanged, kCheckWhole };
  ByteOutcome PlanByte(std::span<const std::uint8_t> record, std::size_t at,
                       std::uint8_t& now) const;
  // Plans a record whose name lengths are `n` and `a`; with `fill`, the new bytes of a changed
  // record go to `bytes`.
  Result<bool> PlanWith(std::span<const std::uint8_t> record, std::size_t n, std::size_t a,
                        models::Bytes& bytes, bool fill) const;
  // Patches the field's bytes in `bytes`, a copy of a record whose fields lie apart.
  Status Patch(std::span<const std::uint8_t> record, std::size_t n, std::size_t a,
               models::Bytes& bytes) const;
  // The player decoded, edited and encoded again, for the records Patch does not take.
  Result<bool> PlanDecoded(std::span<const std::uint8_t> record, models::Bytes& bytes) const;
  Error Named(std::size_t position, const Error& what) const;

  const PlayerDatabase* players_ = nullptr;
  const BulkEdit& edit_;
  std::optional<Error> refusal_;
  bool byteEdit_ = false;           // a one-byte field outside the birth date
  IndexedField indexed_{};          // and its byte in the index entries
  std::int64_t number_ = 0;         // kSet of a number or the year: the value
  std::uint8_t code_ = 0;           // kSet of a code: its byte
  std::uint8_t setByte_ = 0;        // kSet of a one-byte field: the byte written
  models::Bytes name_;              // kSet of a name: its bytes
  std::size_t nameCharacters_ = 0;  // and its length in characters
};

// Plans `edit` on the players at `positions` of `players` with BulkPlanner; the first
// refusal stops the plan, naming the player.
BulkPlan PlanBulkEdit(const PlayerDatabase& players, std::span<const std::size_t> positions,
                      const BulkEdit& edit);

// The same plan counted: how many players would change, building no writes and allocating
// nothing per player. When `stop` is given and becomes true (from another thread), the count
// ends early and its outcome means nothing.
BulkCount CountBulkEdit(const PlayerDatabase& players, std::span<const std::size_t> positions,
                        const BulkEdit& edit, const std::atomic<bool>* stop = nullptr);

// A database file read only to preview a bulk edit on it: its bytes, mapped where the system
// can, and no list of its players beside them (ForEachListedRecord walks them). Fails with the
// messages of PlayerDatabase::Read and ReadListedRecords.
Result<ReadOnlyFile> ReadToPreview(const std::string& path);

// Calls `visit(position, record, entry)` for each player record of `file` (a whole database
// file, header included) in the order BuildRecordIndex lists them, `position` being its list
// position and `entry()` giving its index entry (IndexRecord), worked out only when asked for.
// Stops when `visit` returns false, and gives false then. Only the starts of the records with
// the alternate marker, listed after all the others, are kept while it walks.
template <typename Visit>
bool ForEachListedRecord(std::span<const std::uint8_t> file, Visit&& visit) {
  if (file.size() < kHeaderSize) return true;
  const std::span<const std::uint8_t> data = file.subspan(kHeaderSize);
  std::size_t position = 0;
  const auto one = [&](std::size_t m, std::size_t next) {
    const std::size_t start = kHeaderSize + m;
    const std::size_t length = next - m;
    return visit(position++, file.subspan(start, length),
                 [&] { return IndexRecord(file, start, length); });
  };
  std::vector<std::size_t> alternates;
  for (std::size_t m = layout::NextMarker(data, 0); m < data.size();) {
    const std::size_t next = layout::NextMarker(data, m + 1);
    if (IsPlayerRecord(file, kHeaderSize + m, next - m)) {
      if (data[m + 2] != 0x00) {
        alternates.push_back(m);
      } else if (!one(m, next)) {
        return false;
      }
    }
    m = next;
  }
  for (const std::size_t m : alternates) {
    if (!one(m, layout::NextMarker(data, m + 1))) return false;
  }
  return true;
}

}  // namespace golvara::document
