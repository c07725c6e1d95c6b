// diff and revert: what a working copy changed, and taking it back; #INDEX keys.

#include "cli_fixture.h"

namespace clitest {
namespace {

// Where a byte lies in a record: its place in the main record, which follows the names (and
// so moves with their lengths) or counts from the record's end.
enum class From { kStart, kNames, kEnd };
// A place can be named once for all records: it is counted in the main record, and Offset shifts
// it for records whose names have other lengths.
struct Place {
  From from;
  std::size_t at;  // the byte's place in the main record
};
constexpr Place kSpeedAt{From::kEnd, kSpeed};
constexpr Place kFootAt{From::kEnd, kFoot};
constexpr Place kDayAt{From::kNames, kDay};
constexpr Place kYearAt{From::kNames, kYear};
constexpr Place kHeightAt{From::kNames, kHeight};
constexpr Place kIdLowAt{From::kStart, 4};
constexpr Place kMiddleAt{From::kEnd, kSpeed - 7};  // one of the 12 bytes no field shows

// One byte of a record changed in the working copy.
struct ByteEdit {
  std::size_t position;  // list position of the record
  Place place;
  std::uint8_t value;
};

class DiffTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    crafted_ = MakeCrafted();
    // List order: start markers first, in file order, then the alternate marker.
    starts_ = {crafted_.mainOffset, crafted_.duplicateOffset, crafted_.otherOffset,
               crafted_.alternateOffset};
    // The two name lengths of each: Rossi/Mario Rossi, Neri/Ugo Neri, Bianchi/Carlo Bianchi.
    names_ = {kN + kA, 4 + 8, kN + kA, 7 + 13};
    Write(db_, crafted_.bytes);
  }
  // Starts from the crafted bytes and not from the file on disk, so the edits of one case do not
  // pile up on those of another. If two edits hit one byte, the later one stays.
  Bytes Edited(const std::vector<ByteEdit>& edits) const {
    Bytes bytes = crafted_.bytes;
    for (const ByteEdit& e : edits) bytes[Offset(e.position, e.place)] = e.value;
    return bytes;
  }
  // kN + kA is 5 + 11 = 16 for Rossi and Mario Rossi. Neri has 4 + 8 = 12, so that record is four
  // bytes shorter than kL; Bianchi has 7 + 13 = 20, four bytes longer.
  std::size_t Length(std::size_t position) const { return kL - kN - kA + names_[position]; }
  std::size_t Offset(std::size_t position, Place place) const {
    switch (place.from) {
      case From::kStart:
        return starts_[position] + place.at;
      case From::kNames:
        return starts_[position] + place.at - kN - kA + names_[position];
      case From::kEnd:
        break;
    }
    // Keeps the distance to the record's end. For #1 this is start + (kL - 4) - (kL - at), or
    // start + at - 4, the same shift the kNames case makes; only places before the names stay put.
    return starts_[position] + Length(position) - (kL - place.at);
  }
  std::string RecordHex(const Bytes& file, std::size_t position) const {
    static const char* kDigits = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < Length(position); ++i) {
      const std::uint8_t b = file[starts_[position] + i];
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    return hex;
  }

  Crafted crafted_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> names_;
};

