#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/messages.h"
#include "document/namespace.h"
#include "document/player_names.h"
#include "document/player_source.h"
#include "document/record_index.h"
#include "format/player.h"
#include "sys/error.h"
#include "sys/files.h"

namespace golvara::document {

inline constexpr std::string_view kInvalidHeaderMessage = msg::InvalidHeader.text;
inline constexpr std::string_view kNoPlayersMessage = msg::NoPlayers.text;

// The message of a file too large for this machine's memory.
Error OutOfMemoryError(const std::string& path);

// New bytes for the record at a list position; as long as the stored record.
struct RecordWrite {
  std::size_t position = 0;
  models::Bytes bytes;
};

// Whether `error` says a comparison with the original was cancelled through its progress.
inline bool IsComparisonCancelled(const Error& error) {
  return error.Is(msg::CompareCancelled);
}

// Called now and then while the original is compared, with the bytes read so far out of the
// original's size; returning false cancels the comparison.
using CompareProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

class PlayerDatabase;

// Another database that a document's marks compare it with in place of its original: for each
// list position of the document, the position of its player there, paired as `diff A B` pairs
// them (PairPlayers of the patch library makes it).
struct ComparisonBase {
  static constexpr std::size_t kNotPaired = static_cast<std::size_t>(-1);
  // The file as chosen.
  std::string path;
  std::shared_ptr<const PlayerDatabase> database;
  // One entry per list position of the document; kNotPaired where `database` lacks the player.
  std::vector<std::size_t> pairedWith;
  // How many of `database`'s players the document does not hold.
  std::size_t onlyInBase = 0;
  // The record the player at `position` is compared with; nothing when it is not paired.
  std::optional<std::span<const std::uint8_t>> RecordFor(std::size_t position) const;
};

// Which players of a document differ from their original records, as CompareWithOriginal
// found them (or from another database's, as CompareWithBase did): a bit per player, their
// count, and what the original file was when read.
class ChangeMarks final {
 public:
  ChangeMarks() = default;
  // How many players differ.
  std::size_t ChangedCount() const { return count_; }

 private:
  friend class PlayerDatabase;
  std::vector<bool> changed_;
  std::size_t count_ = 0;
  FileStamp original_;
  // Set when compared with another database instead of the original.
  std::shared_ptr<const ComparisonBase> base_;
  // The document's revision they were compared at; marks of none are never put in use.
  std::optional<std::uint64_t> revision_;
};

// A loaded player database: the file the user chose, its working copy's bytes in one buffer
// and a compact index of the player records in it. Players are decoded from the bytes when
// asked for; nothing keeps a Player per record. Every write goes through here: the working
// copy is replaced safely, and the loaded data changes only after the file write succeeded.
// Not thread-safe: the editor changes it on its event thread only, and lets other threads
// read it (the const members; CompareWithOriginal and PrepareWrite are made for that) only
// while nothing changes it.
class PlayerDatabase final {
 public:
  // What opening a chosen file produced, with LoadPlayerFile's messages.
  struct OpenOutcome {
    // Derived as soon as the chosen file was read; empty before that.
    std::string toModifyFilename;
    // Set once the working copy passed the header test; it may hold no player.
    std::unique_ptr<PlayerDatabase> database;
    // The message to show, if the load failed.
    std::optional<Error> error;
    // Why no working copy could be made beside the chosen file (a read-only folder or file
    // system): the database then holds the chosen file's bytes and cannot be saved.
    std::optional<Error> copyRefused;
  };

  // Opens `chosenPath` as the editor does: reads it, creates the working copy beside it if it
  // does not exist yet, reads the working copy (or, when it made it, keeps the bytes it wrote
  // there), tests its header and indexes its players.
  // When the copy cannot be made and `readWithoutCopy` holds, the chosen file is opened as it
  // is, with the reason in `copyRefused`; else that is a failed open.
  static OpenOutcome Open(const std::string& chosenPath, bool readWithoutCopy = false);

  // Open for a database already read with Read: when its working copy does not exist yet, it
  // is written from the bytes in hand and `chosen` becomes the document of that copy, without
  // reading the file again; otherwise the same as Open(chosen->ChosenPath()).
  static OpenOutcome Open(std::unique_ptr<PlayerDatabase> chosen);

  // Reads the database at `path` as it stands, to read it only (SavePlayer and WriteRecords
  // refuse). Fails with "Error reading file: %v", the header message, or "No players found in
  // file".
  static Result<std::unique_ptr<PlayerDatabase>> Read(const std::string& path);

  // Reads the database at `path` to save into that file itself, with no working copy, as
  // UpdatePlayerInFile writes any file it is given: neither the header nor a player is
  // required. Fails with "error reading original file: %v".
  static Result<std::unique_ptr<PlayerDatabase>> ReadToSaveInPlace(const std::string& path);

  // Hands a large database's memory back to the system in pieces (ReleaseMemory), so that
  // freeing it on another thread keeps no other waiting for memory long.
  ~PlayerDatabase();
  PlayerDatabase(const PlayerDatabase&) = delete;
  PlayerDatabase& operator=(const PlayerDatabase&) = delete;

