// golvara-cli bulk: each edit and condition form, what it prints, its exit codes, and that the
// lines it prints are those diff finds afterwards.

#include <array>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace clitest {
namespace {

// Four players, in list order:
//   #0 0001 Rossi  Speed 60  ALBANIA   Role1 Centravanti  born 1985 (age 14)
//   #1 0002 Neri   Speed 99  GERMANIA  Role1 Portiere     born 1980 (age 19)
//   #2 0003 Verdi  Speed 10  ALBANIA   Role6 Centravanti  born in June 1990 (age 9)
//   #3 0004 Bo     Speed 0   BRUNEI    no role            born 1978 (age 21)
Bytes FourPlayers() {
  struct Player {
    std::uint8_t id;
    const char* surname;
    std::uint8_t speed;
    std::uint8_t nation;
    // Slot 0 is Role1 and slot 5 is Role6. Code 9 sits in slot 0 for Rossi and in slot 5 for
    // Verdi, so Role=Centravanti finds both only if it looks beyond the first slot.
    std::array<std::uint8_t, 6> roles;
    std::uint16_t year;
    std::uint8_t month;
  };
  const Player players[] = {
      {1, "Rossi", 60, 1, {9, 0, 0, 0, 0, 0}, 1985, 7},
      {2, "Neri", 99, 2, {1, 0, 0, 0, 0, 0}, 1980, 7},
      {3, "Verdi", 10, 1, {0, 0, 0, 0, 0, 9}, 1990, 6},
      {4, "Bo", 0, 136, {0, 0, 0, 0, 0, 0}, 1978, 7},
  };
  Bytes image;
  for (const Player& p : players) {
    testgen::RecordSpec spec = MainSpec();
    spec.id = {0x00, p.id};
    spec.surname = Encoded(p.surname);
    // Refusal messages name a player by Id and full name, so the expected text "#1 0002 Ugo Neri"
    // depends on this prefix.
    spec.fullName = Encoded(std::string("Ugo ") + p.surname);
    spec.skills[0] = p.speed;
    spec.nationality = p.nation;
    spec.roles = p.roles;
    spec.year = p.year;
    spec.month = p.month;
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
  }
  return testgen::WithHeader(image);
}

// The list positions the change lines name, in order.
std::vector<std::size_t> Positions(const std::string& lines) {
  // Gives one entry per line, not per player: a player with two changed fields would appear twice.
  // The cases edit one field each, so the result can be compared with a plain list of players.
  std::vector<std::size_t> positions;
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = lines.find('\n', at);
    // Skips the '#' and takes the characters up to the first space: in "#12 BC0200:..." the space
    // is at offset 3, so 3 - 0 - 1 = 2 characters give 12. Text without a number there makes
    // std::stoul throw, which fails the test.
    positions.push_back(std::stoul(lines.substr(at + 1, lines.find(' ', at) - at - 1)));
    at = end == std::string::npos ? lines.size() : end + 1;
  }
  return positions;
}

class BulkTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    Write(db_, FourPlayers());
  }
  // Takes the arguments by value, so a case's own vector stays as it is and can be used for a
  // second run.
  CliRun Bulk(std::vector<std::string> args) {
    args.insert(args.begin(), {"bulk", db_});
    return Cli(std::move(args));
  }
};

