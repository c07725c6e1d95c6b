/*
 * Keeps one database file in memory as an image of its bytes with an index of its records, and
 * answers for players by list position from those two. Reading decodes from the image on demand,
 * while saving writes the working copy on disk first and brings the image, the index entry and the
 * names up to date through Patch only once that succeeded. Saving needs a working path: Read
 * leaves it empty, and Open fills it, either from a path or by taking over a database that was
 * already read.
 */
#include "core/document.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "core/files.h"
#include "core/load.h"
#include "core/paths.h"
#include "core/reader.h"
#include "core/record_layout.h"
#include "core/writer.h"

namespace functions {

using models::Bytes;
using models::Player;

namespace {

std::string BeginText(const RecordIndexEntry& e) {
  return e.alternate != 0 ? "BC0201" : "BC0200";
}

// The sizes are compared first because std::equal takes no end for `b` and would run past a
// shorter one. The casts matter as well: std::toupper is undefined for a negative char.
bool SameHex(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

Error NoSuchPosition(std::size_t position) {
  return Errorf("no player at list position %d", {static_cast<std::int64_t>(position)});
}

Error ReadOnly() {
  return Errorf("this database was opened to read only; nothing was saved");
}

}  // namespace

// The index is built from *image_, so image_ must stay declared before entries_ in the class:
// members are initialised in declaration order, whatever the order written here.
PlayerDatabase::PlayerDatabase(std::string chosenPath, std::string workingPath, Bytes file)
    : chosenPath_(std::move(chosenPath)),
      workingPath_(std::move(workingPath)),
      image_(std::make_shared<Bytes>(std::move(file))),
      entries_(BuildRecordIndex(*image_)) {}

PlayerDatabase::OpenOutcome PlayerDatabase::Open(const std::string& chosenPath) {
  WorkingCopyOutcome opened = OpenWorkingCopy(chosenPath);
  OpenOutcome outcome;
  outcome.toModifyFilename = std::move(opened.toModifyFilename);
  outcome.error = std::move(opened.error);
  if (!opened.file) return outcome;
  try {
    outcome.database.reset(
        new PlayerDatabase(chosenPath, outcome.toModifyFilename, std::move(*opened.file)));
  } catch (const std::bad_alloc&) {
    // The name comes from the outcome, since `opened` gave its own away above.
    outcome.error = Errorf("Error reading file: read %s: cannot allocate memory",
                           {std::string_view(outcome.toModifyFilename)});
    return outcome;
  }
  // Here the outcome carries both a database and an error, so a caller can't take a database that
  // is present as proof of success. Read gives only the error in the same case.
  if (outcome.database->empty()) outcome.error = Error{std::string(kNoPlayersMessage), nullptr};
  return outcome;
}

// Takes over a database that was already read, sparing a second read of the file. If a working
// copy exists, the loaded bytes are dropped and that copy is opened instead, as it may hold
// earlier edits. When the write fails the outcome has no database, and the one passed in is
// destroyed with the parameter.
PlayerDatabase::OpenOutcome PlayerDatabase::Open(std::unique_ptr<PlayerDatabase> chosen) {
  const std::string workingCopy = WorkingCopyPath(chosen->ChosenPath());
  if (PathExists(workingCopy)) return Open(chosen->ChosenPath());
  OpenOutcome outcome;
  outcome.toModifyFilename = workingCopy;
  if (auto err = WriteFileAtomic(workingCopy, chosen->Image())) {
    outcome.error = Errorf("Error reading file: %v", {*err});
    return outcome;
  }
  // Set only after the copy was written, because a path that isn't empty is what lets SavePlayer
  // and WriteRecords go ahead.
  chosen->workingPath_ = workingCopy;
  outcome.database = std::move(chosen);
  return outcome;
}

Result<std::unique_ptr<PlayerDatabase>> PlayerDatabase::Read(const std::string& path) {
  Result<Bytes> file = ReadWholeFile(path);
  if (!file) return Errorf("Error reading file: %v", {file.error()});
  if (!HasValidHeader(*file)) return Error{std::string(kInvalidHeaderMessage), nullptr};
  std::unique_ptr<PlayerDatabase> database;
  try {
    database.reset(new PlayerDatabase(path, std::string(), std::move(*file)));
  } catch (const std::bad_alloc&) {
    return Errorf("Error reading file: read %s: cannot allocate memory", {std::string_view(path)});
  }
  if (database->empty()) return Error{std::string(kNoPlayersMessage), nullptr};
  return database;
}

// The position is not checked, so callers must keep it below the number of entries. The result is
// a view into the image: a later Patch of this record changes the bytes seen through it.
std::span<const std::uint8_t> PlayerDatabase::Record(std::size_t position) const {
  const RecordIndexEntry& e = entries_[position];
  return std::span<const std::uint8_t>(*image_).subspan(e.Start(), e.length);
}

Player PlayerDatabase::PlayerAt(std::size_t position) const {
  Player player;
  detail::DecodeRecordInto(player, models::RawBytes(Record(position)));
  // The decoder is handed the record's bytes alone, so the place in the file has to be filled in
  // from the index.
  player.Offset = static_cast<std::int64_t>(entries_[position].Start());
  return player;
}

std::string PlayerDatabase::IdAt(std::size_t position) const {
  return HexUpper(entries_[position].id);
}

std::string PlayerDatabase::FullNameAt(std::size_t position) const {
  if (names_) return std::string(names_->FullName(position));
  const RecordIndexEntry& e = entries_[position];
  const layout::FirstPart f{e.Byte(IndexedField::SurNameDigits),
                            e.Byte(IndexedField::FullNameDigits)};
  // Both lengths are bytes of the record itself and may claim more than it holds. If the name
  // began at 40 with a length of 20 in a record of 50 bytes, 60 > 50 gives an empty name instead
  // of a view past the record.
  if (f.fullName() + f.a > e.length) return {};
  return decodePlayerName(Record(position).subspan(f.fullName(), f.a));
}

// The first match in list order wins; an empty `begin` accepts either kind of record, so pass it
// when an id may occur under both.
std::optional<std::size_t> PlayerDatabase::Find(std::string_view id, std::string_view begin) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!SameHex(IdAt(i), id)) continue;
    if (!begin.empty() && !SameHex(BeginText(entries_[i]), begin)) continue;
    return i;
  }
  return std::nullopt;
}

