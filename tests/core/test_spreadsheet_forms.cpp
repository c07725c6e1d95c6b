// What spreadsheets make of the export's Ids and texts, and how the import pairs, refuses and
// explains rows after a spreadsheet changed them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_import.h"
#include "csv/csv_listed.h"
#include "csv/csv_reader.h"
#include "csv/spreadsheet_forms.h"
#include "document/document.h"
#include "gen/generator.h"
#include "temp_dir.h"

using namespace functions;
using models::Bytes;

namespace {

std::int32_t Id(std::string_view hex) {
  return static_cast<std::int32_t>(std::stoi(std::string(hex), nullptr, 16));
}

std::vector<std::int32_t> Ids(std::initializer_list<std::string_view> hex) {
  std::vector<std::int32_t> ids;
  for (const std::string_view h : hex) ids.push_back(Id(h));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::int32_t> Written(std::string_view cell) {
  std::vector<std::int32_t> ids = IdsSpreadsheetMayHaveWritten(cell);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Cells LibreOffice and Gnumeric wrote for Ids, in English and Italian, as shown or as stored.
TEST(SpreadsheetForms, CellsGiveTheIdsASpreadsheetMayHaveReadAsNumbersOrDates) {
  const struct {
    std::string_view cell;
    std::vector<std::int32_t> ids;
  } cases[] = {
      {"829", Ids({"0829"})},
      {"5", Ids({"0005", "5E00", "05E0"})},
      {"4200", Ids({"4200", "42E2"})},
      {"4.20E+03", Ids({"4200", "42E2"})},
      {"970000", Ids({"97E4"})},
      {"9.7E+05", Ids({"97E4"})},
      {"9,70E+05", Ids({"97E4"})},
      {"1.00E+05", Ids({"1E05", "01E5", "10E4"})},
      {"7E+020", Ids({"7E20"})},
      {"7e+20", Ids({"7E20"})},
      {"700000000000000000000", Ids({"7E20"})},
      {"6.9999999999999999999E+53", Ids({"7E53"})},
      {"4.0000000000000000001E+65", Ids({"4E65"})},
      {"9E+99", Ids({"9E99"})},
      {"2026/12/04", Ids({"4DEC"})},
      {"12/04/2026", Ids({"4DEC"})},
      {"04/12/2026", Ids({"4DEC"})},
      {"2026-12-04", Ids({"4DEC"})},
      {"04.12.26", Ids({"4DEC"})},
      {"2027/02/01", Ids({"1FEB"})},
      {"02/01/2027", Ids({"1FEB"})},
      // Left alone by the spreadsheet, or nothing it writes for an Id.
      {"42E2", {}},
      {"0829", {}},
      {"4DEC", {}},
      {"ABCD", {}},
      {"", {}},
      {"-5", {}},
      {"0.5", {}},
      {"1E100", {}},
      {"2026/12/14", {}},
      {"2026/11/04", {}},
      {"1.2.3.4", {}},
      {"12:30", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.cell), c.ids) << c.cell;
  // Zero is what a spreadsheet makes of every Id of value zero.
  const std::vector<std::int32_t> zero = Written("0.00E+00");
  EXPECT_EQ(zero.size(), 111u);
  for (const std::string_view id : {"0000", "0E00", "0E99", "00E0", "00E9"}) {
    EXPECT_NE(std::find(zero.begin(), zero.end(), Id(id)), zero.end()) << id;
  }
  EXPECT_EQ(Written("0"), zero);
}

TEST(SpreadsheetForms, Utf8ReadAsWindows1252IsFoundWithWhatItMeant) {
  const struct {
    std::string_view text;
    std::string_view seen;
    std::string_view meant;
  } found[] = {
      {"Jo\xC3\x83\xC2\xAB"
       "l",
       "\xC3\x83\xC2\xAB", "\xC3\xAB"},                            // Ã« for ë
      {"Niccol\xC3\x83\xC2\xB2", "\xC3\x83\xC2\xB2", "\xC3\xB2"},  // Ã² for ò
      {"D\xC3\xA2\xE2\x82\xAC\xE2\x84\xA2"
       "Amico",
       "\xC3\xA2\xE2\x82\xAC\xE2\x84\xA2", "\xE2\x80\x99"},     // â€™ for ’
      {"\xC3\x83\xC2\xA0 la", "\xC3\x83\xC2\xA0", "\xC3\xA0"},  // Ã + no-break space
  };
  for (const auto& f : found) {
    const std::optional<MisreadPiece> piece = FindUtf8ReadAsWindows1252(f.text);
    ASSERT_TRUE(piece) << f.text;
    EXPECT_EQ(piece->seen, f.seen);
    EXPECT_EQ(piece->meant, f.meant);
  }
  for (const std::string_view text : {"Jo\xC3\xAB"
                                      "l",
                                      "Rossi",
                                      "\xC3\x83"
                                      "A",
                                      "\xC3\x83", "\xC2\xAB\xC3\x83", ""}) {
    EXPECT_FALSE(FindUtf8ReadAsWindows1252(text)) << text;
  }
}

using Table = std::vector<std::vector<std::string>>;

testgen::RecordSpec Spec(std::string_view id, std::string_view surname) {
  testgen::RecordSpec spec;
  const std::int32_t value = Id(id);
  spec.id = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  spec.number = 10;
  spec.surname = testgen::EncodeName(surname).value();
  spec.fullName = testgen::EncodeName("Mario " + std::string(surname)).value();
  spec.roles = {9, 13, 0, 0, 0, 0};
  spec.playerType = 3;
  spec.day = 5;
  spec.month = 7;
  spec.year = 1985;
  spec.middle = Bytes(12, 0x55);
  spec.skills = {60, 61, 62, 63, 70, 71, 72, 73, 40, 50};
  spec.setPieces = {80, 81, 82, 83, 84};
  return spec;
}

std::span<const std::uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A database whose Ids spreadsheets turn into each other (42E2 and 4200; 00E1 and 0E12, both
// 0) or into a number or a date only one of them gives (0829, 4DEC, 97E4).
class SpreadsheetIdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes image;
    for (const auto& [id, name] : kPlayers) {
      const Bytes record = testgen::BuildRecord(Spec(id, name));
      image.insert(image.end(), record.begin(), record.end());
    }
    ASSERT_TRUE(testgen::WriteDatabase(path_, testgen::WithHeader(image)));
    auto db = PlayerDatabase::Read(path_);
    ASSERT_TRUE(db) << db.error().message;
    db_ = std::move(*db);
    std::string text;
    ASSERT_FALSE(WriteCsv(*db_, [&text](std::string_view piece) {
      text += piece;
      return Status();
    }));
    CsvReader reader(Span(text));
    CsvRecord record;
    while (reader.Next(record)) table_.emplace_back(record.fields.begin(), record.fields.end());
  }

  std::size_t Column(std::string_view name) const {
    return static_cast<std::size_t>(std::find(table_[0].begin(), table_[0].end(), name) -
                                    table_[0].begin());
  }

  // The table with each row's Id as `ids` gives it (row k for player k).
  Table WithIds(const std::vector<std::string>& ids) const {
    Table table = table_;
    for (std::size_t k = 0; k < ids.size(); ++k) table[k + 1][0] = ids[k];
    return table;
  }

  ImportPlan Plan(const Table& table, const std::string& before = {}) {
    std::string text = before;
    for (const auto& row : table) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) text += ',';
        text += row[i].find(',') == std::string::npos ? row[i] : "\"" + row[i] + "\"";
      }
      text += '\n';
    }
    auto plan = PlanCsvImport(*db_, Span(text));
    EXPECT_TRUE(plan) << plan.error().message;
    return plan ? std::move(*plan) : ImportPlan{};
  }

  static std::vector<std::string> Refusals(const ImportPlan& plan) {
    std::vector<std::string> lines;
    for (const ImportRefusal& r : plan.refusals) lines.push_back(RefusalLine(r));
    return lines;
  }

  static constexpr std::pair<std::string_view, std::string_view> kPlayers[] = {
      {"0829", "Rossi"},  {"42E2", "Bianchi"}, {"4200", "Neri"}, {"4DEC", "Verdi"},
      {"00E1", "Gialli"}, {"0E12", "Blu"},     {"97E4", "Viola"}};
  static constexpr std::string_view kHint =
      "the spreadsheet may have changed this Id; open the Id column as text, or use the .xlsx "
      "workbook";

  TempDir dir_;
  std::string path_ = dir_.File("players.fdi");
  std::unique_ptr<PlayerDatabase> db_;
  Table table_;
};