TEST_F(DiffTest, ListsEveryChangedFieldInListOrder) {
  const Bytes hidden = Edited({{2, kMiddleAt, 0x56}});
  struct Case {
    std::string name;
    std::vector<ByteEdit> edits;
    std::string want;
  };
  // 1985 is 0x07C1 and 1990 is 0x07C6, so changing the low byte is enough for the year. The foot
  // case gives its edits with #3 before #0, yet expects #0 first: the order comes from the list,
  // not from the edits. A byte no field shows has no name to print, so the whole record appears as
  // RawData, before and after.
  const std::vector<Case> cases = {
      {"one rating of a repeated Id", {{1, kSpeedAt, 5}}, "#1 BC0200:00AB Speed: 60 -> 5\n"},
      {"several fields, in column order",
       {{3, kSpeedAt, 99}, {3, kDayAt, 9}, {3, kYearAt, 0xC6}},  // 1990 = 0x07C6
       "#3 BC0201:00AB DayOfBirth: 5 -> 9\n#3 BC0201:00AB YearOfBirth: 1985 -> 1990\n"
       "#3 BC0201:00AB Speed: 60 -> 99\n"},
      {"players in list order",
       {{3, kFootAt, 2}, {0, kHeightAt, 190}},
       "#0 BC0200:00AB Height: 182 -> 190\n#3 BC0201:00AB PreferredFoot: Sinistro -> "
       "Ambidestro\n"},
      {"a byte no field shows",
       {{2, kMiddleAt, 0x56}},
       "#2 BC0200:12CD RawData: " + RecordHex(crafted_.bytes, 2) + " -> " + RecordHex(hidden, 2) +
           "\n"},
      {"nothing changed", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(workingCopy_, Edited(c.edits));
    const CliRun run = Cli({"diff", db_});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, c.want);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(Read(db_), crafted_.bytes);
}

TEST_F(DiffTest, SaysNothingBeforeTheFirstSaveAndRefusesListsThatDoNotPairUp) {
  const CliRun none = Cli({"diff", db_});
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_FALSE(fs::exists(workingCopy_));

  struct Case {
    std::string name;
    Bytes workingCopy;
    std::string message;
  };
  // One player fewer: the file without the last record (12CD).
  Bytes shorter(crafted_.bytes.begin(),
                crafted_.bytes.begin() + static_cast<std::ptrdiff_t>(crafted_.otherOffset));
  // Records are paired by list position, so both lists need the same count and the same Begin and
  // Id at each position. Cutting the file before 12CD leaves three whole records; 0xAC in the low
  // Id byte changes one key and nothing else.
  const std::vector<Case> cases = {
      {"another count", shorter, "holds 3 players but"},
      {"another Id at a position", Edited({{1, kIdLowAt, 0xAC}}),
       "player #1 is BC0200:00AC in " + workingCopy_},
      {"not a database", Bytes{'h', 'e', 'l', 'l', 'o'}, "header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(workingCopy_, c.workingCopy);
    const CliRun run = Cli({"diff", db_});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  const CliRun missing = Cli({"diff", Path("absent.fdi")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("Error reading file"), std::string::npos) << missing.err;
}

TEST_F(DiffTest, RevertWritesBackTheOriginalRecordsOfTheNamedPlayers) {
  const std::vector<ByteEdit> edits = {
      {0, kSpeedAt, 1}, {1, kSpeedAt, 2}, {2, kMiddleAt, 0x56}, {3, kDayAt, 9}};
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::size_t> reverted;  // list positions back to the original
    std::string out;
  };
  // A bare 00AB is held by #0, #1 and #3 and names the first of them, #0. Lines come out in the
  // order of the keys, so #3 is printed before #0, and a player named twice gets one line.
  const std::vector<Case> cases = {
      {{"#1"}, {1}, "#1 BC0200:00AB reverted\n"},
      {{"BC0201:00AB", "00AB"}, {3, 0}, "#3 BC0201:00AB reverted\n#0 BC0200:00AB reverted\n"},
      {{"12CD", "#2"}, {2}, "#2 BC0200:12CD reverted\n"},  // a hidden byte, named twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front());
    Write(workingCopy_, Edited(edits));
    std::vector<std::string> args = {"revert", db_};
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    const CliRun run = Cli(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    std::vector<ByteEdit> kept;
    for (const ByteEdit& e : edits) {
      // What should remain is the crafted file with the edits of the players that were not named,
      // so a revert that touched a neighbour would fail the comparison.
      if (std::find(c.reverted.begin(), c.reverted.end(), e.position) == c.reverted.end()) {
        kept.push_back(e);
      }
    }
    EXPECT_EQ(Read(workingCopy_), Edited(kept));
  }
  EXPECT_EQ(Read(db_), crafted_.bytes);
}

TEST_F(DiffTest, RevertWritesNothingWhenAKeyIsNotFound) {
  const Bytes edited = Edited({{0, kSpeedAt, 1}});
  // #4 is one past the last position. BC0201:12CD joins two halves that both occur, but not in one
  // player. #0 is valid and comes first in each run, so its edit would be gone if keys were
  // handled one by one.
  for (const char* key : {"BEEF", "#4", "BC0201:12CD"}) {
    SCOPED_TRACE(key);
    Write(workingCopy_, edited);
    const CliRun run = Cli({"revert", db_, "#0", key});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("No player"), std::string::npos) << run.err;
    EXPECT_EQ(Read(workingCopy_), edited);
  }
  EXPECT_EQ(Cli({"revert", db_}).code, 2);
  EXPECT_EQ(Cli({"revert", db_, "#x"}).code, 2);
}

TEST_F(DiffTest, IndexKeysNameAPositionInTheFileTheCommandReads) {
  // #1 is the second record with Id 00AB, which an Id alone cannot name.
  const CliRun set = Cli({"set", db_, "#1", "Speed=33"});
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(Read(workingCopy_), Edited({{1, kSpeedAt, 33}}));
  // Number 2 belongs to Ugo Neri, which shows that #1 reached the second 00AB. show is given the
  // working copy's own path, as the change is not in the database.
  const CliRun show = Cli({"show", workingCopy_, "#1"});
  EXPECT_NE(show.out.find("\nNumber: 2\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("\nSpeed: 33\n"), std::string::npos) << show.out;

  const CliRun outside = Cli({"show", db_, "#4"});
  EXPECT_EQ(outside.code, 1);
  EXPECT_NE(outside.err.find("No player #4 in " + db_ + ": it holds 4 players, #0 to #3"),
            std::string::npos)
      << outside.err;
  // A well-formed position outside the list gives 1, while text that is no position gives 2. The
  // last one does not fit in 64 bits and counts as malformed.
  for (const char* bad : {"#", "#-1", "#1a", "#99999999999999999999"}) {
    EXPECT_EQ(Cli({"show", db_, bad}).code, 2) << bad;
  }
}

}  // namespace
}  // namespace clitest
