#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/namespace.h"
#include "document/document.h"
#include "document/record_diff.h"
#include "sys/error.h"

namespace golvara::csv {

// The CSV of every player of `database` in list order, to `filename` (ExportToCsv's logs and
// safety); refuses to write over a database (CheckCsvTarget).
Status ExportCsv(const PlayerDatabase& database, const std::string& filename);
// The same text handed to `sink` in pieces of about a megabyte, as WriteCsv of
// database.Players() hands it, made straight from the records' bytes.
Status WriteCsv(const PlayerDatabase& database,
                const std::function<Status(std::string_view piece)>& sink,
                bool byteOrderMark = false);
// ExportToCsv of database.Players(), made straight from the records' bytes; no target check.
Status ExportToCsv(const PlayerDatabase& database, const std::string& filename,
                   bool byteOrderMark = false);

// The same for a file read only to export it (ReadListedRecords): its text, and its export.
Status WriteCsv(const ListedRecords& records,
                const std::function<Status(std::string_view piece)>& sink,
                bool byteOrderMark = false);
Status ExportToCsv(const ListedRecords& records, const std::string& filename,
                   bool byteOrderMark = false);

// The players at `positions` of `database`, in that order, as a source for the CSV functions.
PlayerSource PlayersAt(const PlayerDatabase& database, std::vector<std::uint32_t> positions);

// Writes the CSV of the players at `positions` of `database`, in that order and in the format
// of the whole list's export, to `filename`; refuses to write over a database
// (CheckCsvTarget).
Status ExportCsvOf(const PlayerDatabase& database, std::vector<std::uint32_t> positions,
                   const std::string& filename);

}  // namespace golvara::csv
