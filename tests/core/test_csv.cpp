// The CSV export and opening the file browser.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "csv/csv.h"
#include "document/function.h"
#include "format/player_fields.h"
#include "gen/generator.h"
#include "temp_dir.h"

using namespace functions;
using models::Player;

namespace {

// Reads through Slurp, so a file that is missing or unreadable comes back as an empty string, just
// like an empty one; bytes are kept as they are, line ends included.
std::string Text(const std::string& path) {
  const auto bytes = Slurp(path);
  return std::string(bytes.begin(), bytes.end());
}

// Splits one CSV line into fields, a quoted field (with doubled quotes) counting as one.
std::vector<std::string> Fields(const std::string& line) {
  // Starts with one empty field, so n commas outside quotes give n + 1 fields and an empty line
  // gives one.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The doubled quote must be tested before the closing one: in "O""Neil" the first inner
      // quote sees its twin, adds one quote mark and skips the other, giving O"Neil. Without the
      // lookahead the field would lose its quote mark.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// A player whose values show up where they land in the row: a negative Position, an empty
// HairColor, and 99 and 12 as the first and last of the ratings. Tests copy it and change one or
// two members.
Player Sample() {
  Player p;
  p.Id = "00A1";
  p.Number = 7;
  p.SurNameDigits = 5;
  p.SurName = "Rossi";
  // A stored value, not counted from FullName on export: tests that replace the name still expect
  // 11 in this column.
  p.FullNameDigits = 11;
  p.FullName = "Mario Rossi";
  p.PlayerType = "Attaccante";
  p.Role1 = "Centravanti";
  p.Role2 = p.Role3 = p.Role4 = p.Role5 = p.Role6 = "Nessuno";
  p.Position = -3;
  p.Nationality = "IRLANDA DEL NORD";
  p.SkinColor = "Sconosciuto";
  p.HairColor = "";
  p.DayOfBirth = 1;
  p.MonthOfBirth = 7;
  p.Year1OfBirth = 1985;
  p.NationOfBirth = "ITALIA";
  p.PreferredFoot = "Destro";
  p.Speed = 99;
  p.RightFreeKick = 12;
  return p;
}

TEST(CsvText, HeaderAndRowLayout) {
  // The header is a file format that spreadsheets and scripts rely on: spelled out here so a
  // change to the field table cannot move a column unnoticed.
  EXPECT_EQ(CsvText({}),
            "Id,Number,SurNameDigits,SurName,FullNameDigits,FullName,PlayerType,Role1,Role2,Role3,"
            "Role4,Role5,Role6,Position,Nationality,SkinColor,HairColor,PlayerType,DayOfBirth,"
            "MonthOfBirth,YearOfBirth,Height,Weight,NationOfBirth,Speed,Stamina,Aggression,"
            "Quality,Finishing,Dribbling,Passing,Shooting,Tackling,Handling,PreferredFoot,"
            "Penalties,LeftCorner,RightCorner,LeftFreeKick,RightFreeKick\n");

  // CsvHeader has no line end of its own, hence the leading newline here. PlayerType goes out
  // twice, after FullName and again after HairColor, where the empty HairColor leaves two commas
  // in a row.
  EXPECT_EQ(CsvText({Sample()}),
            CsvHeader() +
                "\n00A1,7,5,Rossi,11,Mario Rossi,Attaccante,Centravanti,Nessuno,Nessuno,Nessuno,"
                "Nessuno,Nessuno,-3,IRLANDA DEL NORD,Sconosciuto,,Attaccante,1,7,1985,0,0,ITALIA,"
                "99,0,0,0,0,0,0,0,0,0,Destro,0,0,0,0,12\n");
}

// A comma, quote mark, tab or line break puts the field in quotes, with inner quote marks doubled.
// An apostrophe inside a name does not, nor does a single space between words, as Mario Rossi in
// the layout test shows.
TEST(CsvText, Quoting) {
  const std::pair<const char*, const char*> cases[] = {
      {"Rossi", "Rossi"},
      {"Rossi, jr", "\"Rossi, jr\""},
      {"O\"Neil", "\"O\"\"Neil\""},
      {" spaced ; semi ", "\" spaced ; semi \""},
      {"two\nlines", "\"two\nlines\""},
      {"tab\there", "\"tab\there\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"Rossi's", "Rossi's"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(functions::detail::sanitizeCsvField(in), out) << in;

  Player p = Sample();
  p.SurName = "De, \"Bo\"";
  // The comma is left bare here, so this row would split into 41 fields; only the text around it
  // is checked.
  p.Nationality = "A,B";  // code columns go out unchanged
  const std::string text = CsvText({p});
  const std::string line = text.substr(text.find('\n') + 1);
  // The commas on both sides pin the whole field, so extra characters before or after the quoted
  // name would fail too.
  EXPECT_NE(line.find(",\"De, \"\"Bo\"\"\","), std::string::npos) << line;
  EXPECT_NE(line.find(",-3,A,B,Sconosciuto,"), std::string::npos) << line;
}

TEST(CsvText, NamesThatLookLikeFormulasOrValuesGetOneMoreQuoteMark) {
  const std::pair<const char*, const char*> cases[] = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+39", "\"'+39\""},
      {"-Rossi", "\"'-Rossi\""},
      {"@cmd", "\"'@cmd\""},
      {"'=already", "\"''=already\""},
      // A name beginning with a quote mark gets one more: spreadsheets that take one off and
      // those that keep it both give the name back.
      {"'Rossi", "\"''Rossi\""},
      {"'", "\"''\""},
      {"Rossi=", "Rossi="},
      // Names a spreadsheet would read as numbers, dates, times, percentages, money or truth.
      {"0012", "\"'0012\""},
      {"1E05", "\"'1E05\""},
      {"1e+5", "\"'1e+5\""},
      {"1,5", "\"'1,5\""},
      {"1.000", "\"'1.000\""},
      {"3/4", "\"'3/4\""},
      {"12-05", "\"'12-05\""},
      {"1.2.1999", "\"'1.2.1999\""},
      {"12:30", "\"'12:30\""},
      {"9:05:01", "\"'9:05:01\""},
      {"50%", "\"'50%\""},
      {"\xE2\x82\xAC 5", "\"'\xE2\x82\xAC 5\""},
      {"5$", "\"'5$\""},
      {"true", "\"'true\""},
      {"Vero", "\"'Vero\""},
      {"FALSO", "\"'FALSO\""},
      // Gnumeric and LibreOffice read these as dates, times and numbers too.
      {"1:2", "\"'1:2\""},
      {"4DEC", "\"'4DEC\""},
      {"Dec 4", "\"'Dec 4\""},
      {"May 2020", "\"'May 2020\""},
      {"1-Jan-20", "\"'1-Jan-20\""},
      {"3pm", "\"'3pm\""},
      {"3 1/2", "\"'3 1/2\""},
      {"(5)", "\"'(5)\""},
      // Texts that stay texts.
      {"12a", "12a"},
      {"1-2-3-4", "1-2-3-4"},
      {"Dicembre", "Dicembre"},
      {"4dicembri", "4dicembri"},
      {"Marco 12", "Marco 12"},
      {"Verona", "Verona"},
      {"E5", "E5"},
      {"1E", "1E"},
      {"%", "%"},
  };
  for (const auto& [in, out] : cases) {
    Player p = Sample();
    p.FullName = in;
    const std::string text = CsvText({p});
    const std::string line = text.substr(text.find('\n') + 1);
    EXPECT_NE(line.find(",Rossi,11," + std::string(out) + ",Attaccante,"), std::string::npos)
        << in << " gives " << line;
    EXPECT_EQ(Fields(line.substr(0, line.size() - 1)).size(), 40u) << in;
  }
  // A negative number is a number, not a formula; an Id stays four hex digits.
  Player p = Sample();
  p.Id = "0829";
  const std::string text = CsvText({p});
  EXPECT_NE(text.find(",-3,"), std::string::npos);
  EXPECT_EQ(text.substr(text.find('\n') + 1, 5), "0829,");
}

TEST(CsvTarget, ADatabaseIsNeverTheExportsTarget) {
  TempDir dir;
  const std::string db = dir.File("league.fdi");
  const models::Bytes database = testgen::WithHeader(models::Bytes(60, 0x20));
  ASSERT_TRUE(testgen::WriteDatabase(db, database));
  ASSERT_TRUE(testgen::WriteDatabase(dir.File("league_updated.fdi"), database));
  ASSERT_TRUE(testgen::WriteDatabase(dir.File("other.fdi"), database));
  ASSERT_TRUE(testgen::WriteDatabase(dir.File("old.csv"), models::Bytes{'I', 'd', '\n'}));
  struct Case {
    std::string output;
    const char* refusal;  // nullptr: allowed
  };
  // The same database is also reached by another spelling of its path, so comparing the two
  // strings would not be enough. An existing file that holds no database, like old.csv, may be
  // overwritten.
  std::vector<Case> cases = {
      {db, "over the database"},
      {dir.File("./league.fdi"), "over the database"},
      {dir.File("league_updated.fdi"), "over the working copy"},
      {dir.File("other.fdi"), "which holds a player database"},
      {dir.File("old.csv"), nullptr},
      {dir.File("new.csv"), nullptr},
  };
#if !defined(_WIN32)
  // Nobody ever writes to this pipe, so an ordinary blocking open for reading would wait forever
  // and hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(db, dir.File("link.fdi"));
  cases.push_back({dir.File("link.fdi"), "over the database"});
  cases.push_back({dir.File("pipe"), nullptr});  // looked at without blocking
#endif
  for (const Case& c : cases) {
    // An empty Status means the target is allowed; a refusal carries the message, which is read
    // only after the check that there is one.
    const Status refused = CheckCsvTarget(c.output, db);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refused) << c.output << ": " << refused->message;
    } else {
      ASSERT_TRUE(refused) << c.output;
      EXPECT_NE(refused->message.find(c.refusal), std::string::npos) << refused->message;
    }
  }
}

