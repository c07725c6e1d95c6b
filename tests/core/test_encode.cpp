// Re-encoding a player over its stored record.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "document/function.h"
#include "gen/generator.h"

using namespace functions;
using models::Bytes;
using models::Player;

namespace {

// A record with a 5-byte surname, an 11-byte full name (n + a = 16) and a 9-byte middle part:
// 72 bytes, so L-18 = 54.
testgen::RecordSpec SampleSpec() {
  testgen::RecordSpec spec;
  spec.id = {0x12, 0x34};
  spec.number = 9;
  spec.surname = *testgen::EncodeName("Rossi");
  spec.fullName = *testgen::EncodeName("Mario Rossi");
  spec.roles = {9, 0, 0, 0, 0, 0};
  spec.nationality = 36;
  spec.skin = 1;
  spec.hair = 3;
  spec.playerType = 3;
  spec.day = 5;
  spec.month = 7;
  spec.year = 1980;
  spec.nationOfBirth = 36;
  // The size of this part fixes the total: 29 leading bytes + 16 name bytes + 9 here + 18 in the
  // end part = 72. Adding or dropping a byte breaks the tests that write 72 out.
  spec.middle = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};
  spec.skills = {70, 71, 72, 73, 74, 75, 76, 77, 78, 79};
  spec.foot = 1;
  spec.setPieces = {60, 61, 62, 63, 64};
  spec.spare = {0xA1, 0xA2, 0xA3};
  spec.tail = {0xEE, 0xEF};
  return spec;
}

// Checks the count with EXPECT because a fatal ASSERT can't be used in a function that returns a
// value. If nothing was extracted, at(0) throws and the test fails there instead of reading past
// the end.
Player Load(const Bytes& record) {
  auto players = ExtractPlayers(record);
  EXPECT_EQ(players.size(), 1u);
  return players.at(0);
}

// One edit to a decoded player and the bytes it may change in the re-encoded record. An empty map
// means the edit must leave the record exactly as stored.
struct EditCase {
  const char* name;
  std::function<void(Player&)> edit;
  std::map<std::size_t, std::uint8_t> changed;  // offset -> new byte; every other byte stays
};

