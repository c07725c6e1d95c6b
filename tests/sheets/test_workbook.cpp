// The workbook: what export-xlsx writes reads back as the CSV's cells, the one import takes a
// CSV or a workbook alike, and the reader refuses hostile workbooks whole, with a reason.

#include <algorithm>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_import.h"
#include "csv/csv_reader.h"
#include "format/player_fields.h"
#include "sheets/messages.h"
#include "sheets/workbook_export.h"
#include "sheets/workbook_reader.h"
#include "workbook_fixture.h"

namespace sheetstest {
namespace {

namespace msg = golvara::msg;
using golvara::sheets::WorkbookAsCsv;

using Table = std::vector<std::vector<std::string>>;

Table Cells(const std::string& csv) {
  functions::CsvReader reader({reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size()});
  Table table;
  functions::CsvRecord record;
  while (reader.Next(record)) table.emplace_back(record.fields.begin(), record.fields.end());
  EXPECT_FALSE(reader.Failure());
  return table;
}

std::string SheetCsv(const Bytes& workbook) {
  auto csv = WorkbookAsCsv(workbook);
  EXPECT_TRUE(csv.ok()) << csv.error().message;
  return csv.ok() ? *csv : std::string();
}

class WorkbookTest : public Scratch {};

// Every cell of the workbook is the stored value the CSV's cell stands for: the same columns
// and rows, names without the CSV's guard, unknown codes and ratings above 99 as stored.
TEST_F(WorkbookTest, ExportReadsBackAsTheCsvCells) {
  const std::string db = Database(testgen::Options::Awkward(5, 400));
  const std::string out = (dir_ / "players.xlsx").string();
  ASSERT_EQ(Cli({"export-xlsx", db, "-o", out}).code, 0);
  const Table sheet = Cells(SheetCsv(ReadBytes(out)));
  const auto csv = Cli({"export-csv", db});
  const Table exported = Cells(csv.out);
  ASSERT_EQ(sheet.size(), exported.size());
  const auto columns = functions::CsvColumns();
  for (std::size_t r = 0; r < sheet.size(); ++r) {
    ASSERT_EQ(sheet[r].size(), columns.size()) << "row " << r;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string& cell = exported[r][c];
      // The CSV's one leading "'" before a guarded text is not in the workbook: a text cell
      // is a text whatever it looks like.
      const bool guarded = r > 0 && functions::detail::NeedsGuard(*columns[c].field, sheet[r][c]);
      EXPECT_EQ(guarded ? "'" + sheet[r][c] : sheet[r][c], cell)
          << "row " << r << " column " << columns[c].header;
    }
  }
  // And the import of it changes nothing.
  const auto run = Cli({"import", db, out, "--dry-run"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(std::to_string(sheet.size() - 1) +
                         " rows read, 0 players changed, 0 rows refused"),
            std::string::npos)
      << run.err;
}

TEST_F(WorkbookTest, TheSamePlayersGiveTheSameBytes) {
  const std::string db = Database(testgen::Options::Awkward(2, 50));
  ASSERT_EQ(Cli({"export-xlsx", db, "-o", (dir_ / "a.xlsx").string()}).code, 0);
  ASSERT_EQ(Cli({"export-xlsx", db, "-o", (dir_ / "b.xlsx").string()}).code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "a.xlsx"), ReadBytes(dir_ / "b.xlsx"));
}

TEST_F(WorkbookTest, ExportRefusesMoreRowsThanASheetHolds) {
  const std::string out = (dir_ / "big.xlsx").string();
  std::size_t visited = 0;
  const functions::PlayerSource source = [&visited](const functions::PlayerVisitor&) { ++visited; };
  const functions::Status refused =
      golvara::sheets::ExportWorkbook(source, golvara::sheets::kMaxWorkbookPlayers + 1, out);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->Is(msg::WorkbookTooManyPlayers));
  EXPECT_NE(refused->message.find("1,048,576"), std::string::npos);
  EXPECT_NE(refused->message.find("CSV"), std::string::npos);
  EXPECT_EQ(visited, 0u);
  EXPECT_FALSE(fs::exists(out));
  // One row fewer fits.
  EXPECT_FALSE(golvara::sheets::ExportWorkbook([](const functions::PlayerVisitor&) {},
                                               golvara::sheets::kMaxWorkbookPlayers, out));
}