TEST(CsvText, EveryGeneratedLineHasFortyFields) {
  const auto db = testgen::Generate(testgen::Options::Awkward(3, 200));
  // The text is cut at every newline before Fields sees it, so a name holding a line break would
  // split its row and fail the count.
  const std::string text = CsvText(ExtractPlayers(db.Image()));
  std::size_t start = 0;
  std::size_t lines = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Also keeps the loop finite: npos + 1 wraps to 0, which would start over at the first line.
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(Fields(text.substr(start, end - start)).size(), 40u);
    start = end + 1;
    ++lines;
  }
  // One line for each expected player, plus the header.
  EXPECT_EQ(lines, db.expected.size() + 1);
}

class ExportTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    // A stand-in file browser that records its arguments in the folder it is given.
    script = GOLVARA_TEST_BROWSER;
#else
    // A stand-in file browser that records its arguments.
    script = dir.File("browser.sh");
    // Writes the argument count, then each argument on its own line, and renames the finished
    // file, so once args exists it is complete.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << dir.File("args")
                          << ".tmp\"\nmv \"" << dir.File("args") << ".tmp\" \"" << dir.File("args")
                          << "\"\n";
    ::chmod(script.c_str(), 0755);
#endif
    functions::detail::SetFileBrowserProgram(script);
  }
  // The program name is set outside the fixture and outlives it, so it is put back for tests that
  // run later in the same process.
  void TearDown() override {
    functions::detail::SetFileBrowserProgram("xdg-open");
  }

  // The browser runs on its own after the export returns, so its file is polled for: 500 waits of
  // 10 ms, about five seconds. After that the result is an empty string and the caller's
  // comparison fails.
  std::string WaitForArgs() {
    for (int i = 0; i < 500 && !std::filesystem::exists(dir.File("args")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Text(dir.File("args"));
  }

  // Each test gets its own fixture object and so its own folder; an args file from an earlier test
  // cannot be mistaken for a new one.
  TempDir dir;
  std::string script;
};

TEST_F(ExportTest, WritesTheFileAndOpensItsFolder) {
  const std::string csv = dir.File("players.fdi.csv");
  testing::internal::CaptureStderr();
  ASSERT_FALSE(ExportToCsvAndOpen({Sample()}, csv));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CSV file exported to: " + csv + "\n"), std::string::npos) << log;
  EXPECT_EQ(Text(csv), CsvText({Sample()}));
  // Exactly one argument is passed, the folder holding the file and not the file itself.
  EXPECT_EQ(WaitForArgs(), "1\n" + dir.path() + "\n");
#if !defined(_WIN32)
  // The browser was started detached: no child of ours is left to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
#endif
  // A second export replaces the file with the same bytes.
  ASSERT_FALSE(ExportToCsv({Sample()}, csv));
  EXPECT_EQ(Text(csv), CsvText({Sample()}));
}

TEST_F(ExportTest, WriteFailureIsReportedAndOpensNothing) {
  // The parent folders do not exist and the export must not create them, which makes the write
  // fail.
  const std::string csv = dir.File("no/such/folder/players.fdi.csv");
  testing::internal::CaptureStderr();
  const auto err = ExportToCsvAndOpen({Sample()}, csv);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(log.find("Error writing CSV file: " + err->message + "\n"), std::string::npos) << log;
  // Nothing signals that a browser was not started, so one that was gets 50 ms to leave its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(dir.File("args")));
}

TEST_F(ExportTest, MissingBrowserStillCountsAsExported) {
  // Overrides the script set by SetUp. The file is written before the browser is looked for, so a
  // failed launch is only logged and the caller still gets success.
  functions::detail::SetFileBrowserProgram("golvara-no-such-browser");
  const std::string csv = dir.File("players.fdi.csv");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ExportToCsvAndOpen(std::vector<models::Player>{}, csv));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Could not open file location: exec: \"golvara-no-such-browser\": "
                     "executable file not found in $PATH"),
            std::string::npos)
      << log;
  // With no players the file still holds the header line.
  EXPECT_EQ(Text(csv), CsvHeader() + "\n");
}