// Offsets up to the nation of birth count from the front and move with the name lengths, so they
// are written with kNA. Skills, foot and set pieces count back from the end with kL. Number, at
// offset 5, lies before the names and depends on neither.
TEST(Encode, EachEditChangesExactlyItsBytes) {
  constexpr std::size_t kNA = 16;  // n + a
  constexpr std::size_t kL = 72;
  // Numbers keep their low 8 bits, so 300 becomes 300 - 256 = 44. Coded fields go through name
  // tables, and a name without an entry leaves its byte alone. In the full-name case offset 20 is
  // missing from the map because both names have their space there.
  const EditCase cases[] = {
      {"nothing", [](Player&) {}, {}},
      {"number wraps to 8 bits", [](Player& p) { p.Number = 300; }, {{5, 44}}},
      {"number 188", [](Player& p) { p.Number = 188; }, {{5, 188}}},
      {"role by name", [](Player& p) { p.Role3 = "Regista"; }, {{12 + kNA + 2, 10}}},
      {"unknown role name keeps byte", [](Player& p) { p.Role1 = "Sconosciuto"; }, {}},
      {"empty role keeps byte", [](Player& p) { p.Role1 = ""; }, {}},
      {"lower-case nation keeps byte", [](Player& p) { p.Nationality = "italia"; }, {}},
      {"nationality XXX", [](Player& p) { p.Nationality = "XXX"; }, {{18 + kNA, 0}}},
      {"skin and hair",
       [](Player& p) {
         // Codes 4 and 5 land at 19 + 16 = 35 and 20 + 16 = 36, side by side, so a swap of the two
         // fields would show.
         p.SkinColor = "Orientale";
         p.HairColor = "Fulvo";
       },
       {{19 + kNA, 4}, {20 + kNA, 5}}},
      {"player type", [](Player& p) { p.PlayerType = "Portiere"; }, {{21 + kNA, 0}}},
      {"birth date",
       [](Player& p) {
         // The year takes two bytes, low byte first: 1985 = 0x07C1 gives 0xC1 at offset 40 and
         // 0x07 at 41.
         p.DayOfBirth = 31;
         p.MonthOfBirth = 12;
         p.Year1OfBirth = 1985;
       },
       {{22 + kNA, 31}, {23 + kNA, 12}, {24 + kNA, 0xC1}, {25 + kNA, 0x07}}},
      {"height and weight",
       [](Player& p) {
         p.Height = 201;
         p.Weight = 99;
       },
       {{26 + kNA, 201}, {27 + kNA, 99}}},
      {"nation of birth", [](Player& p) { p.NationOfBirth = "BRUNEI"; }, {{28 + kNA, 136}}},
      {"position", [](Player& p) { p.Position = 7; }, {{10 + kNA, 7}}},
      {"speed above 99 is kept", [](Player& p) { p.Speed = 120; }, {{kL - 18, 120}}},
      {"handling", [](Player& p) { p.Handling = 5; }, {{kL - 9, 5}}},
      {"foot", [](Player& p) { p.PreferredFoot = "Ambidestro"; }, {{kL - 8, 2}}},
      {"set pieces",
       [](Player& p) {
         // The five set-piece bytes run from L-7 to L-3. Editing the first and the last shows that
         // the three between them keep 61, 62 and 63.
         p.Penalties = 1;
         p.RightFreeKick = 2;
       },
       {{kL - 7, 1}, {kL - 3, 2}}},
      {"full name of the same length",
       [](Player& p) { p.FullName = "Luigi Verdi"; },
       {{10 + 5, 0x2D},
        {10 + 5 + 1, 0x14},
        {10 + 5 + 2, 0x08},
        {10 + 5 + 3, 0x06},
        {10 + 5 + 4, 0x08},
        {10 + 5 + 6, 0x37},
        {10 + 5 + 7, 0x04},
        {10 + 5 + 8, 0x13},
        {10 + 5 + 9, 0x05},
        {10 + 5 + 10, 0x08}}},
      {"full name one longer is not written", [](Player& p) { p.FullName = "Mario Rossis"; }, {}},
      {"surname one shorter is padded with a space",
       [](Player& p) { p.SurName = "Ross"; },
       {{12, 0x41}}},
      {"character outside the table becomes 0x00",
       [](Player& p) { p.SurName = "Rossł"; },
       {{12, 0x00}}},
  };
  const Bytes record = testgen::BuildRecord(SampleSpec());
  // The offsets counted from the end hold for this length alone, so a different size stops the
  // test before any case runs.
  ASSERT_EQ(record.size(), kL);
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case decodes the record afresh, so edits do not pile up from one case to the next.
    Player p = Load(record);
    c.edit(p);
    const Bytes out = CreatePlayerBytes(p);
    // Must be fatal: the loop below indexes out by the record's size.
    ASSERT_EQ(out.size(), record.size());
    // Walks the whole record, not just the mapped offsets, so a stray write anywhere fails and is
    // reported with its offset.
    for (std::size_t i = 0; i < record.size(); ++i) {
      const auto it = c.changed.find(i);
      EXPECT_EQ(out[i], it == c.changed.end() ? record[i] : it->second) << "byte " << i;
    }
  }
}

// A name that doesn't fit its stored length is a warning, not a failure: the call still returns a
// record with the other edits in it.
TEST(Encode, ALongerNameIsLoggedAndTheRestEncoded) {
  Player p = Load(testgen::BuildRecord(SampleSpec()));
  p.FullName = "Mario Rossini";
  p.Speed = 1;
  // Capture starts after the record is loaded, so the log holds what the encoding itself writes to
  // stderr.
  testing::internal::CaptureStderr();
  const Bytes out = CreatePlayerBytes(p);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Warning: New full name length (13) differs from original (11). This may "
                     "cause issues."),
            std::string::npos)
      << log;
  // Speed sits at 72 - 18 = 54, after the names, which shows that encoding went on past the
  // rejected one.
  EXPECT_EQ(out[72 - 18], 1);
}

