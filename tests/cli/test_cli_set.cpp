// golvara-cli set: checked values, the working copy, and exactly the bytes it writes.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_fixture.h"

namespace clitest {
namespace {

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
      // Shorter than the stored length: padded with the space byte 0x41, the length kept.
      {{"SurName=Ross"}, 0, {{kSurName + 4, 0x41}}, "SurName: Ross"},
      {{"SurName=Rosè"},
       0,
       {{kSurName + 3, Encoded("è")[0]}, {kSurName + 4, 0x41}},
       "SurName: Rosè"},
      {{"SurName=Li"},
       0,
       {{kSurName, Encoded("L")[0]},
        {kSurName + 1, Encoded("i")[0]},
        {kSurName + 2, 0x41},
        {kSurName + 3, 0x41},
        {kSurName + 4, 0x41}},
       "SurName: Li"},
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
      {{"YearOfBirth=1990"}, 0, {{kYear, 0xC6}, {kYear + 1, 0x07}}, "YearOfBirth: 1990"},
      {{"YearOfBirth=9999"}, 0, {{kYear, 0x0F}, {kYear + 1, 0x27}}, "YearOfBirth: 9999"},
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
      {{"SurName=Rossini"}, 2, {}, "at most 5 characters long (the stored length), not 7"},
      {{"SurName=Rossèè"}, 2, {}, "not 6"},  // 6 characters, though 8 UTF-8 bytes
      {{"SurName="}, 2, {}, "a name is required"},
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
      {{"Speed=50", "SurName=Rossini"}, 2, {}, "SurName"},
      {{"Speed"}, 2, {}, "FIELD=VALUE"},
      // The stored date is 5/7/1985; a changed part must leave a date of the calendar.
      {{"DayOfBirth=31", "MonthOfBirth=2"}, 2, {}, "This date does not exist"},
      {{"MonthOfBirth=2", "DayOfBirth=30"}, 2, {}, "invalid birth date 30/2/1985"},
      {{"DayOfBirth=29", "MonthOfBirth=2"}, 2, {}, "This date does not exist"},
      {{"DayOfBirth=29", "MonthOfBirth=2", "YearOfBirth=1900"}, 2, {}, "This date does not exist"},
      {{"DayOfBirth=31", "MonthOfBirth=4"}, 2, {}, "This date does not exist"},
      {{"DayOfBirth=31", "MonthOfBirth=6"}, 2, {}, "This date does not exist"},
      {{"DayOfBirth=31", "MonthOfBirth=9"}, 2, {}, "This date does not exist"},
      {{"DayOfBirth=31", "MonthOfBirth=11"}, 2, {}, "This date does not exist"},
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

TEST_F(CliTest, SetChecksAChangedBirthDateAgainstTheCalendarAndKeepsAStoredOne) {
  Crafted crafted = MakeCrafted();
  // A stored 31 February that no edit touches stays as it is.
  crafted.bytes[crafted.mainOffset + kDay] = 31;
  crafted.bytes[crafted.mainOffset + kMonth] = 2;
  struct DateCase {
    std::vector<std::string> assignments;
    int code;
  };
  const std::vector<DateCase> cases = {
      {{"Speed=50"}, 0},
      {{"YearOfBirth=1990"}, 2},  // touches the date, which still does not exist
      {{"DayOfBirth=28"}, 0},
      {{"DayOfBirth=29", "YearOfBirth=1988"}, 0},
      {{"DayOfBirth=29", "YearOfBirth=2000"}, 0},
      {{"DayOfBirth=29", "YearOfBirth=2100"}, 2},
      {{"DayOfBirth=30", "MonthOfBirth=4"}, 0},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.assignments.front());
    Write(db_, crafted.bytes);
    fs::remove(workingCopy_);
    std::vector<std::string> args = {"set", db_, "00AB"};
    args.insert(args.end(), c.assignments.begin(), c.assignments.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    if (c.code == 0) {
      const std::optional<Bytes> saved = Read(workingCopy_);
      ASSERT_TRUE(saved);
      // Only what the assignments name changed; the untouched day or month kept its byte.
      if (c.assignments.front() == "Speed=50") {
        EXPECT_EQ((*saved)[crafted.mainOffset + kDay], 31);
        EXPECT_EQ((*saved)[crafted.mainOffset + kMonth], 2);
      }
    } else {
      EXPECT_NE(run.err.find("This date does not exist"), std::string::npos) << run.err;
      EXPECT_EQ(Read(workingCopy_), std::nullopt);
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

}  // namespace
}  // namespace clitest
