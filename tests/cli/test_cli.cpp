// golvara-cli driven through RunCli on databases written to a scratch folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "functions/csv.h"
#include "functions/files.h"
#include "functions/function.h"
#include "support/generator.h"

namespace {

namespace fs = std::filesystem;
using models::Bytes;

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

CliRun Cli(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = cli::RunCli(std::move(args), out, err);
  return {code, out.str(), err.str()};
}

Bytes Encoded(std::string_view name) {
  return testgen::EncodeName(name).value();
}

// The record the single-player tests look at. n = 5, a = 11, 12 middle bytes: 75 bytes.
testgen::RecordSpec MainSpec() {
  testgen::RecordSpec spec;
  spec.id = {0x00, 0xAB};
  spec.number = 10;
  spec.surname = Encoded("Rossi");
  spec.fullName = Encoded("Mario Rossi");
  spec.position = 4;
  spec.roles = {9, 13, 0, 0, 0, 19};  // 19 is no role: it reads as "Sconosciuto"
  spec.nationality = 36;
  spec.skin = 1;
  spec.hair = 3;
  spec.playerType = 3;
  spec.day = 5;
  spec.month = 7;
  spec.year = 1985;
  spec.height = 182;
  spec.weight = 77;
  spec.nationOfBirth = 10;
  spec.middle = Bytes(12, 0x55);
  spec.skills = {60, 61, 62, 63, 70, 71, 72, 73, 40, 10};
  spec.foot = 1;
  spec.setPieces = {80, 81, 82, 83, 84};
  spec.spare = {0x11, 0x22, 0x33};
  spec.tail = {0xEE, 0xEF};
  return spec;
}

// Offsets inside the main record.
constexpr std::size_t kN = 5;
constexpr std::size_t kA = 11;
constexpr std::size_t kL = 47 + kN + kA + 12;
constexpr std::size_t kSurName = 8;
constexpr std::size_t kFullName = 10 + kN;
constexpr std::size_t kRole1 = 12 + kN + kA;
constexpr std::size_t kNationality = 18 + kN + kA;
constexpr std::size_t kSkin = 19 + kN + kA;
constexpr std::size_t kHair = 20 + kN + kA;
constexpr std::size_t kPlayerType = 21 + kN + kA;
constexpr std::size_t kDay = 22 + kN + kA;
constexpr std::size_t kMonth = 23 + kN + kA;
constexpr std::size_t kYear = 24 + kN + kA;
constexpr std::size_t kHeight = 26 + kN + kA;
constexpr std::size_t kWeight = 27 + kN + kA;
constexpr std::size_t kNationOfBirth = 28 + kN + kA;
constexpr std::size_t kSpeed = kL - 18;
constexpr std::size_t kFoot = kL - 8;
constexpr std::size_t kPenalties = kL - 7;

// A small database, in file order: an alternate-marker record with Id 00AB, the main record
// (00AB), a second start-marker record with Id 00AB, and one with Id 12CD. In list order the
// main record comes first.
struct Crafted {
  Bytes bytes;
  std::size_t alternateOffset = 0;
  std::size_t mainOffset = 0;
  std::size_t duplicateOffset = 0;
  std::size_t otherOffset = 0;
};

Crafted MakeCrafted() {
  testgen::RecordSpec alternate = MainSpec();
  alternate.alternate = true;
  alternate.number = 1;
  alternate.surname = Encoded("Bianchi");
  alternate.fullName = Encoded("Carlo Bianchi");
  testgen::RecordSpec duplicate = MainSpec();
  duplicate.number = 2;
  duplicate.surname = Encoded("Neri");
  duplicate.fullName = Encoded("Ugo Neri");
  testgen::RecordSpec other = MainSpec();
  other.id = {0x12, 0xCD};
  other.number = 3;

  Crafted crafted;
  Bytes image;
  auto append = [&](const testgen::RecordSpec& spec) {
    const std::size_t offset = testgen::kHeaderSize + image.size();
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
    return offset;
  };
  crafted.alternateOffset = append(alternate);
  crafted.mainOffset = append(MainSpec());
  crafted.duplicateOffset = append(duplicate);
  crafted.otherOffset = append(other);
  crafted.bytes = testgen::WithHeader(image);
  return crafted;
}

// The main record's show output, Offset line aside.
std::string MainShowText(std::size_t offset) {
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
         "Year1OfBirth: 1985\n"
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

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ =
        fs::temp_directory_path() / ("golvara-cli-test-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = Path("players.fdi");
    workingCopy_ = Path("players_updated.fdi");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
  }
  static std::optional<Bytes> Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  std::string db_;
  std::string workingCopy_;
};

// ---- show ----

TEST_F(CliTest, ShowPrintsEveryFieldInRecordOrderThenTheFormFigures) {
  const Crafted crafted = MakeCrafted();
  Write(db_, crafted.bytes);
  ::testing::internal::CaptureStdout();
  const CliRun run = Cli({"show", db_, "00AB"});
  const std::string leakedToStdout = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, MainShowText(crafted.mainOffset));
  // The maximum average's trace must not reach the real standard output either.
  EXPECT_EQ(leakedToStdout, "");
  EXPECT_FALSE(fs::exists(workingCopy_)) << "show only reads the file it is given";
}

