#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/namespace.h"
#include "document/record_index.h"
#include "format/player.h"
#include "sys/error.h"
#include "sys/files.h"

namespace golvara::document {

class PlayerDatabase;

// One field whose value differs between two versions of a player's record.
struct FieldChange {
  std::string_view field;  // the CSV column name (PlayerType once, YearOfBirth for the year),
                           // or RawData
  std::string oldValue;    // as `show` writes values; upper-case hex for RawData
  std::string newValue;
};

// The changes from the record `before` to the record `after` of one player (same Begin and
// Id, same length), one per field whose value differs, in CSV column order. When the bytes
// differ where no field shows it, one RawData change holding both records in upper-case hex.
// Nothing when the bytes are equal.
std::vector<FieldChange> DiffRecords(std::span<const std::uint8_t> before,
                                     std::span<const std::uint8_t> after);

// "#INDEX BEGIN:ID FIELD: OLD -> NEW", INDEX being the 0-based list position.
std::string ChangeLine(std::size_t index, std::string_view begin, std::string_view id,
                       const FieldChange& change);

// Appends the lines ChangeLine gives for DiffRecords(before, after), each ended by "\n", with
// the Begin and Id of `key` (a record of the player). Made straight from the bytes for records
// the decoder reads every field of from its own place; others go through DiffRecords.
void AppendChangeLines(std::string& out, std::size_t index, std::span<const std::uint8_t> key,
                       std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);

// A database file read only to compare it or preview an import: its bytes, mapped where the
// system can (ReadOnlyFile), and where its player records lie in list order, without
// PlayerDatabase's index, so that two files fit in memory beside each other.
struct ListedRecords {
  std::string path;
  ReadOnlyFile source;
  std::span<const std::uint8_t> file;  // source's bytes
  RecordPlaces places;

  std::size_t Count() const { return places.size(); }
  std::span<const std::uint8_t> Record(std::size_t position) const {
    const RecordPlace place = places[position];
    return std::span<const std::uint8_t>(file).subspan(place.start, place.length);
  }
};

// Reads `path` as PlayerDatabase::Read does, failing with the same messages. With
// Reading::kInOrder the file's pages are read in as the records are listed and handed back
// once they are (ReadOnlyFile::HandBack), so that listing a second file does not hold the
// first in memory; a later walk reads them in again.
Result<ListedRecords> ReadListedRecords(
    const std::string& path, ReadOnlyFile::Reading reading = ReadOnlyFile::Reading::kAnyOrder);

// CheckListsPair and DiffLines of two files read so; the lines go to `visit` in pieces of whole
// lines, each ended by "\n". Both walk the two files in list order and hand back the pages
// that lie behind the walk, so two large files need not be in memory whole.
Status CheckListsPair(const ListedRecords& original, const ListedRecords& edited);
void ForEachDiffPiece(const ListedRecords& original, const ListedRecords& edited,
                      const std::function<void(std::string_view piece)>& visit);

// Refuses two lists that do not pair up position by position: another count, or another
// Begin and Id at a position. The message names both files.
Status CheckListsPair(const PlayerDatabase& original, const PlayerDatabase& edited);

// Every change line from `original` to `edited` (lists that pair up), players in list order.
std::vector<std::string> DiffLines(const PlayerDatabase& original, const PlayerDatabase& edited);

}  // namespace golvara::document