TEST_F(WorkbookTest, ExportRefusesToWriteOverADatabase) {
  const std::string db = Database(testgen::Options{});
  const Bytes before = ReadBytes(db);
  const auto run = Cli({"export-xlsx", db, "-o", db});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("refusing to write the workbook over the database"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadBytes(db), before);
  EXPECT_EQ(Cli({"export-xlsx", db}).code, 2);  // no -o
}

// The cells a spreadsheet may save, as the CSV reader gets them.
TEST_F(WorkbookTest, ReadsEveryKindOfCellAsItsText) {
  const std::string shared =
      "<si><t>Rossi</t></si>"
      "<si><r><t>Ma</t></r><r><rPr/><t xml:space=\"preserve\">rio </t></r><rPh><t>x</t></rPh></si>"
      "<si><t>a,\"b\"</t></si>";
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Id</t></is></c>"
      "<c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c><c r=\"D1\" "
      "t=\"inlineStr\"><is><t>N</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>T</t></is></c>"
      "</row>"
      // Row 2 is missing; row 3 has gaps, a number in E-notation, a formula with its value.
      "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c><c r=\"C3\"><v>7.7E1</v></c>"
      "<c r=\"D3\"><f>1+2</f><v>3</v></c><c r=\"E3\" t=\"b\"><v>1</v></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"str\"><f>A1</f><v>=1+2</v></c><c r=\"B4\"><v>77.5</v></c>"
      "<c r=\"C4\"><v>-0</v></c></row>"
      // A row with nothing in it and one with cells past the header's.
      "<row r=\"5\"><c r=\"A5\" s=\"1\"/></row>"
      "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"G6\"><v>1</v></c>"
      "</row>";
  const std::string csv = SheetCsv(Workbook(dir_, rows, shared));
  const Table expected = {{"Id", "Rossi", "Mario ", "N", "T"},
                          {"a,\"b\"", "", "77", "3", "TRUE"},
                          {"=1+2", "77.5", "0", "", ""},
                          {"x", "", "", "", "", "", "1"}};
  EXPECT_EQ(Cells(csv), expected);
  // The sheet's row numbers are the lines the CSV reader counts.
  EXPECT_EQ(csv.substr(0, csv.find("a,")), "Id,Rossi,Mario ,N,T\n\n\"");
}

TEST_F(WorkbookTest, ReadsPrefixedElementsAndCellsWithoutReferences) {
  const std::string rows =
      "<x:row><x:c t=\"inlineStr\"><x:is><x:t>Id</x:t></x:is></x:c>"
      "<x:c><x:v>5</x:v></x:c></x:row>";
  const Bytes book = Zip(
      dir_,
      {{"xl/workbook.xml",
        "<x:workbook xmlns:x=\"" + std::string(kMain) +
            "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships\"><x:sheets><x:sheet r:id=\"a\"/></x:sheets></x:workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"a\" Type=\"x/worksheet\" "
        "Target=\"./sheets/../worksheets/s.xml\"/></Relationships>"},
       {"xl/worksheets/s.xml", "<x:worksheet xmlns:x=\"" + std::string(kMain) + "\"><x:sheetData>" +
                                   rows + "</x:sheetData></x:worksheet>"}});
  EXPECT_EQ(Cells(SheetCsv(book)), (Table{{"Id", "5"}}));
}