TEST_F(BulkTest, EachEditAndConditionChangesThePlayersItShould) {
  struct Case {
    std::vector<std::string> args;
    // An empty list stands for a command that succeeds with exit code 0, prints no line and makes
    // no working copy.
    std::vector<std::size_t> changed;
    std::string firstLine = {};
  };
  // Speed+=5 gives 65, 15 and 5 for #0, #2 and #3, while Neri is already at 99. Speed-=20 gives
  // 40, 79 and 0 for the first three, while Bo is already at 0. The condition cases set 50, a
  // Speed no player has, so each player that meets the conditions gets a line and none is hidden
  // by an unchanged value.
  const Case cases[] = {
      // The edits: raised within 99, lowered within 0, set; players left as they are get no line.
      {{"Speed+=5"}, {0, 2, 3}, "#0 BC0200:0001 Speed: 60 -> 65"},
      {{"Speed-=20"}, {0, 1, 2}, "#0 BC0200:0001 Speed: 60 -> 40"},
      {{"Speed=99"}, {0, 2, 3}},
      {{"Nationality=XXX"}, {0, 1, 2, 3}, "#0 BC0200:0001 Nationality: ALBANIA -> XXX"},
      {{"YearOfBirth=1982"}, {0, 1, 2, 3}, "#0 BC0200:0001 YearOfBirth: 1985 -> 1982"},
      {{"SurName=Li"}, {0, 1, 2, 3}, "#0 BC0200:0001 SurName: Rossi -> Li"},
      // The conditions, alone and together.
      {{"Speed=50", "--where", "Speed>=60"}, {0, 1}},
      {{"Speed=50", "--where", "Speed<=10"}, {2, 3}},
      {{"Speed=50", "--where", "Nationality=ALBANIA"}, {0, 2}},
      {{"Speed=50", "--where", "Id=0003"}, {2}},
      {{"Speed=50", "--where", "SurName=Neri"}, {1}},
      {{"Speed=50", "--where", "Role=Centravanti"}, {0, 2}},
      {{"Speed=50", "--where", "Role=Portiere"}, {1}},
      {{"Speed=50", "--where", "Age>=17"}, {1, 3}},
      {{"Speed=50", "--where", "Age<=14"}, {0, 2}},
      {{"Speed=50", "--where", "Nationality=ALBANIA", "--where=Age<=10"}, {2}},
      {{"Speed=50", "--where", "Nationality=BRUNEI", "--where", "Speed>=1"}, {}},
  };
  for (const Case& c : cases) {
    std::string described;
    for (const std::string& arg : c.args) described += arg + " ";
    SCOPED_TRACE(described);
    // A working copy left by the case before would make the dry-run check below fail, and bulk
    // would edit it instead of starting from the database.
    std::filesystem::remove(workingCopy_);
    std::vector<std::string> dry = c.args;
    dry.push_back("--dry-run");
    const CliRun preview = Bulk(dry);
    ASSERT_EQ(preview.code, 0) << preview.err;
    EXPECT_FALSE(std::filesystem::exists(workingCopy_)) << "a dry run wrote";
    EXPECT_EQ(Positions(preview.out), c.changed) << preview.out;
    if (!c.firstLine.empty()) {
      EXPECT_EQ(preview.out.substr(0, preview.out.find('\n')), c.firstLine);
    }
    EXPECT_NE(preview.err.find(std::to_string(c.changed.size()) + " player"), std::string::npos)
        << preview.err;

    const CliRun run = Bulk(c.args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, preview.out);
    EXPECT_EQ(std::filesystem::exists(workingCopy_), !c.changed.empty());
    // What was written is what diff finds, line for line.
    EXPECT_EQ(Cli({"diff", db_}).out, run.out);
  }
}

TEST_F(BulkTest, ARefusalOrABadArgumentWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  // SurName=Verdi needs room for five letters: it fits Rossi, but Neri has room for four, so #1 is
  // the first to refuse. In the DayOfBirth case Speed<=60 picks #0, #2 and #3; 31 July exists and
  // 31 June does not, so #2 is the one named.
  const Case cases[] = {
      // Refused by a player: the first one is named.
      {{"SurName=Verdi"}, 2, "#1 0002 Ugo Neri: invalid value \"Verdi\" for SurName"},
      {{"DayOfBirth=31", "--where", "Speed<=60"},
       2,
       "#2 0003 Ugo Verdi: player with Begin=BC0200 and Id=0003: invalid birth date 31/6/1990"},
      // Refused whatever the player, as set refuses.
      {{"Speed=100"}, 2, "invalid value \"100\" for Speed"},
      {{"Nationality+=1"}, 2, "only a rating can be raised or lowered by a number"},
      {{"Begin=000000"}, 2, "Begin cannot be changed"},
      {{"Spead=5"}, 2, "unknown field \"Spead\""},
      // Usage errors.
      {{"Speed"}, 2, "EDIT must be FIELD=VALUE, FIELD+=N or FIELD-=N"},
      {{"+=5"}, 2, "EDIT must be"},
      {{"Speed+=abc"}, 2, "takes a whole number N from 0 to 99"},
      {{"Speed-=100"}, 2, "takes a whole number N from 0 to 99"},
      {{"Speed+=1", "--where", "Speed>60"}, 2, "CONDITION must be FIELD=VALUE, FIELD>=N or"},
      {{"Speed+=1", "--where", "Nationality>=3"}, 2, "Nationality is not a number"},
      {{"Speed+=1", "--where", "Age=old"}, 2, "Age in CONDITION takes a whole number"},
      {{"Speed+=1", "--where", "Nationality=ATLANTIDE"}, 2, "invalid value \"ATLANTIDE\""},
      {{"Speed+=1", "--where", "Height=tall"}, 2, "takes a whole number"},
      {{"Speed+=1", "--where", "Colour=red"}, 2, "unknown field \"Colour\" in CONDITION"},
      {{"Speed+=1", "--where"}, 2, "option --where needs a CONDITION"},
      {{"Speed+=1", "--all-or-nothing"}, 2, "unknown option --all-or-nothing"},
      {{"Speed+=1", "Stamina+=1"}, 2, "too many arguments"},
  };
  const Bytes before = Read(db_).value();
  for (const Case& c : cases) {
    for (const bool dryRun : {false, true}) {
      std::vector<std::string> args = c.args;
      // The option goes in front because the case that ends in --where must keep it last:
      // appended, --dry-run would stand where the CONDITION is expected. It also keeps args.back()
      // telling the cases apart in the trace.
      if (dryRun) args.insert(args.begin(), "--dry-run");
      SCOPED_TRACE(args.back() + (dryRun ? " --dry-run" : ""));
      const CliRun run = Bulk(args);
      EXPECT_EQ(run.code, c.code) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(workingCopy_));
      EXPECT_EQ(Read(db_).value(), before);
    }
  }
  // A refusal in a working copy leaves it as it was.
  ASSERT_EQ(Bulk({"Speed+=1"}).code, 0);
  // The name Verdi fits #0 and is refused at #1, so a save made player by player would already
  // have changed #0 in the copy.
  const Bytes copy = Read(workingCopy_).value();
  EXPECT_EQ(Bulk({"SurName=Verdi"}).code, 2);
  EXPECT_EQ(Read(workingCopy_).value(), copy);
}

