// Importing a CSV file: matching rows to players, the checks on every changed value, and the
// exact record bytes an import writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "csv/csv_import.h"
#include "csv/csv_listed.h"
#include "csv/csv_reader.h"
#include "document/document.h"
#include "gen/generator.h"
#include "sys/files.h"
#include "temp_dir.h"

using namespace functions;
using models::Bytes;

namespace {

using Table = std::vector<std::vector<std::string>>;

// value() insists on a result, so a test name that the record encoding cannot hold stops the test
// instead of giving wrong bytes. The same helper makes the stored names and the bytes expected
// after an edit.
Bytes Name(std::string_view text) {
  return testgen::EncodeName(text).value();
}

// A record with known offsets: n = 5, a = 11, 12 middle bytes.
testgen::RecordSpec Spec(std::array<std::uint8_t, 2> id, std::string_view surname,
                         std::string_view fullName) {
  // Only the Id and the two names differ between records, so an expected line such as "Speed: 60
  // -> 99" can be written out by hand. The record length is 47 + n + a + 12, which is 75 for n = 5
  // and a = 11.
  testgen::RecordSpec spec;
  spec.id = id;
  spec.number = 10;
  spec.surname = Name(surname);
  spec.fullName = Name(fullName);
  spec.position = 4;
  spec.roles = {9, 13, 0, 0, 0, 19};  // 19 is no role: "Sconosciuto"
  spec.playerType = 3;
  spec.day = 5;
  spec.month = 7;
  spec.year = 1985;
  spec.middle = Bytes(12, 0x55);
  // The untouched 120 passes an import, while an edit to 121 is refused: the 0-99 rule is applied
  // to changed values.
  spec.skills = {60, 61, 62, 63, 70, 71, 72, 73, 40, 120};  // Handling 120: above the rule
  spec.foot = 1;
  spec.setPieces = {80, 81, 82, 83, 84};
  return spec;
}

// Players in list order: 00AB Rossi, 12CD Bianchi, 00AB Neri (a repeated Id), 3456 "=Verdi"
// (a name the export guards against formulas).
Bytes Database() {
  Bytes image;
  // Each full name has 11 characters, so a stays 11 and only the surname length n moves the
  // offsets: 5, 7, 4 and 6 in list order.
  for (const testgen::RecordSpec& spec :
       {Spec({0x00, 0xAB}, "Rossi", "Mario Rossi"), Spec({0x12, 0xCD}, "Bianchi", "Carlo Bianc"),
        Spec({0x00, 0xAB}, "Neri", "Ugo Nerissi"), Spec({0x34, 0x56}, "=Verdi", "Ivan =Verdi")}) {
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
  }
  return testgen::WithHeader(image);
}

// The export of a database as a table of cells.
Table Exported(const PlayerDatabase& db) {
  // Goes through the real exporter and reader, so row 0 is the header and the player at list
  // position i is row i + 1. A Status is true when it holds an error, hence EXPECT_FALSE for
  // success.
  std::string text;
  EXPECT_FALSE(WriteCsv(db, [&text](std::string_view piece) {
    text += piece;
    return Status();
  }));
  CsvReader reader({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  Table table;
  // One record is filled again by each Next call, so its fields are copied into strings before the
  // next one is read.
  CsvRecord record;
  while (reader.Next(record)) table.emplace_back(record.fields.begin(), record.fields.end());
  return table;
}

// nth counts from 0 among columns of the same name and drops only on a match, since the name is
// compared first. With nth = 1 the first "PlayerType" lowers it to 0 and the second is returned. A
// missing name fails the test but still returns column 0, so the caller goes on.
std::size_t ColumnOf(const Table& table, std::string_view name, std::size_t nth = 0) {
  for (std::size_t i = 0; i < table[0].size(); ++i) {
    if (table[0][i] == name && nth-- == 0) return i;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// Rows count as in the table, with the header as row 0. Of two columns with one name this reaches
// the first; the second needs ColumnOf with nth = 1.
void Set(Table& table, std::size_t row, std::string_view column, std::string value) {
  table[row][ColumnOf(table, column)] = std::move(value);
}

// CSV text for `table`, quoting where needed.
std::string Text(const Table& table, char separator = ',', std::string_view lineEnd = "\n") {
  // Every row gets the line end, the last one too, so a test that wants a file without a final one
  // has to cut it off.
  std::string out;
  for (const auto& row : table) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += separator;
      const std::string& cell = row[i];
      // The separator in use decides what is quoted: a comma stays bare in a semicolon file. Quote
      // marks inside a quoted cell are doubled, so 5"7 becomes "5""7".
      if (cell.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) {
        out += cell;
        continue;
      }
      out += '"';
      for (const char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += lineEnd;
  }
  return out;
}

// A view into the string, with no copy. Passing a temporary, as in Span(Text(table)), works
// because it lives until the whole call expression ends; a span kept longer would dangle.
std::span<const std::uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Each test gets a fresh file of the four players, the database read from it and its export as an
// editable table. A test typically changes cells, plans the import of the resulting text and
// compares the planned writes with db_, through which no test writes.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ASSERT macros end SetUp on failure and GoogleTest then skips the test body, so tests may
    // use db_ and table_ without checking them.
    ASSERT_TRUE(testgen::WriteDatabase(path_, original_));
    auto db = PlayerDatabase::Read(path_);
    ASSERT_TRUE(db) << db.error().message;
    db_ = std::move(*db);
    table_ = Exported(*db_);
  }

  // For files that must give a plan: a failure marks the test and yields an empty plan, so the
  // checks that follow still run. Tests that expect a failure call PlanCsvImport directly.
  ImportPlan Plan(const std::string& text) {
    auto plan = PlanCsvImport(*db_, Span(text));
    EXPECT_TRUE(plan) << plan.error().message;
    return plan ? std::move(*plan) : ImportPlan{};
  }

  // Turned into their display lines, so one comparison covers row, line, column, value and rule,
  // and a mismatch prints readable text.
  std::vector<std::string> Refusals(const ImportPlan& plan) {
    std::vector<std::string> lines;
    for (const ImportRefusal& r : plan.refusals) lines.push_back(RefusalLine(r));
    return lines;
  }

  TempDir dir_;
  // Members are built in the order they are declared, so dir_ has to stand before path_, which
  // asks it for a file name.
  std::string path_ = dir_.File("players.fdi");
  Bytes original_ = Database();
  std::unique_ptr<PlayerDatabase> db_;
  Table table_;
};

// The stored record at list position `i`, with bytes replaced at record offsets.
Bytes Patched(const PlayerDatabase& db, std::size_t i, const std::map<std::size_t, Bytes>& at) {
  // The result keeps the stored length, and bytes not named in the map stay as stored, so
  // comparing a planned write with it also proves that no other byte changed. Offsets count from
  // the start of the record, and each patch must fit inside it.
  const auto record = db.Record(i);
  Bytes out(record.begin(), record.end());
  for (const auto& [offset, bytes] : at) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return out;
}

// Values equal to the stored ones are not judged: Handling 120 and the role "Sconosciuto" would be
// refused as edits but pass here. The repeated Id 00AB is no obstacle either, because all four
// rows stand in list order.
TEST_F(ImportTest, AnUnchangedExportChangesNothingInAnyDialect) {
  const std::string plain = Text(table_);
  // In turn: commas with LF, semicolons with CRLF, semicolons behind a UTF-8 byte-order mark, and
  // the first text without its last line end.
  for (const std::string& text :
       {plain, Text(table_, ';', "\r\n"), "\xEF\xBB\xBF" + Text(table_, ';'),
        std::string(plain.begin(), plain.end() - 1)}) {
    const ImportPlan plan = Plan(text);
    EXPECT_TRUE(plan.matchedByOrder);
    EXPECT_EQ(plan.rows, 4u);
    EXPECT_TRUE(plan.writes.empty());
    EXPECT_EQ(Refusals(plan), std::vector<std::string>{});
    EXPECT_TRUE(plan.warnings.empty());
  }
}

// Names a spreadsheet would read as values, or that begin with a quote mark, come back from
// the export whether the spreadsheet kept the export's leading quote mark or took it off.
TEST(ImportGuards, GuardedNamesComeBackKeptOrTakenOff) {
  // Uses a database of its own, as the fixture has no names that look like numbers, fractions or
  // times, or that start with a quote mark.
  TempDir dir;
  const std::string path = dir.File("values.fdi");
  Bytes image;
  for (const testgen::RecordSpec& spec :
       {Spec({0x00, 0x01}, "0012", "1E05 Rossi"), Spec({0x00, 0x02}, "'Ross", "3/4 Bianchi"),
        Spec({0x00, 0x03}, "Verdi", "12:30")}) {
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
  }
  ASSERT_TRUE(testgen::WriteDatabase(path, testgen::WithHeader(image)));
  auto db = PlayerDatabase::Read(path);
  ASSERT_TRUE(db) << db.error().message;
  const Table exported = Exported(**db);
  // Checks first that the export did add a guard; without one, the cases below would not test its
  // removal. A name that already starts with a quote mark gets a second one.
  ASSERT_EQ(exported[1][ColumnOf(exported, "SurName")], "'0012");
  ASSERT_EQ(exported[2][ColumnOf(exported, "SurName")], "''Ross");

  Table takenOff = exported;
  for (std::size_t row = 1; row < takenOff.size(); ++row) {
    for (std::string& cell : takenOff[row]) {
      // One quote mark is removed, not all of them: "''Ross" turns into the stored name "'Ross",
      // and "'0012" into "0012".
      if (cell.starts_with('\'')) cell.erase(0, 1);
    }
  }
  struct Case {
    const char* name;
    Table table;
  };
  for (const Case& c : {Case{"kept", exported}, Case{"taken off", takenOff}}) {
    SCOPED_TRACE(c.name);
    auto plan = PlanCsvImport(**db, Span(Text(c.table)));
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_TRUE(plan->writes.empty());
    // GoogleTest evaluates the streamed message only when the check fails, so refusals[0] is read
    // only when there is one.
    EXPECT_TRUE(plan->refusals.empty()) << RefusalLine(plan->refusals[0]);
  }
  // A guarded edit is stored without its guard.
  Table edited = exported;
  // With its guard the cell has five characters, without it four like the stored "0012", so the
  // edit fits the stored length.
  Set(edited, 1, "SurName", "'0013");
  auto plan = PlanCsvImport(**db, Span(Text(edited)));
  ASSERT_TRUE(plan) << plan.error().message;
  ASSERT_EQ(plan->players.size(), 1u);
  ASSERT_EQ(plan->players[0].changes.size(), 1u);
  EXPECT_EQ(plan->players[0].changes[0].oldValue, "0012");
  EXPECT_EQ(plan->players[0].changes[0].newValue, "0013");
}

TEST(ImportEcho, CellsAreShownEscapedAndCut) {
  // 50 MiB in one cell, to show that a message stays short however large the cell is. 50 << 20 is
  // 52428800, the count expected in the refusal line below.
  const std::string big(50u << 20, 'x');
  struct Case {
    std::string cell;
    std::string shown;
    bool cut;
  };
  // The limit is 80 characters: 80 are shown whole, 81 give the first 80 and an ellipsis (bytes E2
  // 80 A6). The explicit length 9 keeps the zero byte, which would otherwise end the string.
  const Case cases[] = {
      {"Rossi", "Rossi", false},
      {std::string("a\0b\x1B[31m\x7F", 9), "a\\x00b\\x1B[31m\\x7F", false},
      {std::string(80, 'y'), std::string(80, 'y'), false},
      {std::string(81, 'y'), std::string(80, 'y') + "\xE2\x80\xA6", true},
      {big, std::string(80, 'x') + "\xE2\x80\xA6", true},
  };
  for (const Case& c : cases) {
    // Only the start of the cell is traced, or a failure in the last case would print 50 MiB.
    SCOPED_TRACE(c.cell.substr(0, 20));
    EXPECT_EQ(EchoedCell(c.cell), c.shown);
    EXPECT_EQ(EchoIsCut(c.cell), c.cut);
  }
  // Characters, not bytes, are counted, and none is split.
  std::string accented;
  // Each letter takes two bytes: 100 characters are 200 bytes, and the cut after 80 characters
  // falls at byte 160. Counting bytes would cut after 40 letters.
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA8";  // è
  EXPECT_EQ(CellCharacters(accented), 100u);
  std::string first80;
  for (int i = 0; i < 80; ++i) first80 += "\xC3\xA8";
  EXPECT_EQ(EchoedCell(accented), first80 + "\xE2\x80\xA6");

  // A cut cell also gets its full character count in the line; an uncut one, such as "150" further
  // down, does not.
  ImportRefusal refusal{3, 4, "SurName", big, Errorf(msg::NameRequired)};
  EXPECT_EQ(RefusalLine(refusal), "row 3 (line 4): SurName \"" + std::string(80, 'x') +
                                      "\xE2\x80\xA6\" (52428800 characters): a name is required");
}

TEST_F(ImportTest, EditedCellsGiveExactlyTheEditedBytes) {
  // Offsets in a record with n = 5 / 7 / 4 / 6 and a = 11.
  Set(table_, 1, "Speed", "99");
  Set(table_, 1, "Nationality", "FRANCIA");
  Set(table_, 1, "SurName", "Ros");           // shorter: padded with 0x41
  Set(table_, 1, "FullName", "Mario Verdi");  // the stored length
  Set(table_, 1, "Number", "010");            // the same number written otherwise
  Set(table_, 2, "YearOfBirth", "1990");
  Set(table_, 4, "SurName", "'=Rosa");  // guarded: stored without the "'"
  Set(table_, 4, "Role6", "Regista");   // was Sconosciuto
  const ImportPlan plan = Plan(Text(table_));
  EXPECT_EQ(Refusals(plan), std::vector<std::string>{});
  // One write for each changed player: row 3 is untouched, so rows 1, 2 and 4 give writes for list
  // positions 0, 1 and 3.
  ASSERT_EQ(plan.writes.size(), 3u);

  const std::size_t n0 = 5;
  const std::size_t a = 11;
  // 47 + 5 + 11 + 12 = 75 bytes. Speed is found from the end of the record, at 75 - 18 = 57, while
  // the names and codes are found from the start and shift with the name lengths.
  const std::size_t l0 = 47 + n0 + a + 12;
  EXPECT_EQ(plan.writes[0].position, 0u);
  // With n0 = 5 and a = 11 the surname fills bytes 8 to 12, the full name starts at byte 15 and
  // the nationality code is byte 34. "Ros" leaves two surname bytes over, both filled with 0x41.
  EXPECT_EQ(plan.writes[0].bytes,
            Patched(*db_, 0,
                    {{l0 - 18, {99}},
                     {18 + n0 + a, {*models::Nations.Search("FRANCIA")}},
                     {8, {Name("Ros")[0], Name("Ros")[1], Name("Ros")[2], 0x41, 0x41}},
                     {10 + n0, Name("Mario Verdi")}}));
  const std::size_t n1 = 7;
  // The year is stored low byte first: 1990 is 0x07C6, so C6 and then 07, from offset 24 + 7 + 11
  // = 42.
  EXPECT_EQ(plan.writes[1].bytes, Patched(*db_, 1, {{24 + n1 + a, {1990 & 0xFF, 1990 >> 8}}}));
  const std::size_t n3 = 6;
  // Five characters in a stored length of six, so one padding byte follows.
  Bytes rosa = Name("=Rosa");
  rosa.push_back(0x41);
  // Role6 lies at 12 + 6 + 11 + 5 = 34, behind both names, so it moves with their lengths.
  EXPECT_EQ(
      plan.writes[2].bytes,
      Patched(*db_, 3, {{8, rosa}, {12 + n3 + a + 5, {*models::PlayerTypes.Search("Regista")}}}));

  // The lines do not follow the order of the edits: Speed was set first and comes last for player
  // 0. Number is missing because "010" reads as the stored 10.
  const std::vector<std::string> lines = ChangeLines(*db_, plan);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "#0 BC0200:00AB SurName: Rossi -> Ros",
                       "#0 BC0200:00AB FullName: Mario Rossi -> Mario Verdi",
                       "#0 BC0200:00AB Nationality: ITALIA -> FRANCIA",
                       "#0 BC0200:00AB Speed: 60 -> 99",
                       "#1 BC0200:12CD YearOfBirth: 1985 -> 1990",
                       "#3 BC0200:3456 SurName: =Verdi -> =Rosa",
                       "#3 BC0200:3456 Role6: Sconosciuto -> Regista",
                   }));
}

