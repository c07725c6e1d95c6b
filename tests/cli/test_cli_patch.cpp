// diff A B, diff --patch and apply: comparing two databases, carrying changes as a patch file
// and applying it to another copy, with its conflicts, refusals and exit codes.

#include <string>
#include <vector>

#include "cli_fixture.h"
#include "gen/generator.h"

namespace clitest {
namespace {

Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string hex;
  for (const std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// The crafted database of cli_fixture.h; in list order:
//   #0 BC0200:00AB Mario Rossi (Number 10)   #1 BC0200:00AB Ugo Neri (Number 2)
//   #2 BC0200:12CD Mario Rossi (Number 3)    #3 BC0201:00AB Carlo Bianchi (Number 1)
// All have Speed 60, Stamina 61, born 5/7/1985, Role6 code 19 which no table names.
class PatchTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    crafted_ = MakeCrafted();
    Write(db_, crafted_.bytes);
  }
  // Returns the path so that a call can stand inside the argument list of Cli. Messages about
  // unreadable lines name the file, so the name chosen here is part of some expected texts; a name
  // used again overwrites the earlier patch.
  std::string WritePatch(const std::string& name, const std::string& text) {
    const std::string path = Path(name);
    Write(path, AsBytes(text));
    return path;
  }
  // The record of the player at list position 2 (BC0200:12CD) in the crafted file.
  Bytes OtherRecord() const {
    // The names of 12CD have the same lengths as those of the main record, so its record is kL
    // bytes long and the main record's offsets, such as kSpeed, hold in it.
    const auto at = crafted_.bytes.begin() + static_cast<std::ptrdiff_t>(crafted_.otherOffset);
    return Bytes(at, at + static_cast<std::ptrdiff_t>(kL));
  }