struct Hostile {
  const char* name;
  std::function<Bytes(const fs::path&)> make;
  const functions::MessageFormat* refusal;
};

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Each is refused whole, quickly, with its own reason: nothing of it is imported.
TEST_F(WorkbookTest, RefusesHostileWorkbooksWhole) {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&lol3;</t></is></c></row>"
      "</sheetData></worksheet>";
  const std::vector<Hostile> cases = {
      {"not a zip archive", [](const fs::path&) { return Bytes{'P', 'K', 3, 4, 0, 1, 2}; },
       &msg::WorkbookNotZip},
      {"a document type with entities (billion laughs)",
       [&](const fs::path& d) {
         return Zip(d,
                    {{"xl/workbook.xml", "<workbook><sheets><sheet id=\"r\"/></sheets></workbook>"},
                     {"xl/_rels/workbook.xml.rels",
                      "<Relationships><Relationship Id=\"r\" Type=\"/worksheet\" "
                      "Target=\"s.xml\"/></Relationships>"},
                     {"xl/s.xml", laughs}});
       },
       &msg::WorkbookDoctype},
      {"a zip bomb: 300 MB of spaces in a sheet",
       [](const fs::path& d) { return Workbook(d, std::string(std::size_t{300} << 20, ' ')); },
       &msg::WorkbookBomb},
      {"a 50 MB cell",
       [](const fs::path& d) {
         return Workbook(d, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                std::string(std::size_t{50} << 20, 'x') + "</t></is></c></row>");
       },
       &msg::WorkbookCellTooLong},
      {"a cell one character too long",
       [](const fs::path& d) {
         return Workbook(d, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>",
                         "<si><t>" + Repeat("\xC3\xA9", 32768) + "</t></si>");
       },
       &msg::WorkbookCellTooLong},
      {"a shared text the workbook lacks",
       [](const fs::path& d) {
         return Workbook(d, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>",
                         "<si><t>a</t></si>");
       },
       &msg::WorkbookSharedString},
      {"a cell past the last column",
       [](const fs::path& d) {
         return Workbook(d, "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>");
       },
       &msg::WorkbookBadCell},
      {"a cell of another row",
       [](const fs::path& d) { return Workbook(d, "<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>"); },
       &msg::WorkbookBadCell},
      {"rows out of order",
       [](const fs::path& d) {
         return Workbook(d, "<row r=\"3\"><c><v>1</v></c></row><row r=\"2\"><c><v>1</v></c></row>");
       },
       &msg::WorkbookRowsOutOfOrder},
      {"XML that is not well formed",
       [](const fs::path& d) { return Workbook(d, "<row r=\"1\"><c><v>1</c></row>"); },
       &msg::WorkbookXml},
      {"a workbook without its sheet part",
       [](const fs::path& d) {
         return Zip(d,
                    {{"xl/workbook.xml", "<workbook><sheets><sheet id=\"r\"/></sheets></workbook>"},
                     {"xl/_rels/workbook.xml.rels",
                      "<Relationships><Relationship Id=\"r\" Type=\"/worksheet\" "
                      "Target=\"gone.xml\"/></Relationships>"}});
       },
       &msg::WorkbookPartMissing},
      {"no visible sheet",
       [](const fs::path& d) {
         return Zip(d,
                    {{"xl/workbook.xml",
                      "<workbook><sheets><sheet state=\"hidden\" id=\"r\"/></sheets></workbook>"},
                     {"xl/_rels/workbook.xml.rels", "<Relationships/>"}});
       },
       &msg::WorkbookNoSheet},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes book = c.make(dir_);
    const auto csv = WorkbookAsCsv(book);
    ASSERT_FALSE(csv.ok());
    EXPECT_TRUE(csv.error().Is(*c.refusal)) << csv.error().message;
  }
}

TEST_F(WorkbookTest, RefusesAnArchiveUnpackingPastItsLimit) {
  golvara::sheets::WorkbookLimits limits;
  limits.unpackedBytes = 1 << 20;
  const Bytes book = Workbook(
      dir_, "<row r=\"1\"><c><v>1</v></c></row>" + Repeat("<row><c><v>12345</v></c></row>", 60000));
  const auto csv = WorkbookAsCsv(book, {}, limits);
  ASSERT_FALSE(csv.ok());
  EXPECT_TRUE(csv.error().Is(msg::WorkbookTooLarge)) << csv.error().message;
}

// The text the cells make, shared or in the sheet, is bounded too: a wide empty row repeated
// costs little in the archive and much as text.
TEST_F(WorkbookTest, RefusesCellsMakingMoreTextThanItsLimit) {
  golvara::sheets::WorkbookLimits limits;
  limits.textBytes = 64 << 10;
  const Bytes wide = Workbook(dir_, Repeat("<row><c r=\"A1\"><v>1</v></c></row>", 1) +
                                        "<row r=\"2\"><c r=\"XFD2\"><v>1</v></c></row>" +
                                        "<row r=\"3\"><c r=\"XFD3\"><v>1</v></c></row>" +
                                        "<row r=\"4\"><c r=\"XFD4\"><v>1</v></c></row>" +
                                        "<row r=\"5\"><c r=\"XFD5\"><v>1</v></c></row>");
  const Bytes shared = Workbook(dir_, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>",
                                Repeat("<si><t>" + std::string(1000, 'x') + "</t></si>", 100));
  for (const Bytes* book : {&wide, &shared}) {
    const auto csv = WorkbookAsCsv(*book, {}, limits);
    ASSERT_FALSE(csv.ok());
    EXPECT_TRUE(csv.error().Is(msg::WorkbookSheetTooLarge)) << csv.error().message;
  }
}

