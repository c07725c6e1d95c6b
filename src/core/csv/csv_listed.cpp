#include "csv/csv_listed.h"

#include "format/reader.h"

#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace golvara::csv {

// The source keeps a reference to the database, which must outlive it, while copies of the source
// share one position list. Order and repeats are kept; a position past the end is skipped, judged
// at each visit and not when the source is made.
PlayerSource PlayersAt(const PlayerDatabase& database, std::vector<std::uint32_t> positions) {
  auto shared = std::make_shared<const std::vector<std::uint32_t>>(std::move(positions));
  return [&database, shared](const PlayerVisitor& visit) {
    for (const std::uint32_t position : *shared) {
      if (position < database.Count()) visit(database.PlayerAt(position));
    }
  };
}

Status ExportCsv(const PlayerDatabase& database, const std::string& filename) {
  if (auto refused = CheckCsvTarget(filename, database.ChosenPath())) return refused;
  return ExportToCsv(database, filename);
}

namespace {

// The CSV of the records `image.subspan(start(i), length(i))` for i below `count`.
template <typename Place>
Status WriteRecordsCsv(std::span<const std::uint8_t> image, std::size_t count, const Place& place,
                       const std::function<Status(std::string_view piece)>& sink,
                       bool byteOrderMark) {
  // The lines are written into one buffer, handed on whenever a megabyte is full.
  constexpr std::size_t kPieceSize = std::size_t{1} << 20;
  // A row starts only while fewer than kPieceSize bytes are held, so even at 1,048,575 bytes there
  // is still room for kMaxCsvRow more. `put` checks no bounds and relies on this.
  std::string buffer(kPieceSize + kMaxCsvRow, '\0');
  char* const begin = buffer.data();
  char* at = begin;
  auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  if (byteOrderMark) put(kUtf8ByteOrderMark);
  put(CsvHeader());
  put("\n");
  // A record the fast writer leaves is decoded, as the player list would decode it.
  models::Player player;
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    // Nothing checks the range here: start plus length must lie within the image.
    const auto [start, length] = place(i);
    const std::span<const std::uint8_t> record = image.subspan(start, length);
    // On null `at` has not moved, so the decoded row overwrites anything left there.
    if (char* end = detail::WriteCsvRow(at, record)) {
      at = end;
    } else {
      format::detail::DecodeRecordInto(player, models::RawBytes(record));
      line.clear();
      AppendCsvRow(line, player);
      if (line.size() > kMaxCsvRow) {
        // A row too long for the spare room bypasses the buffer, so the earlier rows must go out
        // first to keep list order.
        if (Status failure = sink({begin, static_cast<std::size_t>(at - begin)})) return failure;
        at = begin;
        if (Status failure = sink(line)) return failure;
        continue;
      }
      put(line);
    }
    if (static_cast<std::size_t>(at - begin) >= kPieceSize) {
      if (Status failure = sink({begin, static_cast<std::size_t>(at - begin)})) return failure;
      // The next rows overwrite the piece just handed on, so a sink must use or copy it before
      // returning.
      at = begin;
    }
  }
  // With no records this still delivers the header; right after a flush the last piece is empty.
  return sink({begin, static_cast<std::size_t>(at - begin)});
}

}  // namespace

Status WriteCsv(const PlayerDatabase& database,
                const std::function<Status(std::string_view piece)>& sink, bool byteOrderMark) {
  const std::span<const RecordIndexEntry> entries = database.Entries();
  return WriteRecordsCsv(
      database.Image(), entries.size(),
      [entries](std::size_t i) {
        return std::pair<std::uint64_t, std::uint64_t>{entries[i].Start(), entries[i].length};
      },
      sink, byteOrderMark);
}

Status WriteCsv(const ListedRecords& records,
                const std::function<Status(std::string_view piece)>& sink, bool byteOrderMark) {
  const RecordPlaces& places = records.places;
  return WriteRecordsCsv(
      records.file, places.size(),
      [&places](std::size_t i) {
        const RecordPlace place = places[i];
        return std::pair<std::uint64_t, std::uint64_t>{place.start, place.length};
      },
      sink, byteOrderMark);
}

Status ExportToCsv(const ListedRecords& records, const std::string& filename, bool byteOrderMark) {
  return ExportCsvText(filename, [&](const std::function<Status(std::string_view)>& sink) {
    return WriteCsv(records, sink, byteOrderMark);
  });
}

Status ExportToCsv(const PlayerDatabase& database, const std::string& filename,
                   bool byteOrderMark) {
  return ExportCsvText(filename, [&](const std::function<Status(std::string_view)>& sink) {
    return WriteCsv(database, sink, byteOrderMark);
  });
}

Status ExportCsvOf(const PlayerDatabase& database, std::vector<std::uint32_t> positions,
                   const std::string& filename) {
  // Checked before anything is written, so a refused target is left untouched.
  if (Status error = CheckCsvTarget(filename, database.ChosenPath())) return error;
  return ExportToCsv(PlayersAt(database, std::move(positions)), filename);
}

}  // namespace golvara::csv
