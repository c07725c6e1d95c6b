#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "csv/csv_import.h"
#include "document/document.h"
#include "document/record_diff.h"
#include "sheets/namespace.h"
#include "sys/error.h"

namespace golvara::sheets {

// The plan of importing `bytes`, a CSV file or a workbook (told apart by content: a workbook
// is a zip archive), into `database`. A workbook's first visible sheet goes through the CSV
// import's own matching and checks as the cells WorkbookAsCsv gives, so both give the same
// changes, refusals and counts; its refusals name the sheet's row numbers as lines.
Result<ImportPlan> PlanImport(const PlayerDatabase& database, std::span<const std::uint8_t> bytes,
                              const ImportProgress& progress = {},
                              ImportKeeps keeps = ImportKeeps::kRecords);
Result<ImportPlan> PlanImport(const ListedRecords& records, std::span<const std::uint8_t> bytes,
                              const ImportProgress& progress = {},
                              ImportKeeps keeps = ImportKeeps::kRecords);

// PlanImport of the file at `path`; a file that cannot be read fails with "Error reading
// file: %v".
Result<ImportPlan> PlanImportFile(const PlayerDatabase& database, const std::string& path,
                                  const ImportProgress& progress = {});

}  // namespace golvara::sheets
