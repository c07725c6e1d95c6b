// golvara-cli's reading commands, usage and help, driven through RunCli.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "csv/csv.h"
#include "document/function.h"

namespace clitest {
namespace {

// The main record's show output, Offset line aside.
std::string MainShowText(std::size_t offset) {
  // The text is compared as a whole, so line order and spacing count. The values come from
  // MainSpec: role 9 prints as "Centravanti", role 13 as "Mezza punta centrale", 0 as "Nessuno",
  // and foot 1 as "Sinistro". A change to MainSpec needs the matching change here, including the
  // computed figures at the end.
  return "Begin: BC0200\n"
         "Id: 00AB\n"
         "Number: 10\n"
         "SurNameDigits: 5\n"
         "SurName: Rossi\n"
         "FullNameDigits: 11\n"
         "FullName: Mario Rossi\n"
         "Position: 4\n"
         "Role1: Centravanti\n"
         "Role2: Mezza punta centrale\n"
         "Role3: Nessuno\n"
         "Role4: Nessuno\n"
         "Role5: Nessuno\n"
         "Role6: Sconosciuto\n"
         "Nationality: ITALIA\n"
         "SkinColor: Bianco\n"
         "HairColor: Bruno\n"
         "PlayerType: Attaccante\n"
         "DayOfBirth: 5\n"
         "MonthOfBirth: 7\n"
         "YearOfBirth: 1985\n"
         "Height: 182\n"
         "Weight: 77\n"
         "NationOfBirth: BRASILE\n"
         "Speed: 60\n"
         "Stamina: 61\n"
         "Aggression: 62\n"
         "Quality: 63\n"
         "Finishing: 70\n"
         "Dribbling: 71\n"
         "Passing: 72\n"
         "Shooting: 73\n"
         "Tackling: 40\n"
         "Handling: 10\n"
         "PreferredFoot: Sinistro\n"
         "Penalties: 80\n"
         "LeftCorner: 81\n"
         "RightCorner: 82\n"
         "LeftFreeKick: 83\n"
         "RightFreeKick: 84\n"
         "Offset: " +
         std::to_string(offset) +
         "\n"
         // Born 1985-07-05: 5109 days of 361.2 before 1999-07-01 make 14; (60+61+62+63)/4 = 61;
         // 61 + 3 * (24 - 14) = 91.
         "Age: 14\n"
         "Average: 61\n"
         "MaxAverage: 91\n";
}

// ---- show ----

TEST_F(CliTest, ShowPrintsEveryFieldInRecordOrderThenTheFormFigures) {
  const Crafted crafted = MakeCrafted();
  Write(db_, crafted.bytes);
  ::testing::internal::CaptureStdout();
  const CliRun run = Cli({"show", db_, "00AB"});
  // Fetched before the first ASSERT, which could leave the test early with the capture still
  // active; the next CaptureStdout in this process would then abort.
  const std::string leakedToStdout = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, MainShowText(crafted.mainOffset));
  // The maximum average's trace must not reach the real standard output either.
  EXPECT_EQ(leakedToStdout, "");
  EXPECT_FALSE(fs::exists(workingCopy_)) << "show only reads the file it is given";
}

// Three of the four records share the Id 00AB, so the printed offset is what shows which one was
// found. No key here leads to the duplicate record, since the main record with the same marker and
// Id comes before it.
TEST_F(CliTest, ShowFindsThePlayerByEveryKeyForm) {
  const Crafted crafted = MakeCrafted();
  Write(db_, crafted.bytes);
  struct Case {
    std::string key;
    std::size_t offset;
  };
  // The alternate record lies first in the file. A lookup in file order would therefore return its
  // offset for the bare "00AB" and fail the first two cases.
  const std::vector<Case> cases = {
      {"00AB", crafted.mainOffset},  // start-marker players come first in list order
      {"00ab", crafted.mainOffset},
      {"BC0200:00AB", crafted.mainOffset},  // the first of two with the same marker and Id
      {"bc0200:00ab", crafted.mainOffset},
      {"BC0201:00AB", crafted.alternateOffset},
      {"Bc0201:00aB", crafted.alternateOffset},
      {"12cd", crafted.otherOffset},
      {"BC0200:12CD", crafted.otherOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const CliRun run = Cli({"show", db_, c.key});
    ASSERT_EQ(run.code, 0) << run.err;
    // The line breaks on both sides make the whole number match: an expected offset of 79 must not
    // be found inside 790.
    EXPECT_NE(run.out.find("\nOffset: " + std::to_string(c.offset) + "\n"), std::string::npos)
        << run.out;
  }
}

TEST_F(CliTest, ShowRejectsBadAndUnknownKeys) {
  Write(db_, MakeCrafted().bytes);
  struct Case {
    std::string key;
    int code;
  };
  // Code 1 means a well-formed key that matches no player, code 2 a key that cannot be parsed.
  // "BC0201:12CD" gives 1 because that Id exists only under the other marker, and "BC0202:00AB"
  // because no record has that marker. Among the malformed ones are Ids of three and five digits,
  // a non-hex digit, a short marker, a wrong separator and a trailing colon.
  const std::vector<Case> cases = {
      {"FFFF", 1}, {"BC0201:12CD", 1}, {"BC0202:00AB", 1}, {"0AB", 2},          {"000AB", 2},
      {"00AG", 2}, {"BC02:00AB", 2},   {"BC0200-00AB", 2}, {"BC0200:00AB:", 2}, {"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const CliRun run = Cli({"show", db_, c.key});
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

// ---- export-csv and check ----

TEST_F(CliTest, ExportCsvWritesExactlyTheEditorsCsvFile) {
  // The reference file comes from calling the document functions directly, without the command
  // line. The command's output must equal it byte for byte, both on standard output and in a file.
  const testgen::Database database = testgen::Generate(testgen::Options::Awkward(7, 60));
  Write(db_, database.bytes);

  // What the editor's Save CSV button would write for this file.
  const auto file = std::make_shared<const Bytes>(database.bytes);
  const std::string reference = Path("reference.csv");
  // The result of ExportToCsv converts to true on an error, so ASSERT_FALSE demands success.
  ASSERT_FALSE(functions::ExportToCsv(functions::ExtractPlayersFromFile(file), reference));
  const Bytes want = Read(reference).value();

  const CliRun toStdout = Cli({"export-csv", db_});
  ASSERT_EQ(toStdout.code, 0) << toStdout.err;
  EXPECT_EQ(Bytes(toStdout.out.begin(), toStdout.out.end()), want);

  const std::string out = Path("out.csv");
  // The option is tried in its short form after the database and in its long form before it, as
  // both orders must parse alike.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export-csv", db_, "-o", out},
        std::vector<std::string>{"export-csv", "--output", out, db_}}) {
    // Without this the second round could pass on the file written by the first.
    fs::remove(out);
    ::testing::internal::CaptureStdout();
    const CliRun toFile = Cli(args);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "log lines go to stderr";
    ASSERT_EQ(toFile.code, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(Read(out), want);
  }
  // Exporting must leave the database as it was and must not create a working copy.
  EXPECT_EQ(Read(db_), database.bytes);
  EXPECT_FALSE(fs::exists(workingCopy_));
}

// An output path equal to the input is refused as a usage error, code 2, and the database must
// still hold its old bytes. The working copy is protected in the same way, but there --force lifts
// the refusal.
TEST_F(CliTest, ExportCsvNeverWritesOverTheDatabase) {
  const Bytes bytes = MakeCrafted().bytes;
  Write(db_, bytes);
  const CliRun run = Cli({"export-csv", db_, "-o", db_});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(Read(db_), bytes);

  // Nor over its working copy, with its edits, unless asked to.
  Write(workingCopy_, bytes);
  const CliRun refused = Cli({"export-csv", db_, "-o", workingCopy_});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("refusing to write the CSV over the working copy"), std::string::npos)
      << refused.err;
  EXPECT_EQ(Read(workingCopy_), bytes);
  const CliRun forced = Cli({"export-csv", db_, "-o", workingCopy_, "--force"});
  EXPECT_EQ(forced.code, 0) << forced.err;
  // The working copy began as a copy of the database, so different bytes show that the forced
  // export really replaced it.
  EXPECT_NE(Read(workingCopy_), bytes);
}

TEST_F(CliTest, ExportCsvReportsAWriteFailure) {
  Write(db_, MakeCrafted().bytes);
  // The parent folder does not exist and is not created by the export. The arguments themselves
  // are valid, so the failure gives code 1, not the 2 of a usage error.
  const CliRun run = Cli({"export-csv", db_, "-o", Path("no-such-folder/out.csv")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("Error writing CSV file: "), std::string::npos) << run.err;
}

TEST_F(CliTest, ExportCsvReportsStandardOutputThatCannotBeWritten) {
  Write(db_, MakeCrafted().bytes);
  std::ostream closed(nullptr);  // every write fails, as on a full disk or a closed pipe
  std::ostringstream err;
  // Calls RunCli directly because Cli supplies string streams of its own, which would accept the
  // output.
  EXPECT_EQ(cli::RunCli({"export-csv", db_}, closed, err), 1);
  EXPECT_EQ(err.str(), "Error writing CSV file: standard output could not be written\n");
}

TEST_F(CliTest, CheckFindsEveryPlayerReEncodingToItsBytes) {
  for (const testgen::Options& options :
       {testgen::Options::Awkward(3, 80), testgen::Options{.seed = 11, .players = 30}}) {
    const testgen::Database database = testgen::Generate(options);
    Write(db_, database.bytes);
    const CliRun run = Cli({"check", db_});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const std::string head = "Players: " + std::to_string(database.expected.size()) +
                             "\nAll players re-encode to their stored bytes.\n";
    // The awkward database holds unknown codes and repeated keys, listed after these lines.
    if (options.unknownCodes) {
      EXPECT_EQ(run.out.substr(0, head.size()), head);
    } else {
      EXPECT_EQ(run.out, head);
    }
  }
}

// Every command that reads a file reports a bad one the same way, with exit code 1.
TEST_F(CliTest, ReadErrorsOfEveryCommand) {
  Bytes wrongCase = MakeCrafted().bytes;
  // One changed letter is enough: the header comparison is case-sensitive.
  wrongCase[0] = 'd';
  const Bytes noPlayers = testgen::WithHeader(Bytes(200, 0x41));
  Bytes fullNameless;
  {
    testgen::RecordSpec spec = MainSpec();
    // The record is complete apart from its empty full name. The reader does not count such a
    // record as a player, so the file is reported as having none.
    spec.fullName.clear();
    fullNameless = testgen::WithHeader(testgen::BuildRecord(spec));
  }
  struct Case {
    std::string what;
    std::optional<Bytes> content;  // none: the file does not exist
    std::string message;
  };
  const std::string header = "Invalid file format - expected DMFIv1.0 header\n";
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "Error reading file: "},
      {"empty", Bytes{}, header},
      {"seven bytes", Bytes{'D', 'M', 'F', 'I', 'v', '1', '.'}, header},
      {"header in the wrong case", wrongCase, header},
      {"header only", testgen::WithHeader({}), "No players found in file\n"},
      {"no markers", noPlayers, "No players found in file\n"},
      {"only a record with no full name", fullNameless, "No players found in file\n"},
  };
  // Includes the commands that could leave a file behind: export-csv with -o, and set, whose edits
  // go to the working copy. The key and the assignment are valid, so only the file's content can
  // cause the error.
  const std::vector<std::vector<std::string>> commands = {
      {"show", db_, "00AB"},
      {"export-csv", db_},
      {"export-csv", db_, "-o", Path("out.csv")},
      {"check", db_},
      {"set", db_, "00AB", "Speed=50"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& command : commands) {
      // The argument count tells the two export-csv commands apart in a failure message: 2 without
      // an output file, 4 with one.
      SCOPED_TRACE(c.what + ": " + command[0] + " " + std::to_string(command.size()));
      // Removes the file of the previous round, so that the "missing" case really runs without
      // one.
      fs::remove(db_);
      if (c.content) Write(db_, *c.content);
      const CliRun run = Cli(command);
      EXPECT_EQ(run.code, 1);
      EXPECT_EQ(run.out, "");
      // Only the start is compared, because "Error reading file: " is followed by a reason that is
      // not fixed here.
      EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
      EXPECT_FALSE(fs::exists(Path("out.csv")));
      EXPECT_FALSE(fs::exists(workingCopy_)) << "nothing is written for a bad file";
      // Both sides are optionals, so this also covers the missing file: Read gives nullopt only if
      // the command did not create it.
      EXPECT_EQ(Read(db_), c.content);
    }
  }
}

// ---- usage ----

TEST_F(CliTest, UsageErrorsExitWithTwoAndAUsageLine) {
  // The database is valid, so an unreadable file cannot be the cause of a failure; that would give
  // code 1 and not 2.
  Write(db_, MakeCrafted().bytes);
  // Covers no command at all, unknown commands and options, too few and too many arguments, a
  // malformed key, an option without its value, and -o on a command that does not take it.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--frobnicate"},
      {"show"},
      {"show", db_},
      {"show", db_, "00AB", "extra"},
      {"show", "-x", db_, "00AB"},
      {"set", db_},
      {"set", db_, "00AB"},
      {"set", db_, "00XY", "Speed=1"},
      {"export-csv"},
      {"export-csv", db_, "-o"},
      {"export-csv", db_, "other.fdi"},
      {"export-csv", db_, "--bogus"},
      {"check"},
      {"check", db_, db_},
      {"check", db_, "-o", Path("out.csv")},
  };
  for (const std::vector<std::string>& args : cases) {
    // The empty command line needs its own label, since front() may not be called on an empty
    // vector.
    SCOPED_TRACE(args.empty() ? std::string("(none)")
                              : args.front() + " " + std::to_string(args.size()));
    const CliRun run = Cli(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: golvara-cli"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(workingCopy_));
  EXPECT_FALSE(fs::exists(Path("out.csv")));
}

// No database is written here; db_ is only a path. The cases that name it pass only if --help or
// -h is handled before the file is opened, even when it comes last. Help is a success: it goes to
// standard output with code 0 and leaves the error stream empty.
TEST_F(CliTest, HelpOnTheToolAndEachCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "export-csv DB"},
      {{"-h"}, "set DB KEY"},
      {{"export-csv", "--help"}, "usage: golvara-cli export-csv"},
      {{"show", "-h"}, "usage: golvara-cli show"},
      {{"set", "--help"}, "usage: golvara-cli set"},
      {{"set", db_, "00AB", "--help"}, "YearOfBirth"},
      {{"check", "--help"}, "usage: golvara-cli check"},
      {{"diff", "--help"}, "usage: golvara-cli diff DB [B] [--patch]"},
      {{"diff", db_, "--patch", "-h"}, "# golvara patch 1"},
      {{"apply", "--help"}, "usage: golvara-cli apply DB PATCH..."},
      {{"--help"}, "apply DB PATCH..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace clitest
