#include "document/document.h"

#include "document/messages.h"

#include "document/edit_check.h"

#include <algorithm>
#include <cctype>
#include <new>

#include <cstring>

#include "document/record_index.h"
#include "format/reader.h"
#include "format/record_layout.h"
#include "format/writer.h"
#include "sys/files.h"
#include "sys/paths.h"
#include "sys/safe_write.h"

namespace golvara::document {

using models::Bytes;
using models::Player;

namespace {

std::string BeginText(const RecordIndexEntry& e) {
  return e.alternate != 0 ? "BC0201" : "BC0200";
}

bool SameHex(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

Error NoSuchPosition(std::size_t position) {
  return Errorf(msg::NoPosition, {static_cast<std::int64_t>(position)});
}

Error ReadOnly() {
  return Errorf(msg::ReadOnly);
}

// The working copy's whole file once it passed the header test, made from the chosen file
// the first time that is opened. Sets the outcome's working copy name as soon as the chosen
// file was read, and its error when there is no file to return.
std::optional<Bytes> ReadWorkingCopyOrThrow(const std::string& chosenPath, bool readWithoutCopy,
                                            PlayerDatabase::OpenOutcome& outcome) {
  const std::string workingCopy = WorkingCopyPath(chosenPath);
  if (PathExists(workingCopy)) {
    // Later openings read the working copy and its edits; the chosen file must still be
    // readable, but its bytes are not needed.
    if (auto err = CheckReadable(chosenPath)) {
      outcome.error = Errorf(msg::ErrorReadingFile, {*err});
      return std::nullopt;
    }
    outcome.toModifyFilename = workingCopy;
  } else {
    auto chosen = ReadWholeFile(chosenPath);
    if (!chosen) {
      outcome.error = Errorf(msg::ErrorReadingFile, {chosen.error()});
      return std::nullopt;
    }
    outcome.toModifyFilename = workingCopy;
    // A file that is not a database holding a player gets no working copy.
    if (!HasValidHeader(*chosen)) {
      outcome.error = Errorf(msg::InvalidHeader);
      return std::nullopt;
    }
    if (!HoldsAPlayer(*chosen)) {
      outcome.error = Errorf(msg::NoPlayers);
      return std::nullopt;
    }
    // The chosen file is copied once, the first time it is opened: under the writers' lock
    // and only if no other process made the copy meanwhile, whose saves it would drop.
    const auto lock = FileLock::Acquire(workingCopy);
    if (PathExists(workingCopy)) {
      // Made by another process since the test above: read as a later opening reads it.
    } else if (auto err = WriteFileAtomic(workingCopy, *chosen)) {
      if (readWithoutCopy) {
        // A read-only folder or file system: the database can be read, not saved. The
        // system's reason is kept without the path the window names anyway.
        outcome.copyRefused = *err;
        for (const ErrorArg& arg : err->args) {
          if (arg.kind == ErrorArg::Kind::kError && arg.error) outcome.copyRefused = *arg.error;
        }
        return std::move(*chosen);
      }
      outcome.error = Errorf(msg::ErrorReadingFile, {*err});
      return std::nullopt;
    } else {
      // The copy holds the bytes in hand, tested above: reading it again would only take a
      // second image's worth of fresh memory, for a while twice the file.
      return std::move(*chosen);
    }
  }

  auto working = ReadWholeFile(workingCopy);
  if (!working) {
    outcome.error = Errorf(msg::ErrorReadingFile, {working.error()});
    return std::nullopt;
  }
  if (!HasValidHeader(*working)) {
    outcome.error = Errorf(msg::InvalidHeader);
    return std::nullopt;
  }
  return std::move(*working);
}

}  // namespace

namespace {
// Gives each written player its new mark (`marks[k]` for `writes[k]`) in `all`, keeping
// `count`, the number of players marked, up to date.
void SetMarks(const std::vector<RecordWrite>& writes, const std::vector<bool>& marks,
              std::vector<bool>& all, std::size_t& count) {
  for (std::size_t k = 0; k < writes.size(); ++k) {
    const std::size_t position = writes[k].position;
    if (marks[k] != all[position]) {
      all[position] = marks[k];
      count = marks[k] ? count + 1 : count - 1;
    }
  }
}

constexpr const MessageFormat* kDocumentMessages[] = {
#define GOLVARA_MESSAGE(name, text) &msg::name,
#include "document/messages.def"
#undef GOLVARA_MESSAGE
};
}  // namespace

std::span<const MessageFormat* const> DocumentMessages() {
  return kDocumentMessages;
}

Error OutOfMemoryError(const std::string& path) {
  const Error reason = Errorf(msg::ReasonNoMemory, {std::string_view("cannot allocate memory")});
  return Errorf(msg::ErrorReadingFile, {Errorf(msg::OpRead, {std::string_view(path), reason})});
}

PlayerDatabase::PlayerDatabase(std::string chosenPath, std::string workingPath, Bytes file)
    : chosenPath_(std::move(chosenPath)),
      workingPath_(std::move(workingPath)),
      // Released by whoever holds the image last: players decoded from it may outlive the
      // document.
      image_(new Bytes(std::move(file)),
             [](Bytes* image) {
               ReleaseMemory(image->data(), image->capacity());
               delete image;
             }),
      entries_(BuildRecordIndex(*image_)) {}

PlayerDatabase::~PlayerDatabase() {
  ReleaseMemory(entries_.data(), entries_.capacity() * sizeof(RecordIndexEntry));
}

PlayerDatabase::OpenOutcome PlayerDatabase::Open(const std::string& chosenPath,
                                                 bool readWithoutCopy) {
  OpenOutcome outcome;
  try {
    std::optional<Bytes> file = ReadWorkingCopyOrThrow(chosenPath, readWithoutCopy, outcome);
    if (!file) return outcome;
    outcome.database.reset(
        new PlayerDatabase(chosenPath, outcome.toModifyFilename, std::move(*file)));
  } catch (const std::bad_alloc&) {
    outcome = OpenOutcome{};
    outcome.toModifyFilename = WorkingCopyPath(chosenPath);
    outcome.error = OutOfMemoryError(outcome.toModifyFilename);
    return outcome;
  }
  if (outcome.database->empty()) outcome.error = Errorf(msg::NoPlayers);
  return outcome;
}

PlayerDatabase::OpenOutcome PlayerDatabase::Open(std::unique_ptr<PlayerDatabase> chosen) {
  const std::string workingCopy = WorkingCopyPath(chosen->ChosenPath());
  if (PathExists(workingCopy)) return Open(chosen->ChosenPath());
  OpenOutcome outcome;
  outcome.toModifyFilename = workingCopy;
  {
    // Made under the writers' lock and only if no other process made it meanwhile: a copy
    // written over theirs would drop the saves they made into it. Without a lock the write
    // reports what stands in its way.
    const auto lock = FileLock::Acquire(workingCopy);
    if (PathExists(workingCopy)) return Open(chosen->ChosenPath());
    if (auto err = WriteFileAtomic(workingCopy, chosen->Image())) {
      outcome.error = Errorf(msg::ErrorReadingFile, {*err});
      return outcome;
    }
  }
  chosen->workingPath_ = workingCopy;
  outcome.database = std::move(chosen);
  return outcome;
}

Result<std::unique_ptr<PlayerDatabase>> PlayerDatabase::Read(const std::string& path) {
  Result<Bytes> file = ReadWholeFile(path);
  if (!file) return Errorf(msg::ErrorReadingFile, {file.error()});
  if (!HasValidHeader(*file)) return Errorf(msg::InvalidHeader);
  std::unique_ptr<PlayerDatabase> database;
  try {
    database.reset(new PlayerDatabase(path, std::string(), std::move(*file)));
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError(path);
  }
  if (database->empty()) return Errorf(msg::NoPlayers);
  return database;
}

Result<std::unique_ptr<PlayerDatabase>> PlayerDatabase::ReadToSaveInPlace(const std::string& path) {
  Result<Bytes> file = ReadWholeFile(path);
  if (!file) return Errorf(msg::ErrorReadingOriginal, {file.error()});
  try {
    return std::unique_ptr<PlayerDatabase>(new PlayerDatabase(path, path, std::move(*file)));
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError(path);
  }
}

std::span<const std::uint8_t> PlayerDatabase::Record(std::size_t position) const {
  const RecordIndexEntry& e = entries_[position];
  return std::span<const std::uint8_t>(*image_).subspan(e.Start(), e.length);
}

Player PlayerDatabase::PlayerAt(std::size_t position) const {
  Player player;
  format::detail::DecodeRecordInto(player, models::RawBytes(Record(position)));
  player.Offset = static_cast<std::int64_t>(entries_[position].Start());
  return player;
}

std::string PlayerDatabase::IdAt(std::size_t position) const {
  return HexUpper(entries_[position].id);
}

std::string PlayerDatabase::FullNameAt(std::size_t position) const {
  if (const PlayerNames* names = namesReady_.load(std::memory_order_acquire)) {
    return std::string(names->FullName(position));
  }
  const auto place = NamePlace(entries_[position], FieldId::FullName);
  if (!place) return {};
  return decodePlayerName(Record(position).subspan(place->first, place->second));
}

std::optional<std::size_t> PlayerDatabase::Find(std::string_view id, std::string_view begin) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!SameHex(IdAt(i), id)) continue;
    if (!begin.empty() && !SameHex(BeginText(entries_[i]), begin)) continue;
    return i;
  }
  return std::nullopt;
}

