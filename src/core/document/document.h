#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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

// A loaded player database: the file the user chose, its working copy's bytes in one buffer
// and a compact index of the player records in it. Players are decoded from the bytes when
// asked for; nothing keeps a Player per record. Every write goes through here: the working
// copy is replaced safely, and the loaded data changes only after the file write succeeded.
// Not thread-safe: the editor changes it on its event thread only, and lets other threads
// read it (const members, none of them filling a cache) only while nothing changes it.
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
  };

  // Opens `chosenPath` as the editor does: reads it, creates the working copy beside it if it
  // does not exist yet, reads the working copy, tests its header and indexes its players.
  static OpenOutcome Open(const std::string& chosenPath);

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
  // Writes several records in one safe write of the working copy: all of them or none, under
  // the same rules as SavePlayer.
  Status WriteRecords(std::span<const RecordWrite> writes);

  // Records PrepareWrite wrote into the working copy, for CommitWrite to take in.
  struct PreparedWrite {
    // In file order, one per position.
    std::vector<RecordWrite> writes;
    // Nothing was written because another program changed the working copy since it was
    // loaded: WriteRecords, which takes those changes in first, has to do this write.
    bool changedOnDisk = false;
    std::uint64_t revision = 0;
  };
  // The file half of WriteRecords: the same checks, the writers' lock and one safe write of the
  // working copy with the records replaced, leaving the loaded data as it is. It only reads the
  // document, so another thread may run it while this one goes on reading, as long as nothing
  // changes the document until CommitWrite took the result in.
  Result<PreparedWrite> PrepareWrite(std::vector<RecordWrite> writes) const;
  // The loaded-data half: puts what PrepareWrite wrote into the loaded data. Refused, changing
  // nothing, when the document changed after the write was prepared.
  Status CommitWrite(const PreparedWrite& written);
  // The record at `position` as the untouched chosen file stores it; the chosen file is read at
  // the first call.
  Result<models::Bytes> OriginalRecord(std::size_t position) const;

  // Compares every record with the original (the chosen file, read once) and from then on keeps
  // the result up to date on every write: which players differ from their original record.
  // Fails, leaving the changes unknown, when the original cannot be read or does not hold the
  // working copy's records at their places.
  Status FindChanges();
  // Whether FindChanges succeeded (and no later change of the file on disk undid that).
  bool ChangesKnown() const { return changesKnown_; }
  // Whether the record at `position` differs from the original; false while changes are unknown.
  bool IsChanged(std::size_t position) const {
    return changesKnown_ && position < changed_.size() && changed_[position];
  }
  // How many players differ from the original; 0 while changes are unknown.
  std::size_t ChangedCount() const { return changesKnown_ ? changedCount_ : 0; }

  // A source of the players in list order, for the CSV functions.
  PlayerSource Players() const;

 private:
  PlayerDatabase(std::string chosenPath, std::string workingPath, models::Bytes file);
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
  // Reads the chosen file into original_ unless it was read already.
  Status LoadOriginal() const;
  // Whether the original holds the record at `position` at the same place, under the same key.
  bool OriginalHolds(std::size_t position) const;
  // Renews the changed mark of `position` against the original.
  void MarkChange(std::size_t position);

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
  mutable std::shared_ptr<const models::Bytes> original_;
  std::uint64_t revision_ = 0;
  std::vector<bool> changed_;
  std::size_t changedCount_ = 0;
  bool changesKnown_ = false;
};

}  // namespace golvara::document
