// The CSV reader and the import on any bytes. The reader's fields are valid UTF-8, its rows
// count up and its lines never go back, and writing its records out again and reading them
// back gives the same records. The import's plan, against a small generated database, only
// ever holds records of their stored length with no marker inside, in list order, and
// refusals of rows the file has.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "csv/csv_import.h"
#include "csv/csv_reader.h"
#include "document/document.h"
#include "fuzz_support.h"
#include "gen/generator.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

Records ReadAll(std::span<const std::uint8_t> bytes, char* separator = nullptr) {
  functions::CsvReader reader(bytes);
  if (separator != nullptr) *separator = reader.Separator();
  Records records;
  functions::CsvRecord record;
  std::size_t lastLine = 0;
  while (reader.Next(record)) {
    FUZZ_CHECK(record.row == records.size(), "rows do not count up one by one");
    FUZZ_CHECK(record.line > lastLine, "a record starts on a line before the last one");
    lastLine = record.line;
    std::vector<std::string> fields;
    for (const std::string_view field : record.fields) {
      FUZZ_CHECK(functions::IsValidUtf8(field), "a field is not valid UTF-8");
      fields.emplace_back(field);
    }
    records.push_back(std::move(fields));
  }
  return reader.Failure() ? Records{} : records;
}

// The records as CSV with `separator`, every field that could be misread quoted.
std::string Write(const Records& records, char separator) {
  std::string out;
  for (const auto& fields : records) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += separator;
      const std::string& f = fields[i];
      const bool quote = f.find_first_of("\",;\r\n") != std::string::npos ||
                         (fields.size() == 1 && f.empty()) ||
                         (out.empty() && f.rfind("\xEF\xBB\xBF", 0) == 0);
      if (quote) out += '"';
      for (const char c : f) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      if (quote) out += '"';
    }
    out += '\n';
  }
  return out;
}

const functions::PlayerDatabase& Database() {
  static const std::unique_ptr<functions::PlayerDatabase> db = [] {
    testgen::Options options;
    options.seed = 3;
    options.players = 6;
    const std::string path = "/tmp/golvara-fuzz-import-" + std::to_string(::getpid()) + ".fdi";
    FUZZ_CHECK(testgen::WriteDatabase(path, testgen::Generate(options).bytes),
               "cannot write the database");
    auto read = functions::PlayerDatabase::Read(path);
    std::remove(path.c_str());
    FUZZ_CHECK(read.ok(), "cannot read the generated database");
    return std::move(*read);
  }();
  return *db;
}

void CheckPlan(std::span<const std::uint8_t> csv) {
  const functions::PlayerDatabase& db = Database();
  const auto plan = functions::PlanCsvImport(db, csv);
  if (!plan) return;
  FUZZ_CHECK(plan->writes.size() == plan->players.size(), "writes and players differ");
  std::size_t last = 0;
  for (std::size_t i = 0; i < plan->writes.size(); ++i) {
    const functions::RecordWrite& w = plan->writes[i];
    FUZZ_CHECK(i == 0 || w.position > last, "writes are not in list order");
    last = w.position;
    FUZZ_CHECK(w.position < db.Count(), "a write past the list");
    const auto stored = db.Record(w.position);
    FUZZ_CHECK(w.bytes.size() == stored.size(), "a new record of another length");
    FUZZ_CHECK(!fuzzsupport::HasInnerMarker(w.bytes), "a marker inside a new record");
    FUZZ_CHECK(!std::equal(w.bytes.begin(), w.bytes.end(), stored.begin()),
               "a write that changes nothing");
    FUZZ_CHECK(std::equal(stored.begin(), stored.begin() + 5, w.bytes.begin()),
               "a write changes the marker or the Id");
    FUZZ_CHECK(!plan->players[i].changes.empty(), "a write without changes");
  }
  FUZZ_CHECK(plan->refusedRows <= plan->rows, "more refused rows than rows");
  for (const functions::ImportRefusal& r : plan->refusals) {
    FUZZ_CHECK(r.row >= 1 && r.row <= plan->rows, "a refusal of a row the file lacks");
  }
  FUZZ_CHECK(plan->writes.size() + plan->refusedRows <= plan->rows, "more players than rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  char separator = ',';
  const Records records = ReadAll(input, &separator);
  // A one-column header decides for a comma when written out again.
  if (!records.empty() && (separator == ',' || records.front().size() > 1)) {
    const std::string again = Write(records, separator);
    const Records reread =
        ReadAll({reinterpret_cast<const std::uint8_t*>(again.data()), again.size()});
    FUZZ_CHECK(reread == records, "the records written out again read differently");
  }
  CheckPlan(input);
  return 0;
}