void PlayerDatabase::ForEachPlayer(const PlayerVisitor& visit) const {
  // One Player decoded again and again: its texts keep their storage, and RawData views the
  // buffer instead of copying each record.
  Player player;
  for (const RecordIndexEntry& e : entries_) {
    format::detail::DecodeRecordInto(player, models::RawBytes(image_, e.Start(), e.length));
    player.Offset = static_cast<std::int64_t>(e.Start());
    visit(player);
  }
}

PlayerSource PlayerDatabase::Players() const {
  return [this](const PlayerVisitor& visit) { ForEachPlayer(visit); };
}

const PlayerNames& PlayerDatabase::Names() const {
  if (const PlayerNames* names = namesReady_.load(std::memory_order_acquire)) return *names;
  const std::lock_guard<std::mutex> lock(namesBuilding_);
  if (!names_) {
    names_ = std::make_unique<PlayerNames>(*image_, entries_);
    namesReady_.store(names_.get(), std::memory_order_release);
  }
  return *names_;
}

void PlayerDatabase::DropNames() {
  namesReady_.store(nullptr, std::memory_order_release);
  names_.reset();
}

Status PlayerDatabase::SavePlayer(std::size_t position, const Player& player) {
  Result<RecordWrite> write = SaveWrite(position, player);
  if (!write) return write.error();
  return WriteLocked(std::span<const RecordWrite>(&*write, 1));
}