// row counts table rows with the header as 0, and is also the row number the refusal must report.
struct RefusalCase {
  std::size_t row;
  std::string column;
  std::string value;
  std::string rule;  // a part of it
};

TEST_F(ImportTest, EveryRefusalNamesRowLineColumnValueAndRule) {
  // Each case breaks a rule with one changed cell: "Sconosciuto" is refused for Role5 although
  // Role6 already holds it. The last surname literal is split because "c" and "a" are hex digits
  // and would otherwise be read as part of the escape \x9D.
  const std::vector<RefusalCase> cases = {
      {1, "Number", "256", "Number must be between 0-255"},
      {1, "Number", "", "a value is required"},
      {1, "Speed", "100", "whole number between 0-99"},
      {1, "Handling", "121", "whole number between 0-99"},
      {1, "DayOfBirth", "32", "Day must be between 1-31"},
      {1, "MonthOfBirth", "13", "Month must be between 1-12"},
      {1, "YearOfBirth", "1899", "Year must be between 1900-9999"},
      {1, "Height", "99", "Height must be between 100-250"},
      {1, "Weight", "151", "Weight must be between 50-150"},
      {1, "Role1", "regista", "did you mean \"Regista\"?"},
      {1, "Nationality", "Italia", "Nations table"},
      {1, "Role5", "Sconosciuto", "PlayerTypes table"},
      {1, "PreferredFoot", "Left", "FootPreference table"},
      {1, "SurName", "Rossini", "at most 5 characters long (the stored length), not 7"},
      {1, "SurName", "Rosł", "character U+0142 cannot be stored"},
      {1, "SurName", "", "a name is required"},
      {1, "SurNameDigits", "6", "must be the stored length 5, which cannot change"},
      {1, "FullNameDigits", "10", "must be the stored length 11"},
      {1, "Position", "3", "Position cannot be changed"},
      // Bytes BC 02 00 inside the record would split it on the next load.
      {1, "SurName",
       "\xC3\x9D"
       "ca",
       "would put a record marker at byte 8"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.column + "=" + c.value);
    // A fresh copy for each case, so one bad cell does not carry over to the next.
    Table table = table_;
    Set(table, c.row, c.column, c.value);
    Set(table, 2, "Speed", "1");  // another row is applied all the same
    const ImportPlan plan = Plan(Text(table, ';'));
    ASSERT_EQ(plan.refusals.size(), 1u);
    const ImportRefusal& r = plan.refusals[0];
    EXPECT_EQ(r.row, c.row);
    EXPECT_EQ(r.line, c.row + 1);
    EXPECT_EQ(r.column, c.column);
    EXPECT_EQ(r.value, c.value);
    EXPECT_NE(r.rule.message.find(c.rule), std::string::npos) << r.rule;
    EXPECT_EQ(plan.refusedRows, 1u);
    ASSERT_EQ(plan.writes.size(), 1u);
    EXPECT_EQ(plan.writes[0].position, 1u);
  }
}