const std::vector<std::string> kAsSpreadsheetsWriteThem = {
    "829", "4.20E+03", "4200", "2026/12/04", "0", "0.00E+00", "9,70E+05"};

TEST_F(SpreadsheetIdsTest, AnUnchangedSheetInListOrderPairsEveryRowAndChangesNothing) {
  const ImportPlan plan = Plan(WithIds(kAsSpreadsheetsWriteThem));
  EXPECT_TRUE(plan.matchedByOrder);
  EXPECT_EQ(Refusals(plan), std::vector<std::string>{});
  EXPECT_EQ(plan.changedPlayers, 0u);
}

// Rows in list order whose Id another player's could have become too (4200 and 42E2, the two
// zeros) may have traded places: they may confirm their player but never change one.
TEST_F(SpreadsheetIdsTest, EditedRowsInListOrderLandOnlyWhereTheIdTellsThePlayer) {
  Table table = WithIds(kAsSpreadsheetsWriteThem);
  for (std::size_t k = 1; k < table.size(); ++k) table[k][Column("Speed")] = std::to_string(k);
  const ImportPlan plan = Plan(table);
  EXPECT_TRUE(plan.matchedByOrder);
  const std::string another = "a spreadsheet writes the Id ";
  EXPECT_EQ(Refusals(plan), (std::vector<std::string>{
                                "row 2 (line 3): Id \"4.20E+03\": " + another +
                                    "4200 of another player this way; " + std::string(kHint),
                                "row 3 (line 4): Id \"4200\": " + another +
                                    "42E2 of another player this way; " + std::string(kHint),
                                "row 5 (line 6): Id \"0\": " + another +
                                    "0E12 of another player this way; " + std::string(kHint),
                                "row 6 (line 7): Id \"0.00E+00\": " + another +
                                    "00E1 of another player this way; " + std::string(kHint)}));
  EXPECT_EQ(ChangeLines(*db_, plan), (std::vector<std::string>{
                                         "#0 BC0200:0829 Speed: 60 -> 1",
                                         "#3 BC0200:4DEC Speed: 60 -> 4",
                                         "#6 BC0200:97E4 Speed: 60 -> 7",
                                     }));
}