TEST_F(BulkTest, ADryRunPlansAgainstTheWorkingCopyWhenThereIsOne) {
  ASSERT_EQ(Bulk({"Speed+=5"}).code, 0);
  const Bytes copy = Read(workingCopy_).value();
  const CliRun dry = Bulk({"Speed+=5", "--dry-run"});
  ASSERT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(dry.out.substr(0, dry.out.find('\n')), "#0 BC0200:0001 Speed: 65 -> 70");
  EXPECT_EQ(Positions(dry.out), (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_EQ(Read(workingCopy_).value(), copy);
  // A refusal there names the player as the run does.
  const CliRun refused = Bulk({"SurName=Verdi", "--dry-run"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.err, Bulk({"SurName=Verdi"}).err);
}

TEST_F(BulkTest, AFileThatCannotBeReadOrWrittenExitsOne) {
  const CliRun missing = Cli({"bulk", Path("none.fdi"), "Speed+=1"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.fdi"), std::string::npos) << missing.err;
  // Not a database, and a database without players: the dry run says what the run says.
  Write(Path("text.fdi"), Bytes{'h', 'e', 'l', 'l', 'o'});
  Write(Path("empty.fdi"), testgen::WithHeader({}));
  for (const char* name : {"none.fdi", "text.fdi", "empty.fdi"}) {
    SCOPED_TRACE(name);
    const CliRun run = Cli({"bulk", Path(name), "Speed+=1"});
    const CliRun dry = Cli({"bulk", Path(name), "Speed+=1", "--dry-run"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(dry.code, 1);
    EXPECT_EQ(dry.err, run.err);
    EXPECT_EQ(dry.out, "");
  }

  // A working copy that cannot be read: a folder in its place.
  fs::create_directory(workingCopy_);
  const CliRun blocked = Bulk({"Speed+=1"});
  EXPECT_EQ(blocked.code, 1) << blocked.err;
  EXPECT_EQ(blocked.out, "");
}

TEST_F(BulkTest, OnAGeneratedDatabaseTheLinesAreThoseDiffFinds) {
  // Awkward records too: short ones whose parts overlap, padded names, unknown codes.
  Write(db_, testgen::Generate(testgen::Options::Awkward(8, 400)).bytes);
  // The SurName edit is limited to stored lengths of 2 or more, as "Zu" would not fit a shorter
  // one and a single refusal stops the whole command.
  const std::vector<std::vector<std::string>> edits = {
      {"Speed+=7"},
      {"Handling-=30", "--where", "Age<=25"},
      {"Nationality=BRUNEI", "--where", "Role=Portiere"},
      {"HairColor=Calvo", "--where", "Height>=180"},
      {"SurName=Zu", "--where", "SurNameDigits>=2"},
      {"YearOfBirth=1980", "--where", "DayOfBirth<=28"},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.front());
    std::filesystem::remove(workingCopy_);
    std::vector<std::string> dry = edit;
    dry.push_back("--dry-run");
    const CliRun preview = Bulk(dry);
    ASSERT_EQ(preview.code, 0) << preview.err;
    // Guards against a run that proves nothing: with no player changed, the comparisons below
    // would hold for empty text.
    EXPECT_GT(Positions(preview.out).size(), 20u);
    const CliRun run = Bulk(edit);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, preview.out);
    EXPECT_EQ(Cli({"diff", db_}).out, run.out);
  }
}

}  // namespace
}  // namespace clitest