// Day 31 and month 2 each pass their own range check; only together do they show that there is no
// 31 February. The two edited cells give one refusal for the row, not one each.
TEST_F(ImportTest, ABirthDateTheCalendarLacksIsRefusedNamingThePlayer) {
  Set(table_, 1, "DayOfBirth", "31");
  Set(table_, 1, "MonthOfBirth", "2");
  Set(table_, 2, "DayOfBirth", "29");
  Set(table_, 2, "MonthOfBirth", "2");
  Set(table_, 2, "YearOfBirth", "1988");
  const ImportPlan plan = Plan(Text(table_));
  ASSERT_EQ(plan.refusals.size(), 1u);
  const ImportRefusal& r = plan.refusals[0];
  EXPECT_EQ(r.row, 1u);
  EXPECT_NE(r.rule.message.find("This date does not exist"), std::string::npos) << r.rule;
  EXPECT_NE(r.rule.message.find("Id=" + db_->IdAt(0)), std::string::npos) << r.rule;
  // A leap day of a leap year is a date.
  ASSERT_EQ(plan.writes.size(), 1u);
  EXPECT_EQ(plan.writes[0].position, 1u);
}

// Speed 90 is valid by itself but shares the row with two bad values, so it is dropped as well: a
// player gets the whole row or none of it.
TEST_F(ImportTest, ARowWithARefusedValueIsNotAppliedAtAll) {
  Set(table_, 1, "Speed", "90");
  Set(table_, 1, "Stamina", "150");
  Set(table_, 1, "Role1", "nessuno");
  const ImportPlan plan = Plan(Text(table_));
  EXPECT_TRUE(plan.writes.empty());
  // Counts rows, not values: two refusals here, but one refused row.
  EXPECT_EQ(plan.refusedRows, 1u);
  EXPECT_EQ(Refusals(plan).size(), 2u);  // both bad values are named
  // Role1 was edited last, yet Stamina comes after it at index 1: refusals do not follow the order
  // of the edits.
  EXPECT_EQ(RefusalLine(plan.refusals[1]),
            "row 1 (line 2): Stamina \"150\": must be a whole number between 0-99");
}