Result<RecordWrite> PlayerDatabase::SaveWrite(std::size_t position, const Player& player) const {
  if (workingPath_.empty()) return ReadOnly();
  if (position >= entries_.size()) return NoSuchPosition(position);
  // The record this position was loaded from, wherever the player's own Offset points.
  Player target = player;
  target.Offset = static_cast<std::int64_t>(entries_[position].Start());
  // The player must come from the record at this position, as another program may have
  // rearranged the file since it was decoded (the list then follows the file).
  const std::span<const std::uint8_t> current = Record(position);
  if (player.RawData.size() != current.size() ||
      !std::equal(current.begin(), current.begin() + 5, player.RawData.begin())) {
    return ChangedFileError();
  }
  Result<models::Bytes> bytes = CheckEdit(target);
  if (!bytes) return bytes.error();
  return RecordWrite{position, std::move(*bytes)};
}

Status PlayerDatabase::CheckWrites(std::span<const RecordWrite> writes) const {
  if (workingPath_.empty()) return ReadOnly();
  for (const RecordWrite& w : writes) {
    if (w.position >= entries_.size()) return NoSuchPosition(w.position);
    // Decoded only to name the player when the new bytes are refused.
    const bool plain = w.bytes.size() == entries_[w.position].length &&
                       layout::NextMarker(w.bytes, 1) == w.bytes.size();
    if (plain) continue;
    if (auto refused = format::detail::CheckNewRecord(PlayerAt(w.position), w.bytes))
      return refused;
  }
  return std::nullopt;
}