TEST_F(CliTest, ShowFindsThePlayerByEveryKeyForm) {
  const Crafted crafted = MakeCrafted();
  Write(db_, crafted.bytes);
  struct Case {
    std::string key;
    std::size_t offset;
  };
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
  const testgen::Database database = testgen::Generate(testgen::Options::Awkward(7, 60));
  Write(db_, database.bytes);

  // What the editor's Save CSV button would write for this file.
  const auto file = std::make_shared<const Bytes>(database.bytes);
  const std::string reference = Path("reference.csv");
  ASSERT_FALSE(functions::ExportToCsv(functions::ExtractPlayersFromFile(file), reference));
  const Bytes want = Read(reference).value();

  const CliRun toStdout = Cli({"export-csv", db_});
  ASSERT_EQ(toStdout.code, 0) << toStdout.err;
  EXPECT_EQ(Bytes(toStdout.out.begin(), toStdout.out.end()), want);

  const std::string out = Path("out.csv");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export-csv", db_, "-o", out},
        std::vector<std::string>{"export-csv", "--output", out, db_}}) {
    fs::remove(out);
    ::testing::internal::CaptureStdout();
    const CliRun toFile = Cli(args);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "log lines go to stderr";
    ASSERT_EQ(toFile.code, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(Read(out), want);
  }
  EXPECT_EQ(Read(db_), database.bytes);
  EXPECT_FALSE(fs::exists(workingCopy_));
}

TEST_F(CliTest, ExportCsvNeverWritesOverTheDatabase) {
  const Bytes bytes = MakeCrafted().bytes;
  Write(db_, bytes);
  const CliRun run = Cli({"export-csv", db_, "-o", db_});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(Read(db_), bytes);
}

TEST_F(CliTest, ExportCsvReportsAWriteFailure) {
  Write(db_, MakeCrafted().bytes);
  const CliRun run = Cli({"export-csv", db_, "-o", Path("no-such-folder/out.csv")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("Error writing CSV file: "), std::string::npos) << run.err;
}

TEST_F(CliTest, CheckFindsEveryPlayerReEncodingToItsBytes) {
  for (const testgen::Options& options :
       {testgen::Options::Awkward(3, 80), testgen::Options{.seed = 11, .players = 30}}) {
    const testgen::Database database = testgen::Generate(options);
    Write(db_, database.bytes);
    const CliRun run = Cli({"check", db_});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Players: " + std::to_string(database.expected.size()) +
                           "\nAll players re-encode to their stored bytes.\n");
  }
}

