#include "sheets/workbook_import.h"

#include "sheets/messages.h"
#include "sheets/workbook_reader.h"
#include "sys/files.h"

namespace golvara::sheets {

namespace {

// Progress in thousandths: reading the sheet takes the first half, the plan the second.
constexpr std::uint64_t kWhole = 1000;

template <typename Records>
Result<ImportPlan> Plan(const Records& records, std::span<const std::uint8_t> bytes,
                        const ImportProgress& progress, ImportKeeps keeps) {
  if (!LooksLikeWorkbook(bytes)) return PlanCsvImport(records, bytes, progress, keeps);
  const auto half = [&progress](std::uint64_t from, std::uint64_t done, std::uint64_t total) {
    return !progress ||
           progress(from + done * (kWhole / 2) / std::max<std::uint64_t>(total, 1), kWhole);
  };
  Result<std::string> csv = WorkbookAsCsv(
      bytes, [&](std::uint64_t done, std::uint64_t total) { return half(0, done, total); });
  if (!csv) return csv.error();
  const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(csv->data()),
                                           csv->size());
  const ImportProgress second = [&](std::uint64_t done, std::uint64_t total) {
    return half(kWhole / 2, done, total);
  };
  return PlanCsvImport(records, text, progress ? second : ImportProgress(), keeps);
}

}  // namespace

Result<ImportPlan> PlanImport(const PlayerDatabase& database, std::span<const std::uint8_t> bytes,
                              const ImportProgress& progress, ImportKeeps keeps) {
  return Plan(database, bytes, progress, keeps);
}

Result<ImportPlan> PlanImport(const ListedRecords& records, std::span<const std::uint8_t> bytes,
                              const ImportProgress& progress, ImportKeeps keeps) {
  return Plan(records, bytes, progress, keeps);
}

Result<ImportPlan> PlanImportFile(const PlayerDatabase& database, const std::string& path,
                                  const ImportProgress& progress) {
  const Result<models::Bytes> bytes = ReadWholeFile(path);
  if (!bytes) return Errorf(msg::ErrorReadingImport, {bytes.error()});
  return PlanImport(database, *bytes, progress);
}

}  // namespace golvara::sheets