  Crafted crafted_;
};

// Players of the crafted database as testgen specs, to lay out other files from.
testgen::RecordSpec Spec(std::array<std::uint8_t, 2> id, std::uint8_t number, bool alternate,
                         std::string_view surname, std::string_view fullName) {
  // Whatever is not a parameter stays as in MainSpec, so two players built here differ only in
  // these five things until a test changes more. alternate chooses between the markers BC0200 and
  // BC0201.
  testgen::RecordSpec spec = MainSpec();
  spec.id = id;
  spec.number = number;
  spec.alternate = alternate;
  spec.surname = Encoded(surname);
  spec.fullName = Encoded(fullName);
  return spec;
}

Bytes FileOf(const std::vector<testgen::RecordSpec>& specs) {
  // The order given is the file's, not the list's: records with marker BC0201 are listed after the
  // others wherever they stand. {bianchi, main, neri, faster} is listed as main, neri, faster,
  // bianchi.
  Bytes image;
  for (const testgen::RecordSpec& spec : specs) {
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
  }
  return testgen::WithHeader(image);
}

TEST_F(PatchTest, DiffOfTwoFilesPairsPlayersByPositionOrByBeginAndId) {
  const testgen::RecordSpec main = Spec({0x00, 0xAB}, 10, false, "Rossi", "Mario Rossi");
  const testgen::RecordSpec neri = Spec({0x00, 0xAB}, 2, false, "Neri", "Ugo Neri");
  testgen::RecordSpec other = Spec({0x12, 0xCD}, 3, false, "Rossi", "Mario Rossi");
  const testgen::RecordSpec bianchi = Spec({0x00, 0xAB}, 1, true, "Bianchi", "Carlo Bianchi");
  testgen::RecordSpec faster = other;
  // Slot 0 of skills is Speed; slot 1, used further down, is Stamina.
  faster.skills[0] = 70;
  testgen::RecordSpec renumbered = bianchi;
  renumbered.number = 5;
  const testgen::RecordSpec added = Spec({0x77, 0x77}, 4, false, "Verdi", "Aldo Verdi");
  struct Case {
    std::string name;
    Bytes b;
    std::string want;
  };
  // Lists with the same keys at each position pair by position, others by Begin and Id. In the
  // third case B lists faster, main, added, renumbered. Changed players keep their position in A,
  // so 12CD is #2 though it is #0 in B; a player only in B is shown at its B position, #2 for
  // 7777. In the last case the 00AB records of A, Rossi then Neri, meet Neri then Rossi, so both
  // pairs show changes.
  const std::vector<Case> cases = {
      {"the same file", crafted_.bytes, ""},
      {"same list, changed fields, by position", FileOf({bianchi, main, neri, faster}),
       "#2 BC0200:12CD Speed: 60 -> 70\n"},
      {"reordered, one player gone and one added", FileOf({faster, main, added, renumbered}),
       "#1 BC0200:00AB only in A\n#2 BC0200:12CD Speed: 60 -> 70\n#3 BC0201:00AB Number: 1 -> "
       "5\n#2 BC0200:7777 only in B\n"},
      {"a repeated Begin:Id pairs its records in list order", FileOf({other, neri, bianchi, main}),
       "#0 BC0200:00AB Number: 10 -> 2\n#0 BC0200:00AB SurName: Rossi -> Neri\n"
       "#0 BC0200:00AB FullName: Mario Rossi -> Ugo Neri\n#1 BC0200:00AB Number: 2 -> 10\n"
       "#1 BC0200:00AB SurName: Neri -> Rossi\n#1 BC0200:00AB FullName: Ugo Neri -> Mario Rossi\n"},
  };
  // The two names of the swapped players differ in length: their stored lengths change too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string b = Path("b.fdi");
    Write(b, c.b);
    const CliRun run = Cli({"diff", db_, b});
    EXPECT_EQ(run.code, 0) << run.err;
    if (c.name.starts_with("a repeated")) {
      // Only the lines of the pairing are pinned; the length fields come with them.
      EXPECT_TRUE(Contains(run.out, "#0 BC0200:00AB Number: 10 -> 2\n")) << run.out;
      EXPECT_TRUE(Contains(run.out, "#1 BC0200:00AB Number: 2 -> 10\n")) << run.out;
    } else {
      EXPECT_EQ(run.out, c.want);
    }
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(Read(db_), crafted_.bytes);
  EXPECT_FALSE(fs::exists(workingCopy_));
}

TEST_F(PatchTest, APatchAppliesToAnotherCopyGivingTheSameWorkingCopy) {
  struct Case {
    std::string name;
    // Each inner list is one run of set, and the runs build on each other in the same working
    // copy.
    std::vector<std::vector<std::string>> sets;               // set arguments after DB
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // file offset, new byte
  };
  const std::size_t middle = crafted_.otherOffset + kSpeed - 7;  // a byte no field shows
  const std::vector<Case> cases = {
      {"ratings, a code and a name", {{"12CD", "Speed=70", "Role6=Portiere", "SurName=Bo"}}, {}},
      {"a date changed on several fields",
       {{"BC0201:00AB", "DayOfBirth=29", "MonthOfBirth=2", "YearOfBirth=1988"}},
       {}},
      {"players of a repeated Id", {{"#0", "Number=90"}, {"#1", "Number=91"}}, {}},
      {"a byte no field shows", {}, {{middle, 0x56}}},
      {"a byte no field shows and a field", {{"12CD", "Speed=70"}}, {{middle, 0x56}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(workingCopy_);
    for (const auto& set : c.sets) {
      std::vector<std::string> args = {"set", db_};
      args.insert(args.end(), set.begin(), set.end());
      ASSERT_EQ(Cli(args).code, 0);
    }
    if (!c.bytes.empty()) {
      // The byte is changed on top of what set has saved, or on the database's bytes when the case
      // has no set. Starting from the database each time would lose the Speed change of the last
      // case.
      Bytes edited = Read(fs::exists(workingCopy_) ? workingCopy_ : db_).value();
      for (const auto& [offset, value] : c.bytes) edited[offset] = value;
      Write(workingCopy_, edited);
    }
    const CliRun patch = Cli({"diff", db_, "--patch"});
    ASSERT_EQ(patch.code, 0) << patch.err;
    EXPECT_TRUE(patch.out.starts_with("# golvara patch 1\n# from: players.fdi\n# sha256: "))
        << patch.out;
    // A RawData line is expected exactly when a byte outside the fields changed; a field change of
    // the same player then travels inside that record and not on a line of its own.
    EXPECT_EQ(Contains(patch.out, " RawData: "), !c.bytes.empty()) << patch.out;
    const std::string copy = Path("copy.fdi");
    const std::string copyWorking = Path("copy_updated.fdi");
    // The cases share copy.fdi, so the working copy made by the one before has to go, or this
    // patch would be applied on top of it.
    fs::remove(copyWorking);
    Write(copy, crafted_.bytes);
    const CliRun apply = Cli({"apply", copy, WritePatch("mod.patch", patch.out)});
    EXPECT_EQ(apply.code, 0) << apply.err;
    EXPECT_EQ(apply.out, Cli({"diff", db_}).out);
    // The copy has the same bytes as the file the patch was made from, so no warning is due
    // although the file name differs.
    EXPECT_FALSE(Contains(apply.err, "warning")) << apply.err;
    EXPECT_EQ(Read(copyWorking), Read(workingCopy_));
    // Once more: everything is there already.
    const CliRun again = Cli({"apply", copy, Path("mod.patch")});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(Contains(again.err, " 0 changes applied, ")) << again.err;
    EXPECT_EQ(Read(copyWorking), Read(workingCopy_));
  }
}

TEST_F(PatchTest, GeneratedDatabasesRoundTripThroughAPatch) {
  // Every awkward feature: unknown codes, padded names, repeated Ids, short records.
  for (const std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    const testgen::Database generated = testgen::Generate(testgen::Options::Awkward(seed, 24));
    const std::string a = Path("a.fdi");
    const std::string b = Path("b.fdi");
    fs::remove(Path("a_updated.fdi"));
    fs::remove(Path("b_updated.fdi"));
    Write(a, generated.bytes);
    Write(b, generated.bytes);
    int saved = 0;
    // Every third player, from #0 to #21, gets four edits; the ones between stay as generated, so
    // a patch that reached the wrong record would show up in the comparison.
    for (int k = 0; k < 24; k += 3) {
      const std::string key = "#" + std::to_string(k);
      for (const std::string& edit :
           {std::string("Speed=") + std::to_string(k), std::string("SurName=Ab"),
            std::string("Nationality=ITALIA"), std::string("DayOfBirth=1")}) {
        // Each edit is a run of its own, so that one refused on an awkward record, for instance a
        // name with less room than "Ab", does not take the others with it. The count below only
        // makes sure that not all were refused and the patch has something to carry.
        saved += Cli({"set", a, key, edit}).code == 0 ? 1 : 0;
      }
    }
    ASSERT_GT(saved, 0);
    const CliRun patch = Cli({"diff", a, "--patch"});
    ASSERT_EQ(patch.code, 0) << patch.err;
    const CliRun apply = Cli({"apply", b, WritePatch("gen.patch", patch.out)});
    EXPECT_EQ(apply.code, 0) << apply.err;
    EXPECT_EQ(Read(Path("b_updated.fdi")), Read(Path("a_updated.fdi")));
  }
}

TEST_F(PatchTest, ApplyChecksEachPlayersLinesAgainstWhatItFinds) {
  const std::string header = "# golvara patch 1\n# from: players.fdi\n";
  const std::string other = Hex(OtherRecord());
  Bytes hidden = OtherRecord();
  hidden[kSpeed - 7] = 0x56;
  Bytes hiddenElse = OtherRecord();
  hiddenElse[kSpeed - 7] = 0x57;
  Bytes rekeyed = OtherRecord();
  rekeyed[4] = 0xCE;
  struct Case {
    std::string name;
    std::string patch;
    int code;
    std::string out;                // also what diff says afterwards
    std::vector<std::string> errs;  // lines of standard error
  };
  const std::vector<Case> cases = {
      {"a change of a unique Begin:Id",
       header + "#2 BC0200:12CD Speed: 60 -> 70\n",
       0,
       "#2 BC0200:12CD Speed: 60 -> 70\n",
       {"golvara-cli: 1 changes applied, 0 already applied, 0 in conflict, 0 refused; saved in " +
        workingCopy_}},
      {"CRLF, comments, blank lines, lower-case hex and no header",
       "# my mod\r\n\r\n#  another note\r\n#2 bc0200:12cd Speed:   60   ->  70  \r\n#\r\n",
       0,
       "#2 BC0200:12CD Speed: 60 -> 70\n",
       {}},
      {"its list position does not matter for a unique Begin:Id",
       "#0 BC0200:12CD Speed: 60 -> 70\n",
       0,
       "#2 BC0200:12CD Speed: 60 -> 70\n",
       {}},
      {"a day, a month and a year on separate lines make one date",
       "#3 BC0201:00AB MonthOfBirth: 7 -> 2\n#3 BC0201:00AB DayOfBirth: 5 -> 29\n"
       "#3 BC0201:00AB YearOfBirth: 1985 -> 1988\n",
       0,
       "#3 BC0201:00AB DayOfBirth: 5 -> 29\n#3 BC0201:00AB MonthOfBirth: 7 -> 2\n"
       "#3 BC0201:00AB YearOfBirth: 1985 -> 1988\n",
       {}},
      {"a date the calendar lacks",
       "#3 BC0201:00AB DayOfBirth: 5 -> 31\n#3 BC0201:00AB MonthOfBirth: 7 -> 2\n",
       2,
       "",
       {"#3 BC0201:00AB: player with Begin=BC0201 and Id=00AB: invalid birth date 31/2/1985: This "
        "date "
        "does not exist\n",
        "golvara-cli: 0 changes applied, 0 already applied, 0 in conflict, 2 refused; nothing was "
        "written"}},
      {"a value its rule refuses",
       "#2 BC0200:12CD Speed: 60 -> 120\n",
       2,
       "",
       {"#2 BC0200:12CD Speed: invalid value \"120\" for Speed"}},
      {"a name longer than its stored length",
       "#2 BC0200:12CD SurName: Rossi -> Rossini\n",
       2,
       "",
       {"#2 BC0200:12CD SurName: invalid value \"Rossini\" for SurName"}},
      {"a field no edit changes",
       "#2 BC0200:12CD SurNameDigits: 5 -> 6\n",
       2,
       "",
       {"#2 BC0200:12CD SurNameDigits: SurNameDigits cannot be changed"}},
      {"a conflict",
       "#2 BC0200:12CD Speed: 50 -> 70\n",
       2,
       "",
       {"#2 BC0200:12CD Speed: expected 50, found 60",
        "golvara-cli: 0 changes applied, 0 already applied, 1 in conflict, 0 refused; nothing was "
        "written"}},
      {"already applied",
       "#2 BC0200:12CD Speed: 50 -> 60\n",
       0,
       "",
       {"golvara-cli: 0 changes applied, 1 already applied, 0 in conflict, 0 refused; nothing was "
        "written"}},
      {"a conflict holds back the player's other lines, not other players'",
       "#2 BC0200:12CD Speed: 60 -> 70\n#2 BC0200:12CD Stamina: 1 -> 2\n"
       "#3 BC0201:00AB Number: 1 -> 7\n",
       2,
       "#3 BC0201:00AB Number: 1 -> 7\n",
       {"#2 BC0200:12CD Speed: not applied, as another change of this player was refused or in "
        "conflict",
        "#2 BC0200:12CD Stamina: expected 1, found 61",
        "golvara-cli: 1 changes applied, 0 already applied, 1 in conflict, 1 refused; saved in"}},
      {"one player's lines apart, a field named twice, numbers on two players",
       "#2 BC0200:12CD Speed: 60 -> 70\n#3 BC0201:00AB Number: 5 -> 7\n"
       "#2 BC0200:12CD Speed: 70 -> 71\n#2 BC0200:12CD YearOfBirth: 1985 -> 1990\n"
       "#1 BC0200:00AB Number: 2 -> 4\n",
       2,
       "#1 BC0200:00AB Number: 2 -> 4\n#2 BC0200:12CD YearOfBirth: 1985 -> 1990\n"
       "#2 BC0200:12CD Speed: 60 -> 71\n",
       {"#3 BC0201:00AB Number: expected 5, found 1"}},
      {"numbers after the full name of a \"# player\" line that names another player",
       "# player #2 BC0200:12CD Mario Rossi\n#2 BC0200:12CD Speed: 60 -> 70\n"
       "# player #3 BC0201:00AB Ugo Neri\n#3 BC0201:00AB Number: 1 -> 7\n",
       2,
       "#2 BC0200:12CD Speed: 60 -> 70\n",
       {"#3 BC0201:00AB: another player now holds this Id: the patch was made for Ugo Neri"}},
      {"a repeated Begin:Id found by its list position",
       "#1 BC0200:00AB Number: 2 -> 9\n",
       0,
       "#1 BC0200:00AB Number: 2 -> 9\n",
       {}},
      {"a repeated Begin:Id at another position is ambiguous",
       "#3 BC0200:00AB Number: 2 -> 9\n",
       2,
       "",
       {"#3 BC0200:00AB: 2 players have this Begin and Id and the one at this list position is "
        "not one of them; the player cannot be told apart"}},
      {"a player no longer there",
       "#2 BC0200:7777 Speed: 60 -> 70\n",
       2,
       "",
       {"#2 BC0200:7777: no player has this Begin and Id"}},
      {"another player now holds the Id",
       "# player #2 BC0200:12CD Ugo Neri\n#2 BC0200:12CD Speed: 60 -> 70\n",
       2,
       "",
       {"#2 BC0200:12CD: another player now holds this Id: the patch was made for Ugo Neri, the "
        "database holds Mario Rossi"}},
      {"the player's own full name",
       "# player #2 BC0200:12CD Mario Rossi\n"
       "#2 BC0200:12CD Speed: 60 -> 70\n",
       0,
       "#2 BC0200:12CD Speed: 60 -> 70\n",
       {}},
      {"quoted values and a code no table names",
       "#2 BC0200:12CD Role6: 0x13 -> \"Portiere\"\n#2 BC0200:12CD SurName: \"Rossi\" -> \"Ro\"\n",
       0,
       "#2 BC0200:12CD SurName: Rossi -> Ro\n#2 BC0200:12CD Role6: Sconosciuto -> Portiere\n",
       {}},
      {"a code no table names is not a new value",
       "#2 BC0200:12CD Role1: \"Centrale destro\" -> 0x13\n"
       "#2 BC0200:12CD Role6: 0x13 -> 0x14\n",
       2,
       "",
       {"#2 BC0200:12CD Role6: invalid value \"0x14\" for Role6"}},
      {"RawData replaces an unchanged record",
       "#2 BC0200:12CD RawData: " + other + " -> " + Hex(hidden) + "\n",
       0,
       "#2 BC0200:12CD RawData: " + other + " -> " + Hex(hidden) + "\n",
       {}},
      {"RawData against another record",
       "#2 BC0200:12CD RawData: " + Hex(hidden) + " -> " + Hex(hiddenElse) + "\n",
       2,
       "",
       {"#2 BC0200:12CD RawData: expected " + Hex(hidden) + ", found " + other}},
      {"RawData may not move a record to another Id",
       "#2 BC0200:12CD RawData: " + other + " -> " + Hex(rekeyed) + "\n",
       2,
       "",
       {"#2 BC0200:12CD RawData: RawData may not change the player's Begin and Id"}},
      {"RawData with other lines of the player",
       "#2 BC0200:12CD Speed: 60 -> 70\n#2 BC0200:12CD RawData: " + other + " -> " + Hex(hidden) +
           "\n",
       2,
       "",
       {"#2 BC0200:12CD: a RawData line replaces the whole record"}},
      {"lines that cannot be read, and the others applied",
       "#2 BC0200:12CD Speed 60 -> 70\n#2 BC0200:12CD Shoe: 1 -> 2\n#2 BC0200:12CD Speed: \"60 -> "
       "70\n#3 BC0201:00AB Number: 1 -> 7\n",
       2,
       "#3 BC0201:00AB Number: 1 -> 7\n",
       {"mod.patch: line 1 is neither a comment", "mod.patch: line 2: Shoe is not a field",
        "mod.patch: line 3: a quoted value is not closed",
        "golvara-cli: 1 changes applied, 0 already applied, 0 in conflict, 3 refused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(workingCopy_);
    const std::string patch = WritePatch("mod.patch", c.patch);
    // A dry run plans the patch while reading it, on the records' bytes: it must say just
    // what the run says.
    const CliRun dry = Cli({"apply", db_, patch, "--dry-run"});
    const CliRun run = Cli({"apply", db_, patch});
    EXPECT_EQ(dry.code, run.code);
    EXPECT_EQ(dry.out, run.out);
    std::string said = run.err;
    const std::string saved = "; saved in " + workingCopy_;
    if (const std::size_t at = said.find(saved); at != std::string::npos) {
      said.replace(at, saved.size(), "; nothing was written");
    }
    EXPECT_EQ(dry.err, said);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.out, c.out);
    for (const std::string& line : c.errs) {
      EXPECT_TRUE(Contains(run.err, line)) << "missing: " << line << "\nin:\n" << run.err;
    }
    EXPECT_EQ(Cli({"diff", db_}).out, c.out);
    EXPECT_EQ(fs::exists(workingCopy_), !c.out.empty());
    EXPECT_EQ(Read(db_), crafted_.bytes);
  }
}

TEST_F(PatchTest, PatchesApplyInOrderEachMeetingWhatTheOnesBeforeLeft) {
  struct Case {
    std::string name;
    std::string first;
    std::string second;
    int code;
    std::string out;
    std::string err;
  };
  const std::string speed70 = "#2 BC0200:12CD Speed: 60 -> 70\n";
  // The lines printed compare the end result with the database, not step by step: 60 -> 70 and
  // then 70 -> 75 come out as one line, 60 -> 75, though two changes are counted. The same change
  // given twice finds 70 already there. 60 -> 80 expects 60 but finds the 70 left by the first
  // patch, whose change is saved all the same.
  const std::vector<Case> cases = {
      {"other fields of one player", speed70, "#2 BC0200:12CD Stamina: 61 -> 65\n", 0,
       "#2 BC0200:12CD Speed: 60 -> 70\n#2 BC0200:12CD Stamina: 61 -> 65\n",
       "2 changes applied, 0 already applied"},
      {"one field changed twice in a row", speed70, "#2 BC0200:12CD Speed: 70 -> 75\n", 0,
       "#2 BC0200:12CD Speed: 60 -> 75\n", "2 changes applied"},
      {"the same change twice", speed70, speed70, 0, "#2 BC0200:12CD Speed: 60 -> 70\n",
       "1 changes applied, 1 already applied"},
      {"one field changed differently", speed70, "#2 BC0200:12CD Speed: 60 -> 80\n", 2,
       "#2 BC0200:12CD Speed: 60 -> 70\n", "#2 BC0200:12CD Speed: expected 60, found 70\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(workingCopy_);
    const CliRun run = Cli(
        {"apply", db_, WritePatch("first.patch", c.first), WritePatch("second.patch", c.second)});
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
    EXPECT_EQ(Cli({"diff", db_}).out, c.out);
  }
}

TEST_F(PatchTest, APatchFindsItsPlayersInAReorderedDatabase) {
  // The patch is made against the crafted file; the release it goes to lists the players in
  // another order, without Ugo Neri.
  ASSERT_EQ(Cli({"set", db_, "12CD", "Speed=70"}).code, 0);
  ASSERT_EQ(Cli({"set", db_, "BC0201:00AB", "Number=7"}).code, 0);
  ASSERT_EQ(Cli({"set", db_, "#1", "Number=9"}).code, 0);
  const CliRun patch = Cli({"diff", db_, "--patch"});
  ASSERT_EQ(patch.code, 0);
  const std::string release = Path("release.fdi");
  // Carlo Bianchi has the marker BC0201 and is listed last though first in the file: the list is
  // 12CD at #0, Mario Rossi at #1 and Carlo Bianchi at #2.
  Write(release, FileOf({Spec({0x00, 0xAB}, 1, true, "Bianchi", "Carlo Bianchi"),
                         Spec({0x12, 0xCD}, 3, false, "Rossi", "Mario Rossi"),
                         Spec({0x00, 0xAB}, 10, false, "Rossi", "Mario Rossi")}));
  const CliRun run = Cli({"apply", release, WritePatch("mod.patch", patch.out)});
  EXPECT_EQ(run.code, 2);
  // Positions are those of the release: the patch's #2 is #0 here and its #3 is #2. Both are found
  // by a Begin and Id that one player alone holds.
  EXPECT_EQ(run.out, "#0 BC0200:12CD Speed: 60 -> 70\n#2 BC0201:00AB Number: 1 -> 7\n");
  // Ugo Neri's line names BC0200:00AB at #1: one player has that key now, Mario Rossi.
  EXPECT_TRUE(Contains(run.err,
                       "#1 BC0200:00AB: another player now holds this Id: the patch was "
                       "made for Ugo Neri, the database holds Mario Rossi"))
      << run.err;
  // The release has other bytes than the file the patch was made from. That brings a warning and
  // not a refusal: the two changes above were applied.
  EXPECT_TRUE(Contains(run.err, "golvara-cli: warning: " + Path("mod.patch") +
                                    " was made against players.fdi (sha256 "))
      << run.err;
}

TEST_F(PatchTest, ANameStoredWithOtherBytesTravelsAsRawData) {
  // "Ab" padded with 0x1E, another space byte than the 0x41 an edit pads with: the field value
  // alone would give other bytes, so the record goes as a whole.
  testgen::RecordSpec after = MainSpec();
  after.surname = Encoded("Ab");
  // Two letters and three padding bytes make five, the length of Rossi, so the stored length does
  // not change and only the kind of padding sets this name apart from an edited one.
  after.surname.insert(after.surname.end(), {0x1E, 0x1E, 0x1E});
  const std::string a = Path("a.fdi");
  const std::string b = Path("b.fdi");
  Write(a, FileOf({MainSpec()}));
  Write(b, FileOf({after}));
  // Without --patch this is shown as a plain field change; the padding matters to the patch, which
  // has to give the exact bytes back.
  EXPECT_EQ(Cli({"diff", a, b}).out, "#0 BC0200:00AB SurName: Rossi -> Ab\n");
  const CliRun patch = Cli({"diff", a, b, "--patch"});
  ASSERT_EQ(patch.code, 0);
  const Bytes before = Read(a).value();
  const Bytes now = Read(b).value();
  const std::size_t from = testgen::kHeaderSize;
  EXPECT_TRUE(
      patch.out.ends_with("#0 BC0200:00AB RawData: " + Hex(std::span(before).subspan(from)) +
                          " -> " + Hex(std::span(now).subspan(from)) + "\n"))
      << patch.out;
  const CliRun apply = Cli({"apply", a, WritePatch("mod.patch", patch.out)});
  EXPECT_EQ(apply.code, 0) << apply.err;
  EXPECT_EQ(Read(Path("a_updated.fdi")), Read(b));
}

TEST_F(PatchTest, AHandEditedPatchAppliesWhatItStillSays) {
  ASSERT_EQ(Cli({"set", db_, "12CD", "Speed=70", "Stamina=71", "Number=33"}).code, 0);
  ASSERT_EQ(Cli({"set", db_, "BC0201:00AB", "Height=190"}).code, 0);
  const CliRun patch = Cli({"diff", db_, "--patch"});
  ASSERT_EQ(patch.code, 0);
  // Without its header and the Stamina line, Number set to another value, a note added,
  // Windows line ends.
  std::string edited;
  std::istringstream lines(patch.out);
  for (std::string line; std::getline(lines, line);) {
    // The "# from:" and "# player" lines stay, so the full names can still be checked, while apply
    // has to do without the version line and the checksum.
    if (line.starts_with("# golvara") || line.starts_with("# sha256") ||
        line.find(" Stamina: ") != std::string::npos) {
      continue;
    }
    // The text replaced, "Number: 3 -> 33", is 15 characters long. The old value 3 is kept, so the
    // line still matches what the database holds and only the new value differs.
    const std::size_t number = line.find("Number: 3 -> 33");
    if (number != std::string::npos) line.replace(number, 15, "Number: 3 -> 44");
    edited += line + "\r\n";
    // The note stands between the player line and that player's changes, so it also tests that a
    // comment there does no harm to the lines after it.
    if (line.starts_with("# player #3")) edited += "# taller, as asked\r\n";
  }
  // The working copy already holds Speed 70 and Height 190. Left in place, those lines would count
  // as already applied, and Number would be found at 33 where the patch expects 3.
  fs::remove(workingCopy_);
  const CliRun run = Cli({"apply", db_, WritePatch("mod.patch", edited)});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "#2 BC0200:12CD Number: 3 -> 44\n#2 BC0200:12CD Speed: 60 -> 70\n"
            "#3 BC0201:00AB Height: 182 -> 190\n");
  EXPECT_EQ(Cli({"diff", db_}).out, run.out);
}

TEST_F(PatchTest, AModCarriesOverToANewRelease) {
  // The mod, made on the crafted file: Mario Rossi (#0) and Carlo Bianchi (#3) faster, Ugo
  // Neri (#1) renumbered, BC0200:12CD (#2) stronger.
  for (const std::vector<std::string>& set :
       std::vector<std::vector<std::string>>{{"#0", "Speed=80"},
                                             {"#1", "Number=9"},
                                             {"12CD", "Stamina=90"},
                                             {"BC0201:00AB", "Speed=75"}}) {
    std::vector<std::string> args = {"set", db_};
    args.insert(args.end(), set.begin(), set.end());
    ASSERT_EQ(Cli(args).code, 0);
  }
  const CliRun patch = Cli({"diff", db_, "--patch"});
  ASSERT_EQ(patch.code, 0);
  // The new release: Mario Rossi's Speed changed, Carlo Bianchi's Stamina changed, 12CD gone.
  testgen::RecordSpec main = Spec({0x00, 0xAB}, 10, false, "Rossi", "Mario Rossi");
  main.skills[0] = 65;
  testgen::RecordSpec bianchi = Spec({0x00, 0xAB}, 1, true, "Bianchi", "Carlo Bianchi");
  // Stamina goes to 50. The mod changes only the Speed of this player, and a line is checked
  // against its own field, so the new Stamina does not stand in its way.
  bianchi.skills[1] = 50;
  const std::string release = Path("release.fdi");
  Write(release, FileOf({bianchi, main, Spec({0x00, 0xAB}, 2, false, "Neri", "Ugo Neri")}));
  const CliRun run = Cli({"apply", release, WritePatch("mod.patch", patch.out)});
  EXPECT_EQ(run.code, 2);
  // Carlo Bianchi moves from #3 to #2 because 12CD is gone. The two BC0200:00AB keep positions #0
  // and #1, which is what lets the patch tell them apart.
  EXPECT_EQ(run.out, "#1 BC0200:00AB Number: 2 -> 9\n#2 BC0201:00AB Speed: 60 -> 75\n");
  EXPECT_TRUE(Contains(run.err, "#0 BC0200:00AB Speed: expected 60, found 65\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "#2 BC0200:12CD: no player has this Begin and Id\n")) << run.err;
  // The mod has four lines: two applied, the Speed of #0 in conflict and the line of the player
  // who is gone refused.
  EXPECT_TRUE(Contains(run.err,
                       "golvara-cli: 2 changes applied, 0 already applied, 1 in "
                       "conflict, 1 refused; saved in "))
      << run.err;
}

TEST_F(PatchTest, DryRunAndAllOrNothingWriteNothing) {
  const std::string good = "#2 BC0200:12CD Speed: 60 -> 70\n";
  // Carlo Bianchi has Number 1, so a line that expects 5 is a conflict.
  const std::string mixed = good + "#3 BC0201:00AB Number: 5 -> 7\n";
  struct Case {
    std::string name;
    std::string patch;
    std::vector<std::string> options;
    bool workingCopyBefore;
    int code;
    bool written;
  };
  const std::vector<Case> cases = {
      {"dry run, no working copy yet", good, {"--dry-run"}, false, 0, false},
      {"dry run over a working copy", good, {"--dry-run"}, true, 0, false},
      {"all or nothing with a conflict", mixed, {"--all-or-nothing"}, true, 2, false},
      {"all or nothing, no working copy yet", mixed, {"--all-or-nothing"}, false, 2, false},
      {"all or nothing, everything applies", good, {"--all-or-nothing"}, true, 0, true},
      {"a conflict alone keeps the rest", mixed, {}, true, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(workingCopy_);
    if (c.workingCopyBefore) Write(workingCopy_, crafted_.bytes);
    std::vector<std::string> args = {"apply", db_, WritePatch("mod.patch", c.patch)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    // A dry run prints what it would do; all or nothing prints nothing it did not do.
    EXPECT_EQ(run.out,
              c.written || c.name.starts_with("dry") ? "#2 BC0200:12CD Speed: 60 -> 70\n" : "");
    EXPECT_EQ(Contains(run.err, "nothing was written"), !c.written) << run.err;
    if (c.written) {
      EXPECT_EQ(Cli({"diff", db_}).out, "#2 BC0200:12CD Speed: 60 -> 70\n");
    } else if (c.workingCopyBefore) {
      EXPECT_EQ(Read(workingCopy_), crafted_.bytes);
    } else {
      EXPECT_FALSE(fs::exists(workingCopy_));
    }
  }
}

TEST_F(PatchTest, APatchThatCannotBeReadStopsEverything) {
  const std::string good = "#2 BC0200:12CD Speed: 60 -> 70\n";
  struct Case {
    std::string name;
    std::string text;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"a line longer than any patch line", good + std::string(1 << 20 | 1, 'x') + "\n",
       "line 2 is longer than 1048576 bytes; this is not a patch"},
      {"bytes that are not UTF-8", good + "\xFF\xFE\n",
       "line 2 is not UTF-8 text; this is not a patch"},
      {"another version", "# golvara patch 2\n" + good,
       "the patch is of version 2; this program reads version 1 patches only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = WritePatch("bad.patch", c.text);
    // The good patch comes first and would apply by itself, so the empty output and the absent
    // working copy show that a later unreadable patch stops the earlier one too.
    const CliRun run = Cli({"apply", db_, WritePatch("good.patch", good), bad});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "golvara-cli: " + bad + ": " + c.err + "\n");
    EXPECT_FALSE(fs::exists(workingCopy_));
  }
  const CliRun missing = Cli({"apply", db_, Path("absent.patch")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(Contains(missing.err, "Error reading patch file")) << missing.err;
  EXPECT_EQ(Cli({"apply", db_}).code, 2);
  // x.patch is not made by this test, yet the exit code is 2 and not the 1 of an absent patch: the
  // unknown option is refused first.
  EXPECT_EQ(Cli({"apply", db_, "x.patch", "--force"}).code, 2);
  EXPECT_EQ(Cli({"diff", db_, Path("b.fdi"), Path("c.fdi")}).code, 2);
}

TEST_F(PatchTest, PatchValuesReadBackExactly) {
  // A name whose text needs quotes and a code no table names: the patch carries them field by
  // field, and apply restores the very bytes.
  testgen::RecordSpec before = MainSpec();
  // Both surnames have seven characters, the quote, spaces and arrow included, so the stored
  // length stays the same and the change fits on one line.
  before.surname = Encoded("Abcdefg");
  before.roles[0] = 0xEE;
  testgen::RecordSpec after = before;
  after.surname = Encoded("\"A -> B");
  after.roles[0] = 1;
  const std::string a = Path("a.fdi");
  const std::string b = Path("b.fdi");
  Write(a, FileOf({before}));
  Write(b, FileOf({after}));
  const CliRun patch = Cli({"diff", a, b, "--patch"});
  ASSERT_EQ(patch.code, 0);
  // The new name contains the arrow that separates old from new, so it is quoted and its own
  // leading quote is doubled, which puts three quotes in a row. The old role is written as 0xEE
  // because the word shown for an unnamed code, Sconosciuto, would not tell which code it was.
  EXPECT_TRUE(
      patch.out.ends_with("# player #0 BC0200:00AB Mario Rossi\n"
                          "#0 BC0200:00AB SurName: Abcdefg -> \"\"\"A -> B\"\n"
                          "#0 BC0200:00AB Role1: 0xEE -> Portiere\n"))
      << patch.out;
  const CliRun apply = Cli({"apply", a, WritePatch("mod.patch", patch.out)});
  EXPECT_EQ(apply.code, 0) << apply.err;
  EXPECT_EQ(Read(Path("a_updated.fdi")), Read(b));
}

}  // namespace
}  // namespace clitest