  // The file the user chose, and the working copy that saves write (empty when read only).
  const std::string& ChosenPath() const { return chosenPath_; }
  const std::string& WorkingPath() const { return workingPath_; }

  // How many players the list holds.
  std::size_t Count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The index entry of the player at a list position (which must be below Count()).
  const RecordIndexEntry& Entry(std::size_t position) const { return entries_[position]; }
  std::span<const RecordIndexEntry> Entries() const { return entries_; }
  // The record's bytes as the working copy holds them.
  std::span<const std::uint8_t> Record(std::size_t position) const;
  // The working copy's whole file.
  std::span<const std::uint8_t> Image() const { return *image_; }

  // The player at a list position, decoded from its record; RawData is a copy of the record
  // and Offset its place in the file.
  models::Player PlayerAt(std::size_t position) const;
  // The player's Id as upper-case hex, and its full name as decoded.
  std::string IdAt(std::size_t position) const;
  std::string FullNameAt(std::size_t position) const;
  // The first list position whose Id (and marker, when given) is `id` (`begin`), hex digits in
  // either case.
  std::optional<std::size_t> Find(std::string_view id, std::string_view begin = {}) const;
  // Visits every player in list order; the Player passed in lives only for the call.
  void ForEachPlayer(const PlayerVisitor& visit) const;
  // Every player's names, decoded at the first call (from any thread) and kept up to date by
  // saves.
  const PlayerNames& Names() const;
  // Whether the names buffer has been built (opening a file does not build it).
  bool NamesBuilt() const { return namesReady_.load(std::memory_order_acquire) != nullptr; }
  // Counts the changes to the loaded data (saves and writes), for caches built on it.
  std::uint64_t Revision() const { return revision_; }

  // Saves `player` into the record at `position`, as UpdatePlayerInFile re-encodes it, at the
  // record's own place: refused when the file no longer holds that record as loaded or when
  // an edit lies outside the record. Other programs' changes to other records are kept. The
  // save holds one copy of the file.
  Status SavePlayer(std::size_t position, const models::Player& player);
  // The write SavePlayer makes of `player` at `position`, checked as SavePlayer checks it and
  // written by neither (WriteRecords or PrepareWrite write it as SavePlayer would).
  Result<RecordWrite> SaveWrite(std::size_t position, const models::Player& player) const;
  // Writes several records in one safe write of the working copy: all of them or none, under
  // the same rules as SavePlayer.
  Status WriteRecords(std::span<const RecordWrite> writes);

  // Records PrepareWrite wrote into the working copy, for CommitWrite to take in.
  struct PreparedWrite {
    // In file order, one per position.
    std::vector<RecordWrite> writes;
    // Whether each written record then differs from its original, when the changes are known
    // and the original could be read as it was compared.
    std::optional<std::vector<bool>> marks;
    // Nothing was written because another program changed the working copy since it was
    // loaded: WriteRecords, which takes those changes in first, has to do this write.
    bool changedOnDisk = false;
    std::uint64_t revision = 0;
    // The written records' index entries, one per write, made beside the write so that the
    // commit only puts them in place; empty when the commit has to make them.
    std::vector<RecordIndexEntry> entries;
    // A write of many records (more than an eighth of the players, each as long as the record
    // it replaces) keeps the image it wrote, with the index entries of every player and, where
    // the marks are known, every player's mark and their count: the commit swaps them in for
    // the loaded ones instead of copying each record, and hands back here what they replaced
    // (with the names it drops), for the caller to free where that takes no frame. Null for a
    // write of a few records, which the commit copies in.
    std::shared_ptr<models::Bytes> image;
    std::vector<RecordIndexEntry> allEntries;
    std::optional<std::vector<bool>> allMarks;
    std::size_t changedCount = 0;
    std::unique_ptr<PlayerNames> names;
    // Whether the commit takes in the image, index and marks made here and nothing of the
    // writes' bytes (which the caller may then move elsewhere before the commit).
    bool Swaps() const { return image != nullptr; }
  };
  // The file half of WriteRecords: the same checks, the writers' lock and one safe write of the
  // working copy with the records replaced, leaving the loaded data as it is, and the written
  // records compared with their originals. It only reads the document, so another thread may
  // run it while this one goes on reading, as long as nothing changes the document until
  // CommitWrite took the result in.
  Result<PreparedWrite> PrepareWrite(std::vector<RecordWrite> writes) const;
  // The loaded-data half: puts what PrepareWrite wrote into the loaded data. Refused, changing
  // nothing, when the document changed after the write was prepared. A write that Swaps()
  // leaves the replaced image, index, marks and names in `written`.
  Status CommitWrite(PreparedWrite& written);
  // The record at `position` as the untouched chosen file stores it, read from that file.
  // Refused with "the original file ... was changed on disk since it was read" once the file's
  // size or last write differs from what the comparison (or, before any, the first such read)
  // saw, and with "... is not at the same place in the original file" when the record's key is
  // not there.
  Result<models::Bytes> OriginalRecord(std::size_t position) const;
  // The original records at several positions, in their order, read in one pass over the
  // file: all of them, or OriginalRecord's first error.
  Result<std::vector<models::Bytes>> OriginalRecords(std::span<const std::size_t> positions) const;