Status PlayerDatabase::WriteRecords(std::span<const RecordWrite> writes) {
  if (auto refused = CheckWrites(writes)) return refused;
  return WriteLocked(writes);
}

Result<PlayerDatabase::PreparedWrite> PlayerDatabase::PrepareWrite(
    std::vector<RecordWrite> writes) const {
  if (auto refused = CheckWrites(writes)) return *refused;
  // In file order; of two writes of one record the later one counts, as in WriteRecords.
  std::stable_sort(writes.begin(), writes.end(),
                   [this](const RecordWrite& a, const RecordWrite& b) {
                     return entries_[a.position].Start() < entries_[b.position].Start();
                   });
  std::vector<RecordWrite> last;
  last.reserve(writes.size());
  for (RecordWrite& w : writes) {
    if (!last.empty() && last.back().position == w.position) {
      last.back() = std::move(w);
    } else {
      last.push_back(std::move(w));
    }
  }
  PreparedWrite prepared;
  prepared.writes = std::move(last);
  prepared.revision = revision_;

  auto lock = FileLock::Acquire(workingPath_);
  if (!lock) return Errorf(msg::ErrorWritingUpdated, {lock.error()});
  // Another program's saves must be taken into the loaded data first, which only the thread
  // that owns the document may do.
  bool same = true;
  std::uint64_t seen = 0;
  const auto compare = [&](std::uint64_t offset, std::span<const std::uint8_t> piece) -> Status {
    seen = offset + piece.size();
    same = same && seen <= image_->size() &&
           std::memcmp(image_->data() + offset, piece.data(), piece.size()) == 0;
    return std::nullopt;
  };
  if (auto err = ReadInPieces(workingPath_, compare))
    return Errorf(msg::ErrorReadingOriginal, {*err});
  if (!same || seen != image_->size()) {
    prepared.changedOnDisk = true;
    return prepared;
  }

  const std::span<const std::uint8_t> image(*image_);
  // Copying millions of records into the loaded image takes the event thread longer than a
  // frame: a write of many records keeps the whole image it writes, for the commit to swap in.
  const bool whole =
      prepared.writes.size() > entries_.size() / 8 &&
      std::all_of(prepared.writes.begin(), prepared.writes.end(), [&](const RecordWrite& w) {
        const RecordIndexEntry& e = entries_[w.position];
        return w.bytes.size() == e.length && e.Start() + e.length <= image.size();
      });

  // The file is the loaded image with the new records in place, written in large pieces: each
  // piece goes to the file once it is full, and is kept when the whole image is.
  AtomicFileWriter file(workingPath_);
  constexpr std::size_t kPiece = std::size_t{4} << 20;
  Bytes buffer;
  if (whole) {
    prepared.image = std::make_shared<Bytes>();
    prepared.image->reserve(image.size());
  } else {
    buffer.reserve(kPiece);
  }
  Bytes& out = whole ? *prepared.image : buffer;
  std::size_t pieceStart = 0;  // where in `out` the piece not written yet starts
  Status failed = file.Open();
  const auto put = [&](std::span<const std::uint8_t> bytes) {
    while (!failed && !bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kPiece - (out.size() - pieceStart));
      out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      if (out.size() - pieceStart == kPiece) {
        failed = file.Write(std::span<const std::uint8_t>(out).subspan(pieceStart));
        if (whole) {
          pieceStart = out.size();
        } else {
          out.clear();
        }
      }
    }
  };
  std::size_t at = 0;
  for (const RecordWrite& w : prepared.writes) {
    const RecordIndexEntry& e = entries_[w.position];
    put(image.subspan(at, e.Start() - at));
    put(std::span<const std::uint8_t>(w.bytes).first(
        std::min<std::size_t>(w.bytes.size(), image.size() - e.Start())));
    at = e.Start() + std::min<std::size_t>(w.bytes.size(), image.size() - e.Start());
  }
  put(image.subspan(at));
  if (!failed && out.size() > pieceStart) {
    failed = file.Write(std::span<const std::uint8_t>(out).subspan(pieceStart));
  }
  if (!failed) failed = file.Commit();
  if (failed) return Errorf(msg::ErrorWritingUpdated, {*failed});
  // Each entry is made from the new bytes alone, as Reindex makes it from the image once they
  // are copied in, where those bytes are the whole record.
  // A whole write makes every player's entry: the written ones among the others.
  if (whole) {
    prepared.allEntries = entries_;
  } else {
    prepared.entries.reserve(prepared.writes.size());
  }
  for (const RecordWrite& w : prepared.writes) {
    const RecordIndexEntry& e = entries_[w.position];
    if (w.bytes.size() != e.length || e.Start() + e.length > image.size()) {
      prepared.entries.clear();
      break;
    }
    RecordIndexEntry entry = IndexRecord(w.bytes, 0, e.length);
    entry.startLow = e.startLow;
    entry.startHigh = e.startHigh;
    if (whole) {
      prepared.allEntries[w.position] = entry;
    } else {
      prepared.entries.push_back(entry);
    }
  }
  // The marks of the written records, against the other database the marks compare with, or
  // the original as it was compared (which then fixed what the original is, so reading it
  // changes nothing here).
  if (changesKnown_ && base_) {
    std::vector<bool> marks(prepared.writes.size(), true);
    for (std::size_t k = 0; k < prepared.writes.size(); ++k) {
      const Bytes& now = prepared.writes[k].bytes;
      const auto other = base_->RecordFor(prepared.writes[k].position);
      marks[k] = !other || !std::equal(now.begin(), now.end(), other->begin(), other->end());
    }
    prepared.marks = std::move(marks);
  } else if (changesKnown_ && originalStamp_) {
    std::vector<std::size_t> positions;
    positions.reserve(prepared.writes.size());
    for (const RecordWrite& w : prepared.writes) positions.push_back(w.position);
    std::vector<bool> marks(positions.size(), true);
    const Status status = VisitOriginals(
        positions,
        [&](std::size_t k, std::optional<std::span<const std::uint8_t>> original) -> Status {
          const Bytes& now = prepared.writes[k].bytes;
          marks[k] =
              !original || !std::equal(now.begin(), now.end(), original->begin(), original->end());
          return std::nullopt;
        });
    if (!status) prepared.marks = std::move(marks);
  }
  if (whole) {
    // Every player's mark as it is after this write.
    if (changesKnown_ && prepared.marks) {
      std::vector<bool> all = changed_;
      std::size_t count = changedCount_;
      SetMarks(prepared.writes, *prepared.marks, all, count);
      prepared.allMarks = std::move(all);
      prepared.changedCount = count;
    }
  }
  return prepared;
}

