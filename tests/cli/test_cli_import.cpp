// golvara-cli import-csv: what it prints, its exit codes, and exactly what it writes, in one
// save; export-csv --bom.

#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "csv/csv_reader.h"

namespace clitest {
namespace {

using Table = std::vector<std::vector<std::string>>;

Table Parse(const std::string& text) {
  functions::CsvReader reader({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  Table table;
  // One record object serves every Next call, so its fields are copied into strings before the
  // next call fills it again. Row 0 of the result is the header.
  functions::CsvRecord record;
  while (reader.Next(record)) table.emplace_back(record.fields.begin(), record.fields.end());
  return table;
}

// Row 0 is the header, so the player at list position p is row p + 1: row 3 is #2. An unknown
// column records a failure and leaves the table as it was; ASSERT_NE ends this function but not
// the calling test.
void Set(Table& table, std::size_t row, std::string_view column, std::string value) {
  const auto& header = table[0];
  const auto at = std::find(header.begin(), header.end(), column);
  ASSERT_NE(at, header.end()) << column;
  table[row][static_cast<std::size_t>(at - header.begin())] = std::move(value);
}

std::string Text(const Table& table, char separator = ',', std::string_view lineEnd = "\n") {
  std::string out;
  for (const auto& row : table) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += separator;
      const std::string& cell = row[i];
      // A cell with a quote, a line feed or the separator in use has to be quoted, or it would not
      // read back as one cell. Inside, each quote is doubled: a"b is written as "a""b".
      const bool quote = cell.find_first_of(std::string("\"\n") + separator) != std::string::npos;
      if (quote) out += '"';
      for (const char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      if (quote) out += '"';
    }
    out += lineEnd;
  }
  return out;
}

Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

#ifdef __linux__
// Counts the times a file in a folder is replaced (a safe write renames over it) or written in
// place, from the moment it is made.
class WriteCounter final {
 public:
  // The watch is on the folder because a rename puts a new file in place of the old, and a watch
  // on the file would stay with the old one. It also works before the file exists.
  WriteCounter(const std::string& folder, std::string name) : name_(std::move(name)) {
    // With this flag a read on an empty queue fails at once instead of waiting, which is how Take
    // knows it has seen everything.
    fd_ = ::inotify_init1(IN_NONBLOCK);
    ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_MODIFY | IN_CREATE);
  }
  ~WriteCounter() { ::close(fd_); }
  // Replacements and in-place writes since the last call.
  std::pair<int, int> Take() {
    int replaced = 0;
    int modified = 0;
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // Events for other names in the folder are left out. IN_CREATE is watched too, but it
        // counts neither as a replacement nor as a write in place.
        if (event->len > 0 && name_ == event->name) {
          replaced += (event->mask & IN_MOVED_TO) != 0 ? 1 : 0;
          modified += (event->mask & IN_MODIFY) != 0 ? 1 : 0;
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    return {replaced, modified};
  }

 private:
  int fd_;
  std::string name_;
};
#endif

class ImportCliTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    crafted_ = MakeCrafted();
    Write(db_, crafted_.bytes);
    // The table is the export of the same database, so a test that changes one cell imports just
    // that change.
    const CliRun exported = Cli({"export-csv", db_});
    ASSERT_EQ(exported.code, 0);
    table_ = Parse(exported.out);
    csv_ = Path("players.csv");
  }

  CliRun Import(const std::string& text, std::vector<std::string> options = {}) {
    Write(csv_, AsBytes(text));
    std::vector<std::string> args = {"import-csv", db_, csv_};
    args.insert(args.end(), options.begin(), options.end());
    return Cli(args);
  }

