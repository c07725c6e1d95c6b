#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "document/document.h"
#include "document/player_source.h"
#include "document/record_diff.h"
#include "sheets/namespace.h"
#include "sys/error.h"

namespace golvara::sheets {

// A sheet holds 1,048,576 rows: the header and this many players.
inline constexpr std::size_t kMaxWorkbookPlayers = 1'048'575;

// The texts a workbook shows the user inside the spreadsheet (the messages of its checks),
// each message rendered in the language of whoever wrote the workbook. English by default.
using MessageRenderer = std::function<std::string(const Error& message)>;

// Called after every few thousand players written, with the players done out of the whole.
using ExportProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Writes the `count` players of `source` to `filename` as an Office Open XML workbook: the
// CSV's columns and rows on a sheet "Players" (Id and names as text cells, numbers as number
// cells), the header frozen, with an autofilter, the columns as wide as their contents; each
// code column with a drop-down list of its table's names (on a hidden sheet "Lists"), each
// number column limited to its rule's range, so that the spreadsheet refuses a bad value as
// it is typed. Rows go to disk as they are written, so a million players take little memory.
// The file is written safely (a failed write leaves any previous file). Refuses more than
// kMaxWorkbookPlayers players.
Status ExportWorkbook(const PlayerSource& source, std::size_t count, const std::string& filename,
                      const MessageRenderer& render = {}, const ExportProgress& progress = {});
Status ExportWorkbook(const PlayerDatabase& database, const std::string& filename,
                      const MessageRenderer& render = {}, const ExportProgress& progress = {});
Status ExportWorkbook(const ListedRecords& records, const std::string& filename,
                      const MessageRenderer& render = {}, const ExportProgress& progress = {});

// Refuses a workbook written over `database`, its working copy or any other player database,
// as the CSV export does, in the workbook's words.
Status CheckWorkbookTarget(const std::string& output, const std::string& database);

}  // namespace golvara::sheets