// An exact Id another one could have become is a doubt only in a file whose Ids a spreadsheet
// read as numbers, which a later row may show first.
TEST_F(SpreadsheetIdsTest, AnExactIdIsDoubtedOnlyWhereTheSpreadsheetReadIdsAsNumbers) {
  const auto edited = [this](const std::vector<std::string>& ids) {
    Table table = WithIds(ids);
    for (std::size_t k = 1; k < table.size(); ++k) table[k][Column("Speed")] = "9";
    return Plan(table);
  };
  // The Id column kept as text: every edit lands.
  ImportPlan plan = edited({"0829", "42E2", "4200", "4DEC", "00E1", "0E12", "97E4"});
  EXPECT_EQ(Refusals(plan), std::vector<std::string>{});
  EXPECT_EQ(plan.changedPlayers, 7u);

  // 0 for 00E1, after the exact 4200, shows the column was read as numbers.
  plan = edited({"0829", "42E2", "4200", "4DEC", "0", "0E12", "97E4"});
  EXPECT_TRUE(plan.matchedByOrder);
  EXPECT_EQ(Refusals(plan),
            (std::vector<std::string>{
                "row 3 (line 4): Id \"4200\": a spreadsheet writes the Id 42E2 of another player "
                "this way; " +
                    std::string(kHint),
                "row 5 (line 6): Id \"0\": a spreadsheet writes the Id 0E12 of another player "
                "this way; " +
                    std::string(kHint)}));
  EXPECT_EQ(plan.changedPlayers, 5u);
}