// Each call of `visit` gets the same Player object, overwritten for the next record; a visitor
// that wants to keep one must copy it.
void PlayerDatabase::ForEachPlayer(const PlayerVisitor& visit) const {
  // One Player decoded again and again: its texts keep their storage, and RawData views the
  // buffer instead of copying each record.
  Player player;
  for (const RecordIndexEntry& e : entries_) {
    detail::DecodeRecordInto(player, models::RawBytes(image_, e.Start(), e.length));
    player.Offset = static_cast<std::int64_t>(e.Start());
    visit(player);
  }
}

// The source captures `this`, so it must not be used after the database is gone.
PlayerSource PlayerDatabase::Players() const {
  return [this](const PlayerVisitor& visit) { ForEachPlayer(visit); };
}

// The names are built on the first call and kept, which also switches FullNameAt to them; from
// then on Patch has to renew them.
const PlayerNames& PlayerDatabase::Names() const {
  if (!names_) names_.emplace(*image_, entries_);
  return *names_;
}

// Brings the memory in line with bytes already saved. The bytes go in first, since the index entry
// and the names are both worked out from the image. The count is cut at the image's end: 80 bytes
// for a record starting 60 before the end copy only 60. The entry keeps its start and length, so
// no other record moves.
void PlayerDatabase::Patch(std::size_t position, std::span<const std::uint8_t> bytes) {
  RecordIndexEntry& e = entries_[position];
  const std::size_t count = std::min<std::size_t>(bytes.size(), image_->size() - e.Start());
  std::copy_n(bytes.begin(), count, image_->begin() + static_cast<std::ptrdiff_t>(e.Start()));
  e = IndexRecord(*image_, e.Start(), e.length);
  if (names_) names_->Update(position, *image_, e);
}