// The cell that differs from the stored value wins, so editing either column is enough. When both
// differ they must agree: Mediano beside the stored Attaccante gives Mediano, while Mediano beside
// Difensore is refused because neither can be preferred.
TEST_F(ImportTest, TheTwoPlayerTypeColumnsAreOneField) {
  struct Case {
    std::string first, second;
    std::optional<std::string> stored;  // the new value, nothing when refused
  };
  // Stored: Attaccante.
  const std::vector<Case> cases = {
      {"Attaccante", "Attaccante", "Attaccante"}, {"Difensore", "Difensore", "Difensore"},
      {"Attaccante", "Difensore", "Difensore"},   {"Mediano", "Attaccante", "Mediano"},
      {"Mediano", "Difensore", std::nullopt},     {"Mediano", "Centravanti", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + "/" + c.second);
    Table table = table_;
    // Set reaches only the first column of a name, so both cells are addressed through nth.
    table[1][ColumnOf(table, "PlayerType", 0)] = c.first;
    table[1][ColumnOf(table, "PlayerType", 1)] = c.second;
    const ImportPlan plan = Plan(Text(table));
    if (!c.stored) {
      ASSERT_EQ(plan.refusals.size(), 1u);
      EXPECT_EQ(plan.refusals[0].column, "PlayerType");
      EXPECT_TRUE(plan.writes.empty());
      continue;
    }
    EXPECT_TRUE(plan.refusals.empty());
    const std::vector<std::string> lines = ChangeLines(*db_, plan);
    // Both cells equal to the stored type mean no edit, so no change line is expected.
    if (*c.stored == "Attaccante") {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines,
                std::vector<std::string>{"#0 BC0200:00AB PlayerType: Attaccante -> " + *c.stored});
    }
  }
}