Status PlayerDatabase::CommitWrite(PreparedWrite& written) {
  if (written.changedOnDisk || written.revision != revision_) return ChangedFileError();
  if (written.Swaps()) {
    // The names of most players changed; they are decoded again when next needed.
    namesReady_.store(nullptr, std::memory_order_release);
    written.names = std::move(names_);
    std::swap(image_, written.image);
    entries_.swap(written.allEntries);
    if (changesKnown_ && written.allMarks) {
      changed_.swap(*written.allMarks);
      changedCount_ = written.changedCount;
    } else {
      changesKnown_ = false;
    }
    ++revision_;
    return std::nullopt;
  }
  // Renewing the names of most players one by one costs more than decoding them again when
  // they are next needed.
  if (written.writes.size() > entries_.size() / 8) DropNames();
  const bool indexed = written.entries.size() == written.writes.size();
  for (std::size_t k = 0; k < written.writes.size(); ++k) {
    const RecordWrite& w = written.writes[k];
    CopyIntoImage(w.position, w.bytes);
    if (!indexed) {
      Reindex(w.position);
      continue;
    }
    entries_[w.position] = written.entries[k];
    if (names_) names_->Update(w.position, *image_, entries_[w.position]);
  }
  if (changesKnown_ && written.marks) {
    SetMarks(written.writes, *written.marks, changed_, changedCount_);
  } else {
    // An original that could not be read as it was compared no longer tells which differ.
    changesKnown_ = false;
  }
  ++revision_;
  return std::nullopt;
}