  Crafted crafted_;
  Table table_;
  std::string csv_;
};

TEST_F(ImportCliTest, WritesExactlyTheEditedBytesAndPrintsTheChanges) {
  // List order: #0 the main record, #1 its duplicate (00AB), #2 12CD, #3 the alternate 00AB.
  Set(table_, 1, "Speed", "95");
  Set(table_, 1, "SurName", "Ros");
  Set(table_, 1, "Nationality", "FRANCIA");
  Set(table_, 3, "FullName", "Luigi Verdi");
  const CliRun run = Import("\xEF\xBB\xBF" + Text(table_, ';', "\r\n"));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "#0 BC0200:00AB SurName: Rossi -> Ros\n"
            "#0 BC0200:00AB Nationality: ITALIA -> FRANCIA\n"
            "#0 BC0200:00AB Speed: 60 -> 95\n"
            "#2 BC0200:12CD FullName: Mario Rossi -> Luigi Verdi\n");
  Bytes want = crafted_.bytes;
  const std::size_t main = crafted_.mainOffset;
  want[main + kSpeed] = 95;
  want[main + kNationality] = 24;
  // "Ros" has three letters and the stored length stays 5, so the two bytes after it are filled
  // with 0x41, the space byte that edits pad with.
  want[main + kSurName + 3] = 0x41;
  want[main + kSurName + 4] = 0x41;
  const Bytes verdi = Encoded("Luigi Verdi");
  // "Luigi Verdi" has eleven characters like "Mario Rossi", so it fills the field with no padding.
  // kFullName holds for this record because its names are as long as the main record's.
  std::copy(verdi.begin(), verdi.end(),
            want.begin() + static_cast<std::ptrdiff_t>(crafted_.otherOffset + kFullName));
  EXPECT_EQ(Read(workingCopy_), want);
  EXPECT_EQ(Read(db_), crafted_.bytes);
  // What it printed is what diff finds.
  EXPECT_EQ(Cli({"diff", db_}).out, run.out);
}

// Writes are counted through inotify, which only Linux has.
#ifdef __linux__
TEST_F(ImportCliTest, ManyRowsAreOneSaveAndUnchangedRowsNone) {
  testgen::Options options;
  options.players = 3000;
  Write(db_, testgen::Generate(options).bytes);
  Table table = Parse(Cli({"export-csv", db_}).out);
  // Made after the database is written, so that write is not counted.
  WriteCounter writes(dir_.string(), "players_updated.fdi");

  // Nothing changed: no working copy is made.
  EXPECT_EQ(Import(Text(table)).code, 0);
  EXPECT_FALSE(fs::exists(workingCopy_));
  EXPECT_EQ(writes.Take(), (std::pair<int, int>{0, 0}));

  for (std::size_t row = 1; row < table.size(); ++row) {
    Set(table, row, "Speed", std::to_string(row % 100));
    Set(table, row, "Stamina", std::to_string((row + 7) % 100));
  }
  // The first save makes the working copy, then writes every change at once.
  CliRun run = Import(Text(table));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(writes.Take(), (std::pair<int, int>{2, 0}));
  const std::string diff = Cli({"diff", db_}).out;
  EXPECT_EQ(diff, run.out);
  // Two fields for 3000 players give at most 6000 lines; the bound leaves room for players who
  // already had the value.
  EXPECT_GT(std::count(diff.begin(), diff.end(), '\n'), 5000);

  for (std::size_t row = 1; row < table.size(); ++row) {
    Set(table, row, "Passing", std::to_string((row + 3) % 100));
  }
  run = Import(Text(table));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(writes.Take(), (std::pair<int, int>{1, 0}));
  // The table still differs from the database but now matches the working copy. That nothing is
  // printed or written shows that rows are compared with the working copy once there is one.
  run = Import(Text(table));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(writes.Take(), (std::pair<int, int>{0, 0}));
}
#endif

struct ExitCase {
  const char* name;
  std::vector<std::string> options;
  bool refusedRow;
  int code;
  bool written;  // the good row reaches the working copy
  bool printed;  // its change is on standard output
};