TEST_F(ImportTest, RowsAreMatchedByOrderOrByAUniqueId) {
  // Sorted by surname: not in list order, so each row goes by its Id; 00AB is two players.
  Table sorted = {table_[0], table_[2], table_[3], table_[1], table_[4]};
  Set(sorted, 1, "Speed", "11");  // Bianchi, 12CD
  Set(sorted, 2, "Speed", "12");  // Neri, 00AB
  Set(sorted, 4, "Speed", "14");  // =Verdi, 3456
  ImportPlan plan = Plan(Text(sorted));
  EXPECT_FALSE(plan.matchedByOrder);
  EXPECT_EQ(Refusals(plan),
            (std::vector<std::string>{
                "row 2 (line 3): Id \"00AB\": 2 players have this Id; only a file that lists "
                "every player in list order can tell them apart",
                "row 3 (line 4): Id \"00AB\": 2 players have this Id; only a file that lists "
                "every player in list order can tell them apart"}));
  ASSERT_EQ(plan.writes.size(), 2u);
  EXPECT_EQ(plan.writes[0].position, 1u);  // list order
  EXPECT_EQ(plan.writes[1].position, 3u);
  EXPECT_EQ(ChangeLines(*db_, plan), (std::vector<std::string>{"#1 BC0200:12CD Speed: 60 -> 11",
                                                               "#3 BC0200:3456 Speed: 60 -> 14"}));

  // A partial file with Ids in lower case, a repeated row, an unknown Id and a bad one.
  Table partial = {table_[0], table_[4], table_[4], table_[2], table_[2], table_[2]};
  Set(partial, 1, "Speed", "1");
  Set(partial, 2, "Speed", "2");
  Set(partial, 3, "Id", "12cd");
  Set(partial, 3, "Speed", "3");
  Set(partial, 4, "Id", "7777");
  Set(partial, 5, "Id", "12C");
  plan = Plan(Text(partial));
  EXPECT_EQ(Refusals(plan),
            (std::vector<std::string>{
                "row 1 (line 2): Id \"3456\": 2 rows hold this Id; a file that does not list "
                "every player in list order is matched by Id, so none of them is applied",
                "row 2 (line 3): Id \"3456\": 2 rows hold this Id; a file that does not list "
                "every player in list order is matched by Id, so none of them is applied",
                "row 4 (line 5): Id \"7777\": no player has this Id",
                "row 5 (line 6): Id \"12C\": must be the four hex digits of a player's Id; the "
                "spreadsheet may have changed this Id; open the Id column as text, or use the "
                ".xlsx workbook"}));
  EXPECT_EQ(plan.refusedRows, 4u);
  EXPECT_EQ(ChangeLines(*db_, plan), std::vector<std::string>{"#1 BC0200:12CD Speed: 60 -> 3"});
}