// A trimmed sheet goes by Id: a cell that is no Id, or that a spreadsheet may have made of
// another player's Id, is refused and never lands anywhere.
TEST_F(SpreadsheetIdsTest, RowsMatchedByIdAreRefusedWhenTheSpreadsheetMayHaveChangedTheirId) {
  Table table = {table_[0], table_[2], table_[3], table_[1], table_[1], table_[4]};
  table[1][0] = "4200";  // 42E2's row, as Gnumeric writes it
  table[3][0] = "829";
  for (std::size_t k = 1; k < table.size(); ++k) table[k][Column("Speed")] = "9";
  const ImportPlan plan = Plan(table);
  EXPECT_FALSE(plan.matchedByOrder);
  EXPECT_EQ(Refusals(plan),
            (std::vector<std::string>{
                "row 1 (line 2): Id \"4200\": a spreadsheet writes the Id 42E2 of another player "
                "this way; " +
                    std::string(kHint),
                "row 2 (line 3): Id \"4200\": a spreadsheet writes the Id 42E2 of another player "
                "this way; " +
                    std::string(kHint),
                "row 3 (line 4): Id \"829\": must be the four hex digits of a player's Id; " +
                    std::string(kHint)}));
  EXPECT_EQ(ChangeLines(*db_, plan), (std::vector<std::string>{"#0 BC0200:0829 Speed: 60 -> 9",
                                                               "#3 BC0200:4DEC Speed: 60 -> 9"}));
}

TEST_F(SpreadsheetIdsTest, WindowsCodePagesAreNamedInAWarningOrARefusal) {
  // Saved in Windows-1252: one warning, and the name read as it was meant.
  Table table = table_;
  table[1][Column("SurName")] = "Ro\xEBi";
  ImportPlan plan = Plan(table);
  ASSERT_EQ(plan.warnings.size(), 1u);
  EXPECT_EQ(plan.warnings[0].message,
            "the file is not valid UTF-8, so it was read as Windows-1252");
  EXPECT_EQ(ChangeLines(*db_, plan),
            std::vector<std::string>{"#0 BC0200:0829 SurName: Rossi -> Ro\xC3\xAB"
                                     "i"});

  // Opened as Windows-1252 and saved as UTF-8: the changed name is refused with the fix; the
  // file itself is UTF-8 and draws no warning.
  table = table_;
  table[1][Column("SurName")] =
      "Ro\xC3\x83\xC2\xAB"
      "i";
  table[2][Column("FullName")] = "Mario Bianchi";  // unchanged
  plan = Plan(table, "\xEF\xBB\xBF");
  EXPECT_TRUE(plan.warnings.empty());
  EXPECT_EQ(Refusals(plan),
            std::vector<std::string>{
                "row 1 (line 2): SurName \"Ro\xC3\x83\xC2\xAB"
                "i\": \"\xC3\x83\xC2\xAB\" is "
                "\"\xC3\xAB\" in UTF-8 read as Windows-1252: the spreadsheet opened the file as "
                "Windows-1252; export it with --bom, or use the .xlsx workbook"});
  EXPECT_EQ(plan.changedPlayers, 0u);
}

}  // namespace
