// The workbook reader on any bytes: it either refuses them with a message or gives CSV text
// that the CSV reader reads back whole, every row no wider than the sheet allows. Limits far
// below the real ones keep each run small; a zip bomb meets them at once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "csv/csv_reader.h"
#include "fuzz_support.h"
#include "sheets/workbook_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  golvara::sheets::WorkbookLimits limits;
  limits.unpackedBytes = std::uint64_t{16} << 20;
  limits.ratioFreeBytes = std::uint64_t{1} << 20;
  limits.textBytes = std::uint64_t{8} << 20;
  const std::span<const std::uint8_t> input(data, size);
  std::uint64_t lastDone = 0;
  const auto csv = golvara::sheets::WorkbookAsCsv(
      input,
      [&](std::uint64_t done, std::uint64_t total) {
        FUZZ_CHECK(done <= total && done >= lastDone, "progress goes back or past its whole");
        lastDone = done;
        return true;
      },
      limits);
  if (!csv) {
    FUZZ_CHECK(!csv.error().message.empty(), "a refusal without a message");
    return 0;
  }
  const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(csv->data()),
                                           csv->size());
  functions::CsvReader reader(text);
  functions::CsvRecord record;
  std::size_t rows = 0;
  while (reader.Next(record)) {
    FUZZ_CHECK(record.fields.size() <= 16384, "a row wider than a sheet");
    ++rows;
  }
  FUZZ_CHECK(!reader.Failure(), "the reader refuses the text: " + reader.Failure()->message);
  FUZZ_CHECK(rows <= 1048576, "more rows than a sheet holds");
  return 0;
}
