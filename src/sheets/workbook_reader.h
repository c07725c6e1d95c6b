#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "sheets/namespace.h"
#include "sys/error.h"

namespace golvara::sheets {

// Whether `bytes` begin as a zip archive does, which is what an .xlsx workbook is; anything
// else is read as CSV.
bool LooksLikeWorkbook(std::span<const std::uint8_t> bytes);

// What a workbook may unpack to before it is refused: no real workbook comes near these, and a
// zip bomb or an endless sheet is stopped before it fills the memory.
struct WorkbookLimits {
  // All its parts unpacked together.
  std::uint64_t unpackedBytes = std::uint64_t{4} << 30;
  // Unpacked bytes per byte of the file, past the first kRatioFreeBytes: deflate reaches about
  // 1,000, real workbooks stay far below 100.
  std::uint64_t ratio = 200;
  std::uint64_t ratioFreeBytes = std::uint64_t{64} << 20;
  std::size_t parts = 10'000;
  // The CSV text the sheet's cells make.
  std::uint64_t textBytes = std::uint64_t{1} << 30;
};

// The most characters a cell holds, as in every spreadsheet program.
inline constexpr std::size_t kMaxCellCharacters = 32'767;

// Called now and then while the sheet is read, with the part of it done out of the whole;
// returning false cancels the reading (ImportCancelled).
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The first visible sheet of the workbook `bytes` as CSV text that CsvReader reads back as the
// same cells: each sheet row one line (a row missing from the sheet an empty line, so that line
// numbers are the sheet's row numbers), every row as wide as the header row, texts (shared,
// inline and formula results) as they stand, numbers in their shortest decimal form (a whole
// number without a point), TRUE and FALSE for truth values. A formula is never evaluated: its
// cell holds the value the spreadsheet saved with it. The zip archive is read from memory, each
// XML part streamed; a document type declaration is refused, so no entity is ever expanded.
Result<std::string> WorkbookAsCsv(std::span<const std::uint8_t> bytes,
                                  const ReadProgress& progress = {},
                                  const WorkbookLimits& limits = {});

}  // namespace golvara::sheets