  // The players that differ from the original, computed without changing the document, so it
  // may run on another thread while the event thread reads the document (nobody writes it
  // meanwhile). The original is read in pieces of `pieceSize` bytes, and only a bit per
  // player is kept. `progress(done, total)` returning false cancels (IsComparisonCancelled).
  // Fails when the original cannot be read ("error reading original file: ...") or does not
  // hold the working copy's records at their places ("... does not hold the players of ...").
  Result<ChangeMarks> CompareWithOriginal(const CompareProgress& progress = {}) const;
  Result<ChangeMarks> CompareWithOriginal(const CompareProgress& progress,
                                          std::size_t pieceSize) const;
  // The players that differ from their paired records in `base` (every player `base` does not
  // hold differs), computed in memory and, like CompareWithOriginal, without changing the
  // document. Fails when `base` was paired with another list.
  Result<ChangeMarks> CompareWithBase(std::shared_ptr<const ComparisonBase> base,
                                      const CompareProgress& progress = {}) const;
  // Puts marks computed by CompareWithOriginal (or CompareWithBase) in use and keeps them up to
  // date on every write from then on, against what they were compared with; fast (a move),
  // event thread. Marks computed before a later change of the loaded data leave the changes
  // unknown.
  void InstallChanges(ChangeMarks marks);
  // CompareWithOriginal (CompareWithBase while the marks compare with another database), then
  // InstallChanges; on failure the changes are unknown.
  Status FindChanges();
  // The other database the marks compare with; nullptr while they compare with the original.
  const ComparisonBase* ComparedWith() const { return base_.get(); }
  // The record the marks compare the player at `position` with: its original record, or its
  // paired record in the other database (nothing when that database lacks the player).
  Result<std::optional<models::Bytes>> ComparedRecord(std::size_t position) const;
  // Whether FindChanges succeeded (and no later change of the file on disk undid that).
  bool ChangesKnown() const { return changesKnown_; }
  // Whether the record at `position` differs from the original (or the other database the marks
  // compare with); false while changes are unknown.
  bool IsChanged(std::size_t position) const {
    return changesKnown_ && position < changed_.size() && changed_[position];
  }
  // How many players differ from what the marks compare with; 0 while changes are unknown.
  std::size_t ChangedCount() const { return changesKnown_ ? changedCount_ : 0; }

  // A source of the players in list order, for the CSV functions.
  PlayerSource Players() const;

 private:
  PlayerDatabase(std::string chosenPath, std::string workingPath, models::Bytes file);
  // The checks WriteRecords and PrepareWrite make before writing: a working copy, positions in
  // the list, and new bytes a save would take.
  Status CheckWrites(std::span<const RecordWrite> writes) const;
  // Writes the records into the working copy under the writers' lock.
  Status WriteLocked(std::span<const RecordWrite> writes);
  // Takes other programs' changes of the working copy into the loaded data, refusing when they
  // touched a record to write or changed the file's size or records.
  Status TakeChangesFromDisk(std::span<const RecordWrite> writes);
  Error ChangedFileError() const;
  // Copies `bytes` over the record at `position` in the buffer.
  void CopyIntoImage(std::size_t position, std::span<const std::uint8_t> bytes);
  // Renews the index entry and the names of the record at `position` from the buffer.
  void Reindex(std::size_t position);
  // Hands `visit` the original of each record at `positions` (an index into `positions` and
  // the original bytes, or nothing where the original does not hold the record at its place
  // under its key), reading the chosen file in file order, a few records per read. Fails when
  // the file cannot be read or no longer is what the marks were compared with.
  Status VisitOriginals(
      std::span<const std::size_t> positions,
      const std::function<Status(std::size_t, std::optional<std::span<const std::uint8_t>>)>& visit)
      const;
  // Renews the changed marks of the written positions against the original; the changes
  // become unknown when the original cannot be read as it was compared.
  void MarkChanges(std::span<const RecordWrite> writes);

  std::string chosenPath_;
  std::string workingPath_;
  std::shared_ptr<models::Bytes> image_;
  std::vector<RecordIndexEntry> entries_;
  // Built at the first call of Names, from whichever thread reads the document; dropped only
  // where it changes.
  mutable std::mutex namesBuilding_;
  mutable std::unique_ptr<PlayerNames> names_;
  mutable std::atomic<const PlayerNames*> namesReady_{nullptr};
  // Drops the names, to be decoded again when next asked for.
  void DropNames();
  // What the original file was when the installed marks (or, before any, the first original
  // record read) read it; a later read refuses a file that differs.
  mutable std::optional<FileStamp> originalStamp_;
  std::uint64_t revision_ = 0;
  std::vector<bool> changed_;
  std::size_t changedCount_ = 0;
  bool changesKnown_ = false;
  std::shared_ptr<const ComparisonBase> base_;
};

}  // namespace golvara::document