TEST_F(ImportCliTest, ExitCodesDryRunAndAllOrNothing) {
  const std::vector<ExitCase> cases = {
      {"applied", {}, false, 0, true, true},
      {"dry run", {"--dry-run"}, false, 0, false, true},
      {"refused row, others applied", {}, true, 2, true, true},
      {"refused row, dry run", {"--dry-run"}, true, 2, false, true},
      {"refused row, all or nothing", {"--all-or-nothing"}, true, 2, false, false},
      {"all or nothing, dry run", {"--dry-run", "--all-or-nothing"}, true, 2, false, false},
      {"all or nothing, nothing refused", {"--all-or-nothing"}, false, 0, true, true},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(workingCopy_);
    Table table = table_;
    // Row 3 is player #2 with a valid weight; row 2 is player #1, whose Speed of 100 is out of
    // range. What happens to the first shows whether a refusal elsewhere holds it back.
    Set(table, 3, "Weight", "90");
    if (c.refusedRow) Set(table, 2, "Speed", "100");
    const CliRun run = Import(Text(table), c.options);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, c.printed ? "#2 BC0200:12CD Weight: 77 -> 90\n" : "");
    const std::string refusal =
        "row 2 (line 3): Speed \"100\": must be a whole number between 0-99\n";
    EXPECT_EQ(run.err.find(refusal) != std::string::npos, c.refusedRow) << run.err;
    Bytes want = crafted_.bytes;
    want[crafted_.otherOffset + kWeight] = 90;
    EXPECT_EQ(Read(workingCopy_), c.written ? std::optional<Bytes>(want) : std::nullopt);
    EXPECT_EQ(Read(db_), crafted_.bytes);
  }
}

TEST_F(ImportCliTest, FilesThatCannotBeReadAndUsageErrors) {
  EXPECT_EQ(Cli({"import-csv", db_, Path("missing.csv")}).code, 1);
  // The quote opened before Rossi is not closed, so the file as a whole cannot be read and gives
  // 1, unlike a refused row, which gives 2.
  EXPECT_EQ(Import("Id,SurName\n00AB,\"Rossi\n").code, 1);
  EXPECT_EQ(Import("Speed\n5\n").code, 1);
  Write(Path("bad.fdi"), AsBytes("not a database"));
  EXPECT_EQ(Cli({"import-csv", Path("bad.fdi"), csv_}).code, 1);
  EXPECT_EQ(Cli({"import-csv", db_}).code, 2);
  EXPECT_EQ(Cli({"import-csv", db_, csv_, "--force"}).code, 2);
  EXPECT_EQ(Cli({"import-csv", "--help"}).code, 0);
  EXPECT_FALSE(fs::exists(workingCopy_));
}

TEST_F(ImportCliTest, UnknownColumnsAreWarnedAndWindows1252IsRead) {
  // "Moè" in Windows-1252, sorted rows matched by Id, a column of another name.
  const std::string text = "Id;Shoe size;SurName\n12CD;44;Mo\xE8\n";
  const CliRun run = Import(text);
  EXPECT_EQ(run.code, 0) << run.err;
  // The file lists one player and the other three stay as they are: a row missing from the table
  // is not a deletion. The single byte 0xE8 comes out as UTF-8.
  EXPECT_EQ(run.out, "#2 BC0200:12CD SurName: Rossi -> Moè\n");
  EXPECT_NE(run.err.find("warning: column \"Shoe size\" is not one of the export's columns"),
            std::string::npos)
      << run.err;
}

TEST_F(CliTest, ExportCsvWritesAByteOrderMarkWhenAsked) {
  Write(db_, MakeCrafted().bytes);
  const CliRun plain = Cli({"export-csv", db_});
  const CliRun bom = Cli({"export-csv", db_, "--bom"});
  EXPECT_EQ(bom.code, 0);
  EXPECT_EQ(bom.out, "\xEF\xBB\xBF" + plain.out);
  ASSERT_EQ(Cli({"export-csv", db_, "-o", Path("out.csv"), "--bom"}).code, 0);
  EXPECT_EQ(Read(Path("out.csv")), AsBytes(bom.out));
  // Read back, it changes nothing.
  EXPECT_EQ(Cli({"import-csv", db_, Path("out.csv")}).code, 0);
  EXPECT_FALSE(fs::exists(workingCopy_));
}

}  // namespace
}  // namespace clitest
