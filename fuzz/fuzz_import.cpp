// The CSV reader and the import on any bytes. The reader's fields are valid UTF-8, its rows
// count up and its lines never go back, writing its records out again and reading them back
// gives the same records, and reading each record beside the line of the one before gives what
// Next gives. The import's plan, against a small generated database, only ever holds records of
// their stored length with no marker inside, in list order, and refusals of rows the file has;
// its preview shows the same refusals and change lines.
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

// The records as CSV with `separator`, every field that could be misread quoted; where each
// field ends (its separator or "\n") goes to `ends` when given.
std::string Write(const Records& records, char separator,
                  std::vector<std::uint16_t>* ends = nullptr) {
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
      if (ends != nullptr) ends->push_back(static_cast<std::uint16_t>(out.size()));
    }
    out += '\n';
  }
  return out;
}

// Each record read beside the line of the record before: the same fields as Next's, and the
// line itself where it was passed over.
void CheckBeside(std::span<const std::uint8_t> bytes, const Records& records, char separator) {
  functions::CsvReader reader(bytes);
  functions::CsvRecord record;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (k == 0) {
      FUZZ_CHECK(reader.Next(record), "the header is not read again");
      continue;
    }
    std::vector<std::uint16_t> ends;
    const std::string line = Write({records[k - 1]}, separator, &ends);
    if (line.size() > 0xFFFF) return;
    // A line must be one line of the text.
    if (line.find('\n') + 1 != line.size()) {
      FUZZ_CHECK(reader.Next(record), "a record is not read again");
      continue;
    }
    std::size_t from = 0;
    std::size_t to = 0;
    const auto read = reader.NextBeside(line, ends, record, from, to);
    FUZZ_CHECK(read != functions::CsvReader::Beside::kNone, "a record is not read beside a line");
    if (read == functions::CsvReader::Beside::kSame) {
      FUZZ_CHECK(records[k] == records[k - 1], "a record passed over is not the line");
      continue;
    }
    const std::vector<std::string> fields(record.fields.begin(), record.fields.end());
    FUZZ_CHECK(fields == records[k], "a record read beside a line differs from Next's");
    FUZZ_CHECK(from <= to && to <= fields.size(), "the changed fields are not the record's");
    for (std::size_t i = 0; i < fields.size() && fields.size() == records[k - 1].size(); ++i) {
      FUZZ_CHECK((i >= from && i < to) || fields[i] == records[k - 1][i],
                 "a field said to be the line's differs from it");
    }
  }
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

  const auto preview = functions::PlanCsvImport(db, csv, {}, functions::ImportKeeps::kChangedBytes);
  FUZZ_CHECK(preview.ok(), "a preview fails where the plan does not");
  FUZZ_CHECK(preview->changedPlayers == plan->writes.size(), "a preview changes other players");
  FUZZ_CHECK(preview->refusals.size() == plan->refusals.size(), "a preview refuses other rows");
  std::string shown;
  functions::ForEachChangePiece(db, *preview, [&shown](std::string_view piece) { shown += piece; });
  std::string lines;
  for (const std::string& line : functions::ChangeLines(db, *plan)) lines += line + "\n";
  FUZZ_CHECK(shown == lines, "a preview shows other change lines");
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
  if (!records.empty()) CheckBeside(input, records, separator);
  CheckPlan(input);
  return 0;
}