TEST_F(ImportTest, ColumnsByNameInAnyOrderUnknownOnesWarned) {
  // Row 1 repeats the stored Speed 60, and the 1 in the second Speed column is not read, so only
  // its Nationality changes. Fields whose columns are absent stay as they are.
  const Table table = {
      {"Speed", "Shoe size", "Id", "Speed", "Nationality", ""},
      {"60", "44", "12CD", "1", "SPAGNA", "x"},
      {"9", "45", "3456", "2", "ITALIA", ""},
  };
  const ImportPlan plan = Plan(Text(table));
  std::vector<std::string> warnings;
  for (const functions::Error& w : plan.warnings) warnings.push_back(w.message);
  // Warnings do not stop the import, and they come in the order of the columns. A header cell
  // without a name is reported too.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "column \"Shoe size\" is not one of the export's columns; it is ignored",
                          "column \"Speed\" appears more than once; only the first is read",
                          "column \"\" is not one of the export's columns; it is ignored"}));
  // Only two of the four players are listed, so Ids decide, even though the two stand in list
  // order.
  EXPECT_FALSE(plan.matchedByOrder);
  EXPECT_TRUE(plan.refusals.empty());
  EXPECT_EQ(ChangeLines(*db_, plan),
            (std::vector<std::string>{"#1 BC0200:12CD Nationality: ITALIA -> SPAGNA",
                                      "#3 BC0200:3456 Speed: 60 -> 9"}));
}

TEST_F(ImportTest, RowsOfAnotherWidthAreRefused) {
  Table table = table_;
  // The header has 40 columns. Row 1 loses its last cell and has 39; rows 2 and 3 both have 41,
  // but only the extra cell of row 3 holds text, so only that one is refused.
  table[1].pop_back();
  table[2].push_back("");  // an empty cell at the end, as spreadsheets add, is harmless
  table[3].push_back("5");
  const ImportPlan plan = Plan(Text(table));
  EXPECT_EQ(Refusals(plan),
            (std::vector<std::string>{"row 1 (line 2): Id \"00AB\": the row has 39 fields, the "
                                      "header 40",
                                      "row 3 (line 4): Id \"00AB\": the row has 41 fields, the "
                                      "header 40"}));
}

TEST_F(ImportTest, FilesThatCannotBeImported) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the CSV file is empty"},
      {"Speed,Stamina\n1,2\n", "no Id column"},
      {"Id,SurName\n00AB,\"Rossi\n", "line 2: a quoted field is not closed"},
      {std::string("PK\x03\x04\x14\0\0\0", 8) + "[Content_Types].xml", "an .xlsx workbook"},
  };
  for (const auto& [text, message] : cases) {
    const auto plan = PlanCsvImport(*db_, Span(text));
    ASSERT_FALSE(plan);
    EXPECT_NE(plan.error().message.find(message), std::string::npos) << plan.error().message;
  }
  const auto missing = PlanCsvImportFile(*db_, dir_.File("missing.csv"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message.rfind("Error reading CSV file: open ", 0), 0u)
      << missing.error().message;
}

