// The tool's fast paths read fields straight from the records' bytes: each must give exactly
// what decoding the players gives, on every kind of odd record the generator lays out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_import.h"
#include "csv/csv_listed.h"
#include "csv/csv_reader.h"
#include "document/document.h"
#include "document/edit_check.h"
#include "document/record_diff.h"
#include "format/reader.h"
#include "format/writer.h"
#include "gen/generator.h"
#include "temp_dir.h"

using namespace functions;
using models::Bytes;

namespace {

// Every awkward option on: short, overlapping, padded and marker-holding records beside
// ordinary ones.
class RecordBytesTest : public ::testing::Test {
 protected:
  // Read is enough here, as no test writes through the document. The file must exist first, so the
  // generated bytes are written before it is loaded.
  void SetUp() override {
    ASSERT_TRUE(testgen::WriteDatabase(path_, generated_.bytes));
    auto db = PlayerDatabase::Read(path_);
    ASSERT_TRUE(db) << db.error().message;
    db_ = std::move(*db);
  }

  // Must stay the first member: members are built in the order they are declared, and the
  // initialiser of path_ calls dir_.File.
  TempDir dir_;
  std::string path_ = dir_.File("players.fdi");
  testgen::Database generated_ = testgen::Generate(testgen::Options::Awkward(7, 400));
  std::unique_ptr<PlayerDatabase> db_;
};

// Runs a writer that hands out its text in pieces and joins them into one string. Each piece is
// copied at once, so the view need not outlive the call. The sink answers with an empty Status,
// meaning no error, and the writer itself must end without one.
std::string CsvOf(
    const std::function<Status(const std::function<Status(std::string_view)>&)>& write) {
  std::string text;
  EXPECT_FALSE(write([&text](std::string_view piece) {
    text += piece;
    return Status();
  }));
  return text;
}

// The export of the decoded players is the reference, and the one made from the document must
// match it to the byte, with and without the byte-order mark.
TEST_F(RecordBytesTest, TheExportFromBytesIsTheExportOfTheDecodedPlayers) {
  for (const bool bom : {false, true}) {
    const std::string decoded =
        CsvOf([&](const auto& sink) { return WriteCsv(db_->Players(), sink, bom); });
    const std::string fromBytes =
        CsvOf([&](const auto& sink) { return WriteCsv(*db_, sink, bom); });
    EXPECT_EQ(fromBytes, decoded) << "byte-order mark " << bom;
  }
  // Both ways are taken: most records are written from their bytes, a few are decoded.
  std::size_t fromBytes = 0;
  // One buffer of the longest row's size serves for every record, each row overwriting the one
  // before. Only the returned pointer matters here: null means the row could not be written from
  // the bytes.
  std::string line(kMaxCsvRow, '\0');
  for (std::size_t i = 0; i < db_->Count(); ++i) {
    fromBytes += functions::detail::WriteCsvRow(line.data(), db_->Record(i)) != nullptr ? 1u : 0u;
  }
  // These two bounds guard the test data. If no record needed decoding, or most of them did, the
  // comparison above would hardly exercise one of the two ways.
  EXPECT_GT(fromBytes, db_->Count() / 2);
  EXPECT_LT(fromBytes, db_->Count());
}

// Encoding the decoded player is the slow, certain answer; ReencodesToItself must give the same
// one from the record alone, for records that survive the round trip and for those that do not.
TEST_F(RecordBytesTest, ReencodingIsToldFromTheBytes) {
  for (std::size_t i = 0; i < db_->Count(); ++i) {
    const std::span<const std::uint8_t> record = db_->Record(i);
    const Bytes encoded = CreatePlayerBytes(db_->PlayerAt(i));
    // The form with both ends compares lengths too, so an encoding that is merely a prefix of the
    // record does not count as the same.
    const bool same = std::equal(encoded.begin(), encoded.end(), record.begin(), record.end());
    EXPECT_EQ(functions::detail::ReencodesToItself(record), same) << "player #" << i;
  }
}

TEST_F(RecordBytesTest, ChangeLinesFromBytesAreThoseOfDiffRecords) {
  // Random bytes changed after the key: numbers, codes, names, their stored lengths.
  std::mt19937 random(2026);
  for (std::size_t i = 0; i < db_->Count(); ++i) {
    const std::span<const std::uint8_t> before = db_->Record(i);
    for (int round = 0; round < 4; ++round) {
      Bytes after(before.begin(), before.end());
      // Round 0 changes one byte and round 3 up to four, since the same place may be drawn twice
      // or get its old value back.
      for (int k = 0; k <= round; ++k) {
        // Skips the three Begin bytes and the two Id bytes. For a record of 105 bytes the
        // remainder is 0 to 99, so the offset runs from 5 to 104. The record must be longer than 5
        // bytes.
        after[5 + random() % (after.size() - 5)] = static_cast<std::uint8_t>(random());
      }
      std::string want;
      const std::string begin = HexUpper(before.first(3));
      const std::string id = HexUpper(before.subspan(3, 2));
      for (const FieldChange& change : DiffRecords(before, after)) {
        want += ChangeLine(i, begin, id, change) + "\n";
      }
      // The lines for one record are appended to a single string, each with its own line end,
      // which is why the expected text adds one after every change.
      std::string got;
      AppendChangeLines(got, i, before, before, after);
      EXPECT_EQ(got, want) << "player #" << i;
    }
  }
}

TEST_F(RecordBytesTest, AListedFileHoldsTheDocumentsListAndFailsAsItsReadDoes) {
  // Read in order, the pages are handed back after the listing: the records read the same.
  for (const auto reading : {ReadOnlyFile::Reading::kAnyOrder, ReadOnlyFile::Reading::kInOrder}) {
    auto listed = ReadListedRecords(path_, reading);
    ASSERT_TRUE(listed) << listed.error().message;
    ASSERT_EQ(listed->Count(), db_->Count());
    for (std::size_t i = 0; i < db_->Count(); ++i) {
      EXPECT_EQ(listed->places[i].start, db_->Entry(i).Start());
      EXPECT_EQ(listed->places[i].length, db_->Entry(i).length);
      const auto record = listed->Record(i);
      const auto stored = db_->Record(i);
      EXPECT_TRUE(std::equal(record.begin(), record.end(), stored.begin(), stored.end())) << i;
    }
  }

  const std::string noHeader = dir_.File("no-header.fdi");
  const std::string noPlayer = dir_.File("no-player.fdi");
  const std::string empty = dir_.File("empty.fdi");
  ASSERT_TRUE(testgen::WriteDatabase(noHeader, Bytes(100, 0x20)));
  ASSERT_TRUE(testgen::WriteDatabase(noPlayer, testgen::WithHeader(Bytes(100, 0x20))));
  ASSERT_TRUE(testgen::WriteDatabase(empty, Bytes()));
  for (const std::string& path :
       {dir_.File("missing.fdi"), dir_.path(), noHeader, noPlayer, empty}) {
    const auto read = PlayerDatabase::Read(path);
    const auto mapped = ReadListedRecords(path);
    ASSERT_FALSE(read) << path;
    ASSERT_FALSE(mapped) << path;
    EXPECT_EQ(mapped.error().message, read.error().message);
  }
}

TEST_F(RecordBytesTest, AReadOnlyFileHoldsTheFilesBytes) {
  const std::string empty = dir_.File("empty.fdi");
  ASSERT_TRUE(testgen::WriteDatabase(empty, Bytes()));
  for (const std::string& path : {path_, empty}) {
    for (const auto reading : {ReadOnlyFile::Reading::kAnyOrder, ReadOnlyFile::Reading::kInOrder}) {
      auto file = ReadOnlyFile::Open(path, reading);
      ASSERT_TRUE(file) << file.error().message;
      const auto whole = ReadWholeFile(path);
      ASSERT_TRUE(whole);
      // Moved, it still holds the same bytes.
      ReadOnlyFile moved = std::move(*file);
      EXPECT_TRUE(std::ranges::equal(moved.Bytes(), *whole)) << path;
      // Handed back in parts and whole, too: they are read from the file again.
      moved.HandBack(0, whole->size() / 3);
      moved.HandBack(whole->size() / 3, whole->size() / 3 + 5000);
      EXPECT_TRUE(std::ranges::equal(moved.Bytes(), *whole)) << path;
      moved.HandBack(0, whole->size() + 1);
      EXPECT_TRUE(std::ranges::equal(moved.Bytes(), *whole)) << path;
    }
  }
  for (const std::string& path : {dir_.File("missing.fdi"), dir_.path()}) {
    const auto file = ReadOnlyFile::Open(path);
    ASSERT_FALSE(file) << path;
    EXPECT_EQ(file.error().message, ReadWholeFile(path).error().message);
  }
}

// The export of the database as rows of cells, to edit.
using Table = std::vector<std::vector<std::string>>;

// Writes rows back as CSV. A cell holding a quote, comma or line break is put in quotes with its
// own quotes doubled, so a"b becomes "a""b". Every row ends with lineEnd, the last one too.
std::string TextOf(const Table& table, std::string_view lineEnd) {
  std::string out;
  for (const auto& row : table) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      const bool quote = row[i].find_first_of("\",\r\n") != std::string::npos;
      if (!quote) {
        out += row[i];
        continue;
      }
      out += '"';
      for (const char c : row[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += lineEnd;
  }
  return out;
}

// The applied plan, with its finished records, is the reference. Two previews, one planned from
// the document and one from the listed file, must give the same refusals, counts and change lines
// without building any writes.
TEST_F(RecordBytesTest, APreviewShowsWhatTheAppliedPlanWould) {
  const std::string exported = CsvOf([&](const auto& sink) { return WriteCsv(*db_, sink); });
  Table table;
  {
    // The reader works on a view of the exported text, so that string has to stay alive and
    // unchanged until the last row is read.
    CsvReader reader({reinterpret_cast<const std::uint8_t*>(exported.data()), exported.size()});
    CsvRecord record;
    while (reader.Next(record)) table.emplace_back(record.fields.begin(), record.fields.end());
  }
  // Finds a column by its title in row 0. The title must be there: for an unknown one the result
  // is the row's width, one past the last cell.
  const auto column = [&table](std::string_view name) {
    return static_cast<std::size_t>(std::find(table[0].begin(), table[0].end(), name) -
                                    table[0].begin());
  };
  // Numbers alone (most rows), refused numbers, an impossible date, a name and a code.
  Table edited = table;
  // Row 0 holds the column titles and is left alone.
  for (std::size_t row = 1; row < edited.size(); ++row) {
    std::string& speed = edited[row][column("Speed")];
    // The remainder keeps the value below 100: 50 becomes 51 and 99 becomes 0. The result always
    // differs from the old value, so every row asks for a change.
    speed = std::to_string((std::stoi(speed) + 1) % 100);
    // The divisors overlap on purpose-built rows: row 77 gets both the refused number and 31
    // February, so one row can carry more than one problem.
    if (row % 7 == 0) edited[row][column("Passing")] = "120";
    if (row % 11 == 0) edited[row][column("DayOfBirth")] = "31";
    if (row % 11 == 0) edited[row][column("MonthOfBirth")] = "2";
    if (row % 13 == 0) edited[row][column("SurName")] = "Ab";
    if (row % 17 == 0) edited[row][column("Nationality")] = "ITALIA";
  }
  Table reversed = edited;
  // Starts after the titles, which must remain the first row for the columns to be found.
  std::reverse(reversed.begin() + 1, reversed.end());

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"unchanged", TextOf(table, "\n")},
      {"edited", TextOf(edited, "\n")},
      {"edited, CRLF", TextOf(edited, "\r\n")},
      {"edited, rows reversed", TextOf(reversed, "\n")},
  };
  auto listed = ReadListedRecords(path_);
  ASSERT_TRUE(listed) << listed.error().message;
  for (const auto& [name, text] : cases) {
    const std::span<const std::uint8_t> csv(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
    const auto applied = PlanCsvImport(*db_, csv);
    ASSERT_TRUE(applied) << name;
    // The new records are what the player with the row's values encodes to.
    for (std::size_t k = 0; k < applied->writes.size(); ++k) {
      ASSERT_FALSE(
          CheckRecordEdit(db_->Record(applied->writes[k].position), applied->writes[k].bytes))
          << name;
    }
    std::string want;
    for (const std::string& line : ChangeLines(*db_, *applied)) want += line + "\n";
    std::vector<std::string> refusals;
    for (const ImportRefusal& r : applied->refusals) refusals.push_back(RefusalLine(r));

    // With kChangedBytes the plan leaves its writes empty and gives the number of changed players
    // in changedPlayers, which is checked against the size of the applied plan's writes.
    const auto fromDocument = PlanCsvImport(*db_, csv, {}, ImportKeeps::kChangedBytes);
    const auto fromFile = PlanCsvImport(*listed, csv, {}, ImportKeeps::kChangedBytes);
    ASSERT_TRUE(fromDocument && fromFile) << name;
    for (const auto* preview : {&*fromDocument, &*fromFile}) {
      std::vector<std::string> previewRefusals;
      for (const ImportRefusal& r : preview->refusals) previewRefusals.push_back(RefusalLine(r));
      EXPECT_EQ(previewRefusals, refusals) << name;
      EXPECT_EQ(preview->rows, applied->rows) << name;
      EXPECT_EQ(preview->refusedRows, applied->refusedRows) << name;
      EXPECT_EQ(preview->changedPlayers, applied->writes.size()) << name;
      EXPECT_EQ(preview->matchedByOrder, applied->matchedByOrder) << name;
      EXPECT_TRUE(preview->writes.empty()) << name;
    }
    std::string shown;
    ForEachChangePiece(*listed, *fromFile, [&shown](std::string_view piece) { shown += piece; });
    EXPECT_EQ(shown, want) << name;
    // Without this the document's lines would be added to those of the listed file.
    shown.clear();
    ForEachChangePiece(*db_, *fromDocument, [&shown](std::string_view piece) { shown += piece; });
    EXPECT_EQ(shown, want) << name;
    // Makes sure the edited cases really produce both changes and refusals, as two empty results
    // would also agree. The unchanged export has nothing to write, so it is left out.
    if (name != "unchanged") {
      EXPECT_GT(applied->writes.size(), db_->Count() / 2) << name;
      EXPECT_GT(applied->refusedRows, 0u) << name;
    }
  }
}

}  // namespace