Status PlayerDatabase::WriteLocked(std::span<const RecordWrite> writes) {
  // Writers of the working copy take turns from reading it to replacing it.
  auto lock = FileLock::Acquire(workingPath_);
  if (!lock) return Errorf(msg::ErrorWritingUpdated, {lock.error()});
  if (auto err = TakeChangesFromDisk(writes)) return err;

  std::vector<Bytes> before;
  for (const RecordWrite& w : writes) {
    const std::span<const std::uint8_t> old = Record(w.position);
    before.emplace_back(old.begin(), old.end());
    CopyIntoImage(w.position, w.bytes);
  }
  if (auto err = WriteFileAtomic(workingPath_, *image_)) {
    // The loaded data stays what the file holds.
    for (std::size_t i = 0; i < writes.size(); ++i) CopyIntoImage(writes[i].position, before[i]);
    return Errorf(msg::ErrorWritingUpdated, {*err});
  }
  for (const RecordWrite& w : writes) Reindex(w.position);
  MarkChanges(writes);
  ++revision_;
  return std::nullopt;
}

Status PlayerDatabase::TakeChangesFromDisk(std::span<const RecordWrite> writes) {
  // Compared piece by piece, so a save never holds a second copy of the file. Changes of
  // other records (another program's saves) are taken in; a change of a record to write, or
  // of the file's size, refuses the save.
  bool changed = false;
  std::uint64_t seen = 0;
  Status refusal;
  auto compare = [&](std::uint64_t offset, std::span<const std::uint8_t> piece) -> Status {
    seen = offset + piece.size();
    if (seen > image_->size()) refusal = ChangedFileError();
    if (refusal) return refusal;
    std::uint8_t* mine = image_->data() + offset;
    if (std::memcmp(mine, piece.data(), piece.size()) == 0) return std::nullopt;
    for (const RecordWrite& w : writes) {
      const RecordIndexEntry& e = entries_[w.position];
      const std::uint64_t from = std::max<std::uint64_t>(e.Start(), offset);
      const std::uint64_t to = std::min<std::uint64_t>(e.Start() + e.length, seen);
      if (from < to && std::memcmp(mine + (from - offset), piece.data() + (from - offset),
                                   static_cast<std::size_t>(to - from)) != 0) {
        refusal = format::detail::ChangedOnDiskError(PlayerAt(w.position));
        return refusal;
      }
    }
    std::memcpy(mine, piece.data(), piece.size());
    changed = true;
    return std::nullopt;
  };
  Status status = ReadInPieces(workingPath_, compare);
  if (status && !refusal) status = Errorf(msg::ErrorReadingOriginal, {*status});
  if (!status && seen != image_->size()) status = ChangedFileError();
  if (changed) {
    // Another program's saves are in the loaded data now; its list follows them.
    const std::vector<RecordIndexEntry> old = std::move(entries_);
    entries_ = BuildRecordIndex(*image_);
    DropNames();
    ++revision_;
    const bool sameRecords =
        old.size() == entries_.size() &&
        std::equal(old.begin(), old.end(), entries_.begin(), [](const auto& x, const auto& y) {
          return x.Start() == y.Start() && x.length == y.length;
        });
    if (!status && !sameRecords) status = ChangedFileError();
    // The changed marks follow the records taken in, or are dropped with a list that moved.
    if (changesKnown_ && FindChanges()) changesKnown_ = false;
  }
  return status;
}

Error PlayerDatabase::ChangedFileError() const {
  return Errorf(msg::FileChangedOnDisk, {std::string_view(workingPath_)});
}

void PlayerDatabase::CopyIntoImage(std::size_t position, std::span<const std::uint8_t> bytes) {
  const RecordIndexEntry& e = entries_[position];
  const std::size_t count = std::min<std::size_t>(bytes.size(), image_->size() - e.Start());
  std::copy_n(bytes.begin(), count, image_->begin() + static_cast<std::ptrdiff_t>(e.Start()));
}

void PlayerDatabase::Reindex(std::size_t position) {
  RecordIndexEntry& e = entries_[position];
  e = IndexRecord(*image_, e.Start(), e.length);
  if (names_) names_->Update(position, *image_, e);
}

}  // namespace golvara::document