TEST_F(ImportTest, ProgressIsReportedAndCancelStopsThePlan) {
  testgen::Options options;
  options.players = 20000;
  const auto generated = testgen::Generate(options);
  ASSERT_TRUE(testgen::WriteDatabase(path_, generated.bytes));
  // A local database is used because db_ was read before the file was overwritten and still holds
  // the four players.
  auto db = PlayerDatabase::Read(path_);
  ASSERT_TRUE(db);
  std::string text;
  ASSERT_FALSE(WriteCsv(**db, [&text](std::string_view piece) {
    text += piece;
    return Status();
  }));
  std::vector<std::uint64_t> seen;
  // The callback's result decides: true goes on, false cancels.
  auto plan = PlanCsvImport(**db, Span(text), [&seen](std::uint64_t done, std::uint64_t total) {
    EXPECT_LE(done, total);
    seen.push_back(done);
    return true;
  });
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->writes.empty());
  ASSERT_GE(seen.size(), 5u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // The work is counted as twice the text's length, so the last report has to reach that and not
  // the text's size.
  EXPECT_EQ(seen.back(), 2 * text.size());

  int calls = 0;
  // Calls 1 and 2 return true and call 3 returns false, so the cancel arrives after the work has
  // begun. It gives an error, not a partial plan.
  plan = PlanCsvImport(**db, Span(text),
                       [&calls](std::uint64_t, std::uint64_t) { return ++calls < 3; });
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().message, kImportCancelledMessage);
}

TEST_F(ImportTest, AFileReadAsWindows1252LateIsReadSoFromItsStart) {
  // A changed name in UTF-8 first, then one in Windows-1252: the whole file is Windows-1252,
  // so the first name is the UTF-8 bytes read so.
  Set(table_, 1, "SurName", "Ross\xC3\xA8");
  Set(table_, 3, "SurName", "Ner\xE8");
  const ImportPlan plan = Plan(Text(table_));
  ASSERT_EQ(plan.warnings.size(), 1u);
  EXPECT_EQ(plan.warnings[0].message,
            "the file is not valid UTF-8, so it was read as Windows-1252");
  const std::vector<std::string> refusals = Refusals(plan);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind("row 1 (line 2): SurName \"Ross\xC3\x83\xC2\xA8\": ", 0), 0u)
      << refusals[0];
  EXPECT_EQ(ChangeLines(*db_, plan),
            std::vector<std::string>{"#2 BC0200:00AB SurName: Neri -> Ner\xC3\xA8"});
}

TEST(PackedChanges, GiveBackEveryPlayerAndByteInTheirOrder) {
  struct Added {
    std::size_t position;
    std::map<std::uint32_t, std::uint8_t> bytes;  // offset: new value
  };
  std::vector<Added> added = {
      {5, {{0, 1}}},
      {6, {{127, 2}, {128, 3}}},  // offsets a byte and two bytes long
      {0, {{16383, 4}, {16384, 5}, {20000, 6}}},
      {std::size_t{1} << 40, {{7, 0}}},
      {7, {}},
  };
  // A record whose every byte changes, and many one-byte players, past one block.
  Added whole{3, {}};
  for (std::uint32_t i = 0; i < 1000; ++i) whole.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  added.push_back(whole);
  for (std::size_t p = 0; p < 300000; ++p) added.push_back({100 + 2 * p, {{90, 1}}});

  PackedChanges packed;
  for (const Added& a : added) {
    std::uint32_t size = 1;
    for (const auto& [offset, value] : a.bytes) size = std::max(size, offset + 1);
    Bytes before(size, 0);
    Bytes after = before;
    for (const auto& [offset, value] : a.bytes) {
      before[offset] = static_cast<std::uint8_t>(value + 1);
      after[offset] = value;
    }
    packed.Add(a.position, before, after);
  }
  const auto given = [&packed] {
    std::vector<Added> out;
    packed.ForEach([&out](std::size_t position, std::span<const PackedChanges::Byte> bytes) {
      Added a{position, {}};
      for (const PackedChanges::Byte& b : bytes) a.bytes[b.offset] = b.value;
      EXPECT_EQ(a.bytes.size(), bytes.size());
      out.push_back(std::move(a));
    });
    return out;
  };
  const auto same = [](const std::vector<Added>& a, const std::vector<Added>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Added& x, const Added& y) {
      return x.position == y.position && x.bytes == y.bytes;
    });
  };
  EXPECT_EQ(packed.Count(), added.size());
  EXPECT_TRUE(same(given(), added));
  packed.SortByPosition();
  std::stable_sort(added.begin(), added.end(),
                   [](const Added& a, const Added& b) { return a.position < b.position; });
  EXPECT_EQ(packed.Count(), added.size());
  EXPECT_TRUE(same(given(), added));
}