// Every command that reads a file reports a bad one the same way, with exit code 1.
TEST_F(CliTest, ReadErrorsOfEveryCommand) {
  Bytes wrongCase = MakeCrafted().bytes;
  wrongCase[0] = 'd';
  const Bytes noPlayers = testgen::WithHeader(Bytes(200, 0x41));
  Bytes fullNameless;
  {
    testgen::RecordSpec spec = MainSpec();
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
  const std::vector<std::vector<std::string>> commands = {
      {"show", db_, "00AB"},
      {"export-csv", db_},
      {"export-csv", db_, "-o", Path("out.csv")},
      {"check", db_},
      {"set", db_, "00AB", "Speed=50"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(c.what + ": " + command[0] + " " + std::to_string(command.size()));
      fs::remove(db_);
      if (c.content) Write(db_, *c.content);
      const CliRun run = Cli(command);
      EXPECT_EQ(run.code, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
      EXPECT_FALSE(fs::exists(Path("out.csv")));
      EXPECT_FALSE(fs::exists(workingCopy_)) << "nothing is written for a bad file";
      EXPECT_EQ(Read(db_), c.content);
    }
  }
}

// ---- set ----

struct SetCase {
  std::vector<std::string> assignments;
  int code;
  // Bytes of the main record expected to change (record offset, new value); everything else
  // stays. For a refused set: a text the message must hold.
  std::vector<std::pair<std::size_t, std::uint8_t>> changes = {};
  std::string shown = {};  // a line show prints afterwards, or a text of the refusal message
};

std::vector<std::pair<std::size_t, std::uint8_t>> NameBytes(std::size_t offset,
                                                            std::string_view name) {
  std::vector<std::pair<std::size_t, std::uint8_t>> changes;
  for (std::uint8_t b : Encoded(name)) changes.emplace_back(offset++, b);
  return changes;
}

TEST_F(CliTest, SetWritesExactlyTheEditedBytesIntoTheWorkingCopy) {
  const std::vector<SetCase> cases = {
      {{"Number=255"}, 0, {{5, 255}}, "Number: 255"},
      {{"Number=0"}, 0, {{5, 0}}, "Number: 0"},
      {{"SurName=Verdi"}, 0, NameBytes(kSurName, "Verdi"), "SurName: Verdi"},
      {{"SurName=Rossè"}, 0, {{kSurName + 4, Encoded("è")[0]}}, "SurName: Rossè"},
      // Padded to the stored length: stored with the space, shown trimmed.
      {{"SurName=Ross "}, 0, NameBytes(kSurName + 4, " "), "SurName: Ross"},
      {{"FullName=Luigi Verdi"}, 0, NameBytes(kFullName, "Luigi Verdi"), "FullName: Luigi Verdi"},
      {{"Role1=Regista"}, 0, {{kRole1, 10}}, "Role1: Regista"},
      {{"Role6=Interno sinistro"}, 0, {{kRole1 + 5, 18}}, "Role6: Interno sinistro"},
      {{"PlayerType=Portiere"}, 0, {{kPlayerType, 0}}, "PlayerType: Portiere"},
      {{"Nationality=NUOVA ZELANDA"}, 0, {{kNationality, 97}}, "Nationality: NUOVA ZELANDA"},
      {{"NationOfBirth=BRUNEI"}, 0, {{kNationOfBirth, 136}}, "NationOfBirth: BRUNEI"},
      {{"SkinColor=Orientale"}, 0, {{kSkin, 4}}, "SkinColor: Orientale"},
      {{"HairColor=Castano"}, 0, {{kHair, 6}}, "HairColor: Castano"},
      {{"PreferredFoot=Ambidestro"}, 0, {{kFoot, 2}}, "PreferredFoot: Ambidestro"},
      {{"DayOfBirth=31"}, 0, {{kDay, 31}}, "DayOfBirth: 31"},
      {{"DayOfBirth=05"}, 0, {}, "DayOfBirth: 5"},
      {{"MonthOfBirth=12"}, 0, {{kMonth, 12}}, "MonthOfBirth: 12"},
      {{"YearOfBirth=1990"}, 0, {{kYear, 0xC6}, {kYear + 1, 0x07}}, "Year1OfBirth: 1990"},
      {{"YearOfBirth=9999"}, 0, {{kYear, 0x0F}, {kYear + 1, 0x27}}, "Year1OfBirth: 9999"},
      {{"Height=250"}, 0, {{kHeight, 250}}, "Height: 250"},
      {{"Weight=50"}, 0, {{kWeight, 50}}, "Weight: 50"},
      {{"Speed=0"}, 0, {{kSpeed, 0}}, "Speed: 0"},
      {{"Handling=99"}, 0, {{kSpeed + 9, 99}}, "Handling: 99"},
      {{"Penalties=1"}, 0, {{kPenalties, 1}}, "Penalties: 1"},
      {{"RightFreeKick=99"}, 0, {{kPenalties + 4, 99}}, "RightFreeKick: 99"},
      {{"Speed=88", "Quality=11", "Role2=Libero"},
       0,
       {{kSpeed, 88}, {kSpeed + 3, 11}, {kRole1 + 1, 4}},
       "Average: 55"},
      {{"Speed=60"}, 0, {}, "Speed: 60"},  // the value it already has
  };
  const Crafted crafted = MakeCrafted();
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.assignments.front());
    Write(db_, crafted.bytes);
    fs::remove(workingCopy_);
    std::vector<std::string> args = {"set", db_, "00ab"};
    args.insert(args.end(), c.assignments.begin(), c.assignments.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(Read(db_), crafted.bytes) << "the chosen file is never written";
    if (c.code != 0) {
      EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(workingCopy_));
      continue;
    }
    EXPECT_NE(run.out.find(workingCopy_), std::string::npos) << run.out;
    Bytes want = crafted.bytes;
    for (const auto& [offset, value] : c.changes) want[crafted.mainOffset + offset] = value;
    EXPECT_EQ(Read(workingCopy_), want);

    const CliRun shown = Cli({"show", workingCopy_, "00AB"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("\n" + c.shown + "\n"), std::string::npos) << shown.out;
  }
}

TEST_F(CliTest, SetRefusesBadValuesAndWritesNothing) {
  const std::vector<SetCase> cases = {
      {{"Number=256"}, 2, {}, "Number"},
      {{"Number=-1"}, 2, {}, "Number"},
      {{"Number=0010"}, 2, {}, "Number"},
      {{"Number=ten"}, 2, {}, "Number"},
      {{"Number="}, 2, {}, "Number"},
      {{"DayOfBirth=0"}, 2, {}, "Day must be between 1-31"},
      {{"DayOfBirth=32"}, 2, {}, "Day must be between 1-31"},
      {{"DayOfBirth=005"}, 2, {}, "DayOfBirth"},
      {{"DayOfBirth= 5"}, 2, {}, "DayOfBirth"},
      {{"DayOfBirth="}, 2, {}, "DayOfBirth"},
      {{"MonthOfBirth=13"}, 2, {}, "Month must be between 1-12"},
      {{"MonthOfBirth=0"}, 2, {}, "MonthOfBirth"},
      {{"YearOfBirth=1899"}, 2, {}, "Year must be between 1900-9999"},
      {{"YearOfBirth=01990"}, 2, {}, "YearOfBirth"},
      {{"YearOfBirth="}, 2, {}, "YearOfBirth"},
      {{"Height=99"}, 2, {}, "Height must be between 100-250"},
      {{"Height=251"}, 2, {}, "Height"},
      {{"Weight=49"}, 2, {}, "Weight must be between 50-150"},
      {{"Weight=151"}, 2, {}, "Weight"},
      {{"Speed=100"}, 2, {}, "Speed"},
      {{"Speed=-1"}, 2, {}, "Speed"},
      {{"Speed=fast"}, 2, {}, "Speed"},
      {{"Speed="}, 2, {}, "Speed"},
      {{"RightFreeKick=100"}, 2, {}, "RightFreeKick"},
      {{"Role1=regista"}, 2, {}, "Role1"},           // names are case-sensitive
      {{"Role1=Attaccante"}, 2, {}, "PlayerTypes"},  // a Positions name, not a role
      {{"Role3=Sconosciuto"}, 2, {}, "Role3"},
      {{"Role4="}, 2, {}, "Role4"},
      {{"PlayerType=Centravanti"}, 2, {}, "Positions"},  // a role, not a Positions name
      {{"Nationality=Italia"}, 2, {}, "Nationality"},
      {{"NationOfBirth=ATLANTIDE"}, 2, {}, "NationOfBirth"},
      {{"SkinColor=Biondo"}, 2, {}, "SkinColor"},
      {{"HairColor=Bianco"}, 2, {}, "HairColor"},
      {{"PreferredFoot=destro"}, 2, {}, "PreferredFoot"},
      {{"SurName=Ross"}, 2, {}, "SurName"},  // stored length is 5
      {{"SurName=Rossini"}, 2, {}, "SurName"},
      {{"SurName=Rosè"}, 2, {}, "SurName"},  // 4 characters, though 5 UTF-8 bytes
      {{"SurName=Rossł"}, 2, {}, "U+0142"},  // not in the character table
      {{"SurName=Ross\x01"}, 2, {}, "U+0001"},
      {{"SurName=Ros\xC3"}, 2, {}, "SurName"},  // not UTF-8
      {{"FullName=Mario Rosso "}, 2, {}, "FullName"},
      {{"Position=3"}, 2, {}, "Position"},  // not editable
      {{"SurNameDigits=4"}, 2, {}, "SurNameDigits"},
      {{"Year1OfBirth=1990"}, 2, {}, "YearOfBirth"},
      {{"speed=50"}, 2, {}, "speed"},
      {{"Speed=50", "Speed=51"}, 2, {}, "Speed"},
      {{"Speed=50", "Height=99"}, 2, {}, "Height"},  // one bad value stops the good one too
      {{"Speed=50", "SurName=Ross"}, 2, {}, "SurName"},
      {{"Speed"}, 2, {}, "FIELD=VALUE"},
  };
  const Crafted crafted = MakeCrafted();
  Bytes edited = crafted.bytes;  // a working copy that already holds an earlier save
  edited[crafted.mainOffset + kSpeed] = 42;
  for (const SetCase& c : cases) {
    for (const bool withWorkingCopy : {false, true}) {
      SCOPED_TRACE(c.assignments.front() + (withWorkingCopy ? " (working copy exists)" : ""));
      Write(db_, crafted.bytes);
      fs::remove(workingCopy_);
      if (withWorkingCopy) Write(workingCopy_, edited);
      std::vector<std::string> args = {"set", db_, "00AB"};
      args.insert(args.end(), c.assignments.begin(), c.assignments.end());
      const CliRun run = Cli(args);
      EXPECT_EQ(run.code, c.code);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
      EXPECT_EQ(Read(db_), crafted.bytes);
      EXPECT_EQ(Read(workingCopy_), withWorkingCopy ? std::optional<Bytes>(edited) : std::nullopt);
    }
  }
}

TEST_F(CliTest, SetWorksOnTheWorkingCopyAndShowSeesItThere) {
  const Crafted crafted = MakeCrafted();
  Write(db_, crafted.bytes);
  ASSERT_EQ(Cli({"set", db_, "00AB", "Speed=11"}).code, 0);
  // The second edit loads the working copy, so the first one stays.
  ASSERT_EQ(Cli({"set", db_, "BC0200:00AB", "Stamina=22"}).code, 0);
  const CliRun onCopy = Cli({"show", workingCopy_, "00AB"});
  EXPECT_NE(onCopy.out.find("\nSpeed: 11\nStamina: 22\n"), std::string::npos) << onCopy.out;
  const CliRun onDb = Cli({"show", db_, "00AB"});
  EXPECT_NE(onDb.out.find("\nSpeed: 60\nStamina: 61\n"), std::string::npos) << onDb.out;
  EXPECT_EQ(Read(db_), crafted.bytes);
}

TEST_F(CliTest, SetEditsThePlayerTheKeyNames) {
  const Crafted crafted = MakeCrafted();
  struct Case {
    std::string key;
    std::size_t recordEnd;  // the record that changes ends here; Tackling is its 10th last byte
  };
  const std::vector<Case> cases = {
      // The first of the two start-marker records with Id 00AB; the duplicate follows it.
      {"00AB", crafted.duplicateOffset},
      {"BC0201:00AB", crafted.mainOffset},  // the alternate-marker record, first in the file
      {"12CD", crafted.bytes.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Write(db_, crafted.bytes);
    fs::remove(workingCopy_);
    const CliRun run = Cli({"set", db_, c.key, "Tackling=7"});
    ASSERT_EQ(run.code, 0) << run.err;
    Bytes want = crafted.bytes;
    want[c.recordEnd - 10] = 7;
    EXPECT_EQ(Read(workingCopy_), want);
  }
}

TEST_F(CliTest, SetReportsAnUnknownPlayerAndAFailedSave) {
  const Crafted crafted = MakeCrafted();
  Write(db_, crafted.bytes);
  const CliRun unknown = Cli({"set", db_, "BEEF", "Speed=50"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("BEEF"), std::string::npos) << unknown.err;
  EXPECT_FALSE(fs::exists(workingCopy_));

  // "RÝcai" encodes to 33 BC 02 00 08: a start marker inside the record, which the save
  // refuses.
  const CliRun marker = Cli({"set", db_, "00AB", "SurName=RÝcai"});
  EXPECT_EQ(marker.code, 1);
  EXPECT_EQ(marker.out, "");
  EXPECT_NE(marker.err, "");
  EXPECT_EQ(Read(db_), crafted.bytes);
  const std::optional<Bytes> copy = Read(workingCopy_);
  EXPECT_TRUE(!copy || *copy == crafted.bytes);
}

// ---- usage ----

TEST_F(CliTest, UsageErrorsExitWithTwoAndAUsageLine) {
  Write(db_, MakeCrafted().bytes);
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