TEST_F(WorkbookTest, ReadingCanBeCancelled) {
  const Bytes book = Workbook(dir_, Repeat("<row><c><v>12345</v></c></row>", 100000));
  const auto csv = WorkbookAsCsv(book, [](std::uint64_t, std::uint64_t) { return false; });
  ASSERT_FALSE(csv.ok());
  EXPECT_TRUE(functions::IsCancelled(csv.error()));
}

class OneImportTest : public Scratch {};

// import reads a CSV exactly as import-csv does: the same output, refusals and exit code.
TEST_F(OneImportTest, ACsvFileGivesImportCsvsAnswer) {
  const std::string db = Database(testgen::Options::Awkward(3, 30));
  Table table = Cells(Cli({"export-csv", db}).out);
  const auto speed = std::find(table[0].begin(), table[0].end(), "Speed") - table[0].begin();
  table[2][static_cast<std::size_t>(speed)] = "95";
  table[4][static_cast<std::size_t>(speed)] = "120";
  std::string text;
  for (const auto& row : table) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      text += (i > 0 ? "," : "") + functions::detail::sanitizeCsvField(row[i]);
    }
    text += "\n";
  }
  const fs::path csv = dir_ / "edited.csv";
  WriteBytes(csv, text);
  for (const char* dry : {"--dry-run", "--all-or-nothing"}) {
    SCOPED_TRACE(dry);
    fs::remove(dir_ / "db_updated.fdi");
    const auto viaCsv = Cli({"import-csv", db, csv.string(), dry});
    fs::remove(dir_ / "db_updated.fdi");
    const auto viaAny = Cli({"import", db, csv.string(), dry});
    EXPECT_EQ(viaAny.code, 2);
    EXPECT_EQ(viaAny.code, viaCsv.code);
    EXPECT_EQ(viaAny.out, viaCsv.out);
    EXPECT_EQ(viaAny.err, viaCsv.err);
  }
}

// A workbook edited cell by cell: what lands and what is refused, with the sheet's rows as lines.
TEST_F(OneImportTest, AWorkbookGoesThroughTheSameChecks) {
  const std::string db = Database(testgen::Options{.seed = 4, .players = 5});
  const Table exported = Cells(Cli({"export-csv", db}).out);
  const auto header = exported[0];
  const auto at = [&](std::string_view name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  // Only Id, Speed and Nationality, rows 2 and 4 by Id: one changed, one refused.
  const auto cell = [](std::string_view ref, std::string_view text, bool number) {
    return number ? "<c r=\"" + std::string(ref) + "\"><v>" + std::string(text) + "</v></c>"
                  : "<c r=\"" + std::string(ref) + "\" t=\"inlineStr\"><is><t>" +
                        std::string(text) + "</t></is></c>";
  };
  const std::string rows = "<row r=\"1\">" + cell("A1", "Id", false) + cell("B1", "Speed", false) +
                           cell("C1", "Nationality", false) + "</row><row r=\"3\">" +
                           cell("A3", exported[2][0], false) + cell("B3", "9.5E1", true) +
                           cell("C3", exported[2][at("Nationality")], false) +
                           "</row><row r=\"7\">" + cell("A7", exported[4][0], false) +
                           cell("B7", "120", true) + "</row>";
  const fs::path book = dir_ / "edited.xlsx";
  const Bytes bytes = Workbook(dir_, rows);
  WriteBytes(book, std::string(bytes.begin(), bytes.end()));
  const auto run = Cli({"import", db, book.string()});
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_NE(run.out.find(" Speed: " + exported[2][at("Speed")] + " -> 95"), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("row 2 (line 7): Speed \"120\": must be a whole number between 0-99"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("2 rows read, 1 players changed, 1 rows refused"), std::string::npos)
      << run.err;
  // The diff of the working copy is that one change.
  const auto diff = Cli({"diff", db});
  EXPECT_EQ(diff.out, run.out);
}

TEST_F(OneImportTest, AHostileWorkbookChangesNothing) {
  const std::string db = Database(testgen::Options{});
  const fs::path book = dir_ / "bomb.xlsx";
  const Bytes bytes = Workbook(dir_, std::string(std::size_t{200} << 20, ' '));
  WriteBytes(book, std::string(bytes.begin(), bytes.end()));
  const auto run = Cli({"import", db, book.string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("unpacks to over 200 times its size"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "db_updated.fdi"));
}

}  // namespace
}  // namespace sheetstest