TEST(OpenFileLocation, FolderOfThePath) {
  const std::string cwd = std::filesystem::current_path().string();
#if defined(_WIN32)
  // Drives, both separators, and the folder in Windows' own form.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\data\\db\\", "C:\\data\\db"}, {"C:/data//db/./x/../players.fdi", "C:\\data\\db"},
      {"D:\\players.fdi", "D:\\"},        {"players.fdi", cwd},
      {"sub/players.fdi", cwd + "\\sub"},
  };
#else
  // In the third path the double slash and the dot drop out and x/.. cancels, leaving
  // /data/db/players.fdi, whose last part is then removed. A trailing slash means the path is
  // already the folder, the root stays a slash, and relative paths are completed from the current
  // folder.
  const std::pair<std::string, std::string> cases[] = {
      {"/data/db/", "/data/db"},
      {"/data/db/players.fdi", "/data/db"},
      {"/data//db/./x/../players.fdi", "/data/db"},
      {"/players.fdi", "/"},
      {"players.fdi", cwd},
      {"sub/players.fdi", cwd + "/sub"},
  };
#endif
  for (const auto& [in, out] : cases) {
    const auto folder = functions::detail::FolderToOpen(in);
    ASSERT_TRUE(folder.ok()) << in;
    EXPECT_EQ(*folder, out) << in;
  }
}

}  // namespace