Status PlayerDatabase::SavePlayer(std::size_t position, const Player& player) {
  if (workingPath_.empty()) return ReadOnly();
  if (position >= entries_.size()) return NoSuchPosition(position);
  // The record this position was loaded from, wherever the player's own Offset points.
  Player target = player;
  target.Offset = static_cast<std::int64_t>(entries_[position].Start());
  auto written = detail::RewriteRecord(workingPath_, target, Record(position));
  if (!written) return written.error();
  Patch(position, written->bytes);
  ++revision_;
  return std::nullopt;
}

// All writes go through or none does: every one is checked, then every one is compared with the
// file, and only then is the file replaced once. Of two writes to one position the later one
// stays.
Status PlayerDatabase::WriteRecords(std::span<const RecordWrite> writes) {
  if (workingPath_.empty()) return ReadOnly();
  for (const RecordWrite& w : writes) {
    if (w.position >= entries_.size()) return NoSuchPosition(w.position);
    const Player player = PlayerAt(w.position);
    if (auto refused = detail::CheckNewRecord(player, w.bytes)) return refused;
  }
  // The new records are put into a fresh read of the file, not into the image, so bytes outside
  // them go back as they are on disk.
  auto file = ReadWholeFile(workingPath_);
  if (!file) return Errorf("error reading original file: %v", {file.error()});
  for (const RecordWrite& w : writes) {
    const RecordIndexEntry& e = entries_[w.position];
    const std::span<const std::uint8_t> loaded = Record(w.position);
    // The file may have become shorter since it was loaded, so the end is tested before any byte
    // is compared.
    const bool same = e.Start() + loaded.size() <= file->size() &&
                      std::equal(loaded.begin(), loaded.end(),
                                 file->begin() + static_cast<std::ptrdiff_t>(e.Start()));
    if (!same) return detail::ChangedOnDiskError(PlayerAt(w.position));
  }
  for (const RecordWrite& w : writes) {
    std::copy(w.bytes.begin(), w.bytes.end(),
              file->begin() + static_cast<std::ptrdiff_t>(entries_[w.position].Start()));
  }
  if (auto err = WriteFileAtomic(workingPath_, *file)) {
    return Errorf("error writing updated file: %v", {*err});
  }
  for (const RecordWrite& w : writes) Patch(w.position, w.bytes);
  ++revision_;
  return std::nullopt;
}

Result<Bytes> PlayerDatabase::OriginalRecord(std::size_t position) const {
  if (position >= entries_.size()) return NoSuchPosition(position);
  // The chosen file is read once and kept for later calls; a failed read stores nothing, so the
  // next call tries again.
  if (!original_) {
    Result<Bytes> file = ReadWholeFile(chosenPath_);
    if (!file) return Errorf("error reading original file: %v", {file.error()});
    original_ = std::make_shared<const Bytes>(std::move(*file));
  }
  const RecordIndexEntry& e = entries_[position];
  const std::span<const std::uint8_t> current = Record(position);
  const Bytes& original = *original_;
  // Saves never move a record, so the original stands at the same place, under the same key.
  const bool found = e.Start() + e.length <= original.size() &&
                     std::equal(current.begin(), current.begin() + 5,
                                original.begin() + static_cast<std::ptrdiff_t>(e.Start()));
  if (!found) {
    return Errorf("player with Begin=%s and Id=%s is not at the same place in the original file",
                  {std::string_view(BeginText(e)), std::string_view(IdAt(position))});
  }
  const auto from = original.begin() + static_cast<std::ptrdiff_t>(e.Start());
  return Bytes(from, from + e.length);
}

Status PlayerDatabase::ExportCsv(const std::string& filename) const {
  return ExportToCsv(Players(), filename);
}

Status PlayerDatabase::WriteCsv(const std::function<Status(std::string_view piece)>& sink) const {
  // The qualification is needed: inside this member, a plain WriteCsv would find the member itself
  // and not the free function.
  return functions::WriteCsv(Players(), sink);
}

}  // namespace functions