TEST_F(ImportTest, AFileHandedBackAsItIsReadPlansAsOneInMemory) {
  // Enough rows for the plan to tell how far it has read a few times.
  testgen::Options options;
  options.players = 13000;
  const auto generated = testgen::Generate(options);
  ASSERT_TRUE(testgen::WriteDatabase(path_, generated.bytes));
  auto db = PlayerDatabase::Read(path_);
  ASSERT_TRUE(db);
  Table table = Exported(**db);
  for (std::size_t row = 1; row < table.size(); ++row) {
    std::string& speed = table[row][ColumnOf(table, "Speed")];
    speed = std::to_string((std::stoi(speed) + 1) % 100);
  }
  Table reversed = table;
  std::reverse(reversed.begin() + 1, reversed.end());
  Table windows1252 = table;
  Set(windows1252, windows1252.size() - 1, "Nationality", "IT\xC0LIA");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"in list order", Text(table)},
      {"matched by Id, read twice", Text(reversed)},
      {"read again as Windows-1252", Text(windows1252)},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const std::string csvPath = dir_.File("edited.csv");
    {
      std::ofstream out(csvPath, std::ios::binary);
      out << text;
    }
    auto file = ReadOnlyFile::Open(csvPath, ReadOnlyFile::Reading::kInOrder);
    ASSERT_TRUE(file);
    std::vector<std::size_t> offsets;
    std::size_t handedBack = 0;
    const auto plan =
        PlanCsvImport(**db, file->Bytes(), {}, ImportKeeps::kChangedBytes, [&](std::size_t offset) {
          offsets.push_back(offset);
          if (offset < handedBack) handedBack = 0;
          file->HandBack(handedBack, offset);
          handedBack = offset;
        });
    const auto inMemory = PlanCsvImport(**db, Span(text), {}, ImportKeeps::kChangedBytes);
    ASSERT_TRUE(plan && inMemory);
    EXPECT_EQ(Refusals(*plan), Refusals(*inMemory));
    EXPECT_EQ(plan->warnings.size(), inMemory->warnings.size());
    EXPECT_EQ(plan->changedPlayers, inMemory->changedPlayers);
    EXPECT_GT(plan->changedPlayers, options.players / 2);
    std::string shown;
    std::string expected;
    ForEachChangePiece(**db, *plan, [&shown](std::string_view piece) { shown += piece; });
    ForEachChangePiece(**db, *inMemory, [&expected](std::string_view piece) { expected += piece; });
    EXPECT_EQ(shown, expected);
    ASSERT_GE(offsets.size(), 3u);
    EXPECT_TRUE(std::all_of(offsets.begin(), offsets.end(),
                            [&text](std::size_t offset) { return offset <= text.size(); }));
  }
}

TEST_F(ImportTest, ARoundTripOfAGeneratedDatabaseWritesExactlyTheEditedFields) {
  // Awkward records: unknown codes, padded names, short overlapping records, repeated Ids.
  const auto generated = testgen::Generate(testgen::Options::Awkward(5, 300));
  ASSERT_TRUE(testgen::WriteDatabase(path_, generated.bytes));
  // Open rather than Read, because the plan is written further down and the write goes to the
  // working copy.
  auto opened = PlayerDatabase::Open(path_);
  ASSERT_FALSE(opened.error);
  PlayerDatabase& db = *opened.database;
  Table table = Exported(db);
  ASSERT_TRUE(PlanCsvImport(db, Span(Text(table, ';', "\r\n")))->writes.empty());

  // Every player whose record holds its ratings gets a new Speed; the rest stays.
  std::mt19937 random(7);
  // The new speeds by list position, kept apart from the table because the shuffle moves its rows.
  std::map<std::size_t, std::string> speeds;
  for (std::size_t i = 0; i < db.Count(); ++i) {
    // In a short record the ratings can share bytes with other fields, so a new Speed could change
    // more than Speed; such players keep their exported values.
    if (db.Record(i).size() < 80) continue;
    // 0 to 99, the range the import accepts. A value that happens to equal the stored one gives no
    // write.
    speeds[i] = std::to_string(random() % 100);
    Set(table, i + 1, "Speed", speeds[i]);
  }
  std::shuffle(table.begin() + 1, table.end(), random);  // matched by Id, where unique
  auto plan = PlanCsvImport(db, Span(Text(table)));
  ASSERT_TRUE(plan);
  ASSERT_FALSE(db.WriteRecords(plan->writes));
  const Bytes after = Slurp(db.WorkingPath());
  ASSERT_EQ(after.size(), generated.bytes.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < db.Count(); ++i) {
    const std::size_t start = db.Entry(i).Start();
    // Speed lies 18 bytes before the end of the record, whatever the lengths of the names.
    const std::size_t speedAt = start + db.Entry(i).length - 18;
    // After the shuffle, rows with a repeated Id are refused, so a player without a write must
    // keep every byte, Speed included.
    const bool applied = std::any_of(plan->writes.begin(), plan->writes.end(),
                                     [i](const RecordWrite& w) { return w.position == i; });
    for (std::size_t b = start; b < start + db.Entry(i).length; ++b) {
      if (b == speedAt && applied) {
        EXPECT_EQ(std::to_string(after[b]), speeds[i]) << "player " << i;
        changed += after[b] != generated.bytes[b];
      } else {
        ASSERT_EQ(after[b], generated.bytes[b]) << "player " << i << " byte " << b - start;
      }
    }
  }
  // Guards against an empty success: had no row been applied, all the byte comparisons above would
  // still pass.
  EXPECT_GT(changed, 100u);
}

}  // namespace