TEST(Encode, UnchangedNameKeepsItsStoredBytes) {
  // 0x60 and 0x6E both decode to S, and 0x41/0x1E pad the name; none may be rewritten.
  testgen::RecordSpec spec = SampleSpec();
  // Six stored bytes decode to a trimmed name of four characters. Encoding that text again would
  // give 0x32 for both S and lose the outer spaces, so the stored bytes have to survive.
  spec.surname = {0x1E, 0x60, 0x0E, 0x12, 0x6E, 0x41};  // " SosS "
  const Bytes record = testgen::BuildRecord(spec);
  Player p = Load(record);
  EXPECT_EQ(p.SurName, "SosS");
  EXPECT_EQ(CreatePlayerBytes(p), record);
  // Padded back to its stored length, an edited name is written.
  p.SurName = "Bossi ";
  // The assigned text keeps its trailing space, giving 6 characters for 6 stored bytes, which is
  // the length match a name needs to be written.
  EXPECT_EQ(p.SurName.size(), 6u);
  const Bytes out = CreatePlayerBytes(p);
  // The surname starts at offset 8, so six bytes cover 8 to 13.
  EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 14), *testgen::EncodeName("Bossi "));
}

TEST(Encode, ShortRecordEndPartWins) {
  // 50 bytes with 12 + 11 name bytes: the first part reaches 51, the end part starts at 32.
  testgen::RecordSpec spec = SampleSpec();
  // With 12 surname bytes the full name starts at 10 + 12 = 22 and its 11 bytes end at 32, exactly
  // where the end part begins (50 - 18).
  spec.surname = Bytes(12, 0x20);
  spec.length = 50;
  const Bytes record = testgen::BuildRecord(spec);
  Player p = Load(record);
  // Even with the two parts overlapping, an unedited player has to give back its record unchanged.
  EXPECT_EQ(CreatePlayerBytes(p), record);
  p.Speed = 99;  // offset 32, also inside the full name
  p.Weight = 1;  // offset 27 + 23 = 50: outside the record, not written
  const Bytes out = CreatePlayerBytes(p);
  EXPECT_EQ(out.size(), 50u);
  // Byte 32 is both the last letter of the full name and the speed. The speed's value has to be
  // the one left standing.
  EXPECT_EQ(out[32], 99);
}

TEST(Encode, EveryGeneratedPlayerRoundTrips) {
  const auto db = testgen::Generate(testgen::Options::Awkward(11, 500));
  for (const Player& p : ExtractPlayers(db.Image())) {
    const Bytes out = CreatePlayerBytes(p);
    // The four-iterator form of std::equal also compares lengths, so a record that came out
    // shorter or longer fails too.
    ASSERT_TRUE(std::equal(out.begin(), out.end(), p.RawData.begin(), p.RawData.end()))
        << p.Begin << ":" << p.Id;
  }
}

TEST(Encode, NamesAndYears) {
  EXPECT_EQ(EncodePlayerName("Rossi"), (Bytes{0x33, 0x0E, 0x12, 0x12, 0x08}));
  EXPECT_EQ(EncodePlayerName("é€"), (Bytes{0x88, 0xE1}));  // 2 characters, 5 UTF-8 bytes
  // A character without a byte becomes 0x00, which is also the byte for a.
  EXPECT_EQ(EncodePlayerName("ł"), (Bytes{0x00}));
  // Several bytes decode to S; encoding settles on 0x32.
  EXPECT_EQ(getByteFromRune(U'S'), 0x32);
  EXPECT_EQ(EncodeBirthYearToBytes(1985), (std::array<std::uint8_t, 2>{0xC1, 0x07}));
  // The year is cut to its low 16 bits: 65537 leaves 1, stored as 0x01, 0x00.
  EXPECT_EQ(EncodeBirthYearToBytes(65536 + 1), (std::array<std::uint8_t, 2>{0x01, 0x00}));
}

}  // namespace
