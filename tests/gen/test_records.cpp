// The generator's building blocks: laying a record out, encoding names, reading records back,
// finding markers, comparing players and writing files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/function.h"
#include "format/player_fields.h"
#include "gen/generator.h"

namespace {

using models::Bytes;

// A record with every byte chosen by hand; the offsets below are counted from its marker.
testgen::RecordSpec HandSpec() {
  testgen::RecordSpec s;
  s.id = {0x12, 0x34};
  s.number = 10;
  s.surname = {0x33, 0x0E, 0x12, 0x12, 0x08, 0x41};  // "Rossi" and a trailing space
  s.fullName = *testgen::EncodeName("Mario Rossi");  // 11 bytes
  s.position = 7;
  s.roles = {9, 13, 0, 0, 0, 19};
  s.nationality = 36;
  s.skin = 2;
  s.hair = 5;
  s.playerType = 3;
  s.day = 29;
  s.month = 2;
  s.year = 1985;
  s.height = 183;
  s.weight = 77;
  s.nationOfBirth = 98;
  s.middle = {0xAA, 0xBB, 0xCC};
  s.skills = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  s.foot = 1;
  s.setPieces = {41, 42, 43, 44, 45};
  s.spare = {0xE7, 0xE9, 0xEB};
  s.tail = {0xF1, 0xF2};
  return s;
}

TEST(BuildRecord, PlacesEveryFieldAtItsOffset) {
  const Bytes r = testgen::BuildRecord(HandSpec());
  const std::size_t n = 6, a = 11, b = n + a;
  ASSERT_EQ(r.size(), 47 + b + 3);
  const std::size_t L = r.size();
  const std::vector<std::pair<std::size_t, std::uint8_t>> want = {
      {0, 0xBC},      {1, 0x02},      {2, 0x00},      {3, 0x12},    {4, 0x34},    {5, 10},
      {6, 6},         {7, 0xE7},      {8, 0x33},      {13, 0x41},   {8 + n, 11},  {9 + n, 0xE9},
      {10 + n, 0x2C}, {10 + b, 7},    {11 + b, 0xEB}, {12 + b, 9},  {13 + b, 13}, {17 + b, 19},
      {18 + b, 36},   {19 + b, 2},    {20 + b, 5},    {21 + b, 3},  {22 + b, 29}, {23 + b, 2},
      {24 + b, 0xC1}, {25 + b, 0x07}, {26 + b, 183},  {27 + b, 77}, {28 + b, 98}, {29 + b, 0xAA},
      {31 + b, 0xCC}, {L - 18, 21},   {L - 9, 30},    {L - 8, 1},   {L - 7, 41},  {L - 3, 45},
      {L - 2, 0xF1},  {L - 1, 0xF2}};
  for (const auto& [offset, byte] : want) {
    EXPECT_EQ(r[offset], byte) << "offset " << offset;
  }

  testgen::RecordSpec alt = HandSpec();
  alt.alternate = true;
  EXPECT_EQ(testgen::BuildRecord(alt)[2], 0x01);
}

TEST(BuildRecord, ForcedLengthLetsTheEndPartOverwriteTheFirstPart) {
  testgen::RecordSpec s = HandSpec();
  s.length = 50;  // the first part would end at 29 + 17 = 46, the end part starts at 32
  const Bytes r = testgen::BuildRecord(s);
  ASSERT_EQ(r.size(), 50u);
  EXPECT_EQ(r[32], 21);  // Speed over the roles
  EXPECT_EQ(r[42], 1);   // PreferredFoot over the birth year
  EXPECT_EQ(r[49], 0xF2);
  EXPECT_EQ(r[6 + 2], 0x33);  // the surname still in front

  s.length = 40;  // the first part runs past the end: those bytes are simply dropped
  EXPECT_EQ(testgen::BuildRecord(s).size(), 40u);
}

TEST(WithHeader, PutsTheEightHeaderBytesInFront) {
  const Bytes image = {1, 2, 3};
  const Bytes file = testgen::WithHeader(image);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "DMFIv1.0");
  EXPECT_EQ(Bytes(file.begin() + 8, file.end()), image);
}

TEST(EncodeName, PicksTheRuleByteOrAnotherThatDecodesTheSame) {
  struct Case {
    const char* text;
    std::optional<Bytes> want;
  };
  const Case cases[] = {
      {"Rossi", Bytes{0x33, 0x0E, 0x12, 0x12, 0x08}},
      {"a A", Bytes{0x00, 0x41, 0x20}},
      {"é", Bytes{0x88}},
      {"D'Amico", Bytes{0x25, 0x46, 0x20, 0x0C, 0x08, 0x02, 0x0E}},
      {"\u2019", Bytes{0xF3}},  // right single quotation mark: the rule's byte, not 0xE3
      {"\u20AC", Bytes{0xE1}},  // euro sign
      {"", Bytes{}},
      {"\u0142", std::nullopt},  // l with stroke: not in CharMap
      {"\u00A0", std::nullopt},  // no-break space: 0xC1 is a plain space here
      {"\xC3", std::nullopt},    // cut-off UTF-8
      {"Ro\xC3", std::nullopt},  // cut off after good characters
      {"\xFF", std::nullopt},
      {"\x80", std::nullopt},          // a continuation byte on its own
      {"\xC1\x81", std::nullopt},      // "A" written in two bytes
      {"\xED\xA0\x80", std::nullopt},  // a surrogate
      {"\uFFFD", std::nullopt},        // a real replacement character: not in CharMap either
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testgen::EncodeName(c.text), c.want) << c.text;
  }
}

TEST(EncodeName, EveryCharMapCharacterComesBack) {
  for (std::size_t b = 0; b < 256; ++b) {
    const char32_t ch = models::CharMap[b];
    if (ch < 0x20 || ch == 0x7F) continue;  // control characters: not name text
    const auto bytes = testgen::EncodeName(functions::EncodeUtf8(std::u32string(1, ch)));
    ASSERT_TRUE(bytes.has_value()) << "byte " << b;
    ASSERT_EQ(bytes->size(), 1u);
    EXPECT_EQ(models::CharMap[(*bytes)[0]], ch) << "byte " << b;
  }
}

TEST(ReadRecord, DecodesTheHandRecord) {
  const Bytes r = testgen::BuildRecord(HandSpec());
  const models::Player p = testgen::ReadRecord(r);
  EXPECT_EQ(p.Begin, "BC0200");
  EXPECT_EQ(p.Id, "1234");
  EXPECT_EQ(p.Number, 10);
  EXPECT_EQ(p.SurNameDigits, 6);
  EXPECT_EQ(p.SurName, "Rossi");
  EXPECT_EQ(p.FullNameDigits, 11);
  EXPECT_EQ(p.FullName, "Mario Rossi");
  EXPECT_EQ(p.Position, 7);
  EXPECT_EQ(p.Role1, "Centravanti");
  EXPECT_EQ(p.Role2, "Mezza punta centrale");
  EXPECT_EQ(p.Role3, "Nessuno");
  EXPECT_EQ(p.Role6, "Sconosciuto");
  EXPECT_EQ(p.Nationality, "ITALIA");
  EXPECT_EQ(p.SkinColor, "Nero");
  EXPECT_EQ(p.HairColor, "Fulvo");
  EXPECT_EQ(p.PlayerType, "Attaccante");
  EXPECT_EQ(p.DayOfBirth, 29);
  EXPECT_EQ(p.MonthOfBirth, 2);
  EXPECT_EQ(p.Year1OfBirth, 1985);
  EXPECT_EQ(p.Height, 183);
  EXPECT_EQ(p.Weight, 77);
  EXPECT_EQ(p.NationOfBirth, "Sconosciuto");
  EXPECT_EQ(p.Speed, 21);
  EXPECT_EQ(p.Handling, 30);
  EXPECT_EQ(p.PreferredFoot, "Sinistro");
  EXPECT_EQ(p.Penalties, 41);
  EXPECT_EQ(p.RightFreeKick, 45);
}

TEST(ReadRecord, ReadsOnlyFieldsThatLieWithinTheRecord) {
  testgen::RecordSpec s = HandSpec();
  s.year = 0xC107;  // stored as 07 C1
  s.length = 30;    // first part cut after the weight; no end part (length not above 30)
  Bytes r = testgen::BuildRecord(s);
  models::Player p = testgen::ReadRecord(r);
  EXPECT_EQ(p.FullName, "Mario Rossi");
  EXPECT_EQ(p.Role1, "Centravanti");  // offset 29, the last byte
  EXPECT_EQ(p.Role2, "");             // offset 30: past the end
  EXPECT_EQ(p.Nationality, "");
  EXPECT_EQ(p.Year1OfBirth, 0);
  EXPECT_EQ(p.Speed, 0);
  EXPECT_EQ(p.PreferredFoot, "");

  s.length.reset();
  r = testgen::BuildRecord(s);
  EXPECT_EQ(testgen::ReadRecord(r).Year1OfBirth, 49415);
}

TEST(FindMarkers, FindsBothKindsIncludingOverlapsWithOtherBytes) {
  const Bytes data = {0xBC, 0x02, 0x00, 0xBC, 0xBC, 0x02, 0x01, 0xBC, 0x02, 0x02, 0xBC, 0x02};
  EXPECT_EQ(testgen::FindMarkers(data), (std::vector<std::size_t>{0, 4}));
}

TEST(DiffPlayers, NamesEachDifferingField) {
  const Bytes r = testgen::BuildRecord(HandSpec());
  models::Player want = testgen::ReadRecord(r);
  want.RawData = models::RawBytes(r);
  models::Player got = want;
  EXPECT_TRUE(testgen::DiffPlayers(want, got).empty());
  got.Role4 = "Libero";
  got.RightFreeKick = 0;
  Bytes changed = r;
  changed.back() ^= 1;
  got.RawData = models::RawBytes(changed);
  const auto diff = testgen::DiffPlayers(want, got);
  ASSERT_EQ(diff.size(), 3u);
  EXPECT_EQ(diff[0], "Role4: want \"Nessuno\", got \"Libero\"");
  EXPECT_EQ(diff[1], "RightFreeKick: want 45, got 0");
  EXPECT_TRUE(diff[2].starts_with("RawData:")) << diff[2];
}

TEST(DiffPlayers, ReportsEveryFieldAloneWithBothValues) {
  const Bytes r = testgen::BuildRecord(HandSpec());
  models::Player want = testgen::ReadRecord(r);
  want.Offset = 100;
  for (const functions::PlayerField& field : functions::AllPlayerFields()) {
    SCOPED_TRACE(std::string(field.name));
    models::Player got = want;
    std::string line;
    if (field.text) {
      got.*field.text = "changed";
      line = std::string(field.name) + ": want \"" + want.*field.text + "\", got \"changed\"";
    } else {
      got.*field.number = -7;
      line = std::string(field.name) + ": want " + std::to_string(want.*field.number) + ", got -7";
    }
    EXPECT_EQ(testgen::DiffPlayers(want, got), std::vector<std::string>{line});
  }
}

TEST(DiffPlayers, ComparesOffsetAndRawDataOnlyWhenWanted) {
  const Bytes r = testgen::BuildRecord(HandSpec());
  models::Player want = testgen::ReadRecord(r);
  want.Offset = 100;
  models::Player got = want;
  got.Offset = 101;
  got.RawData = models::RawBytes(r);
  // No bytes wanted: the bytes the other player holds do not count.
  EXPECT_EQ(testgen::DiffPlayers(want, got), std::vector<std::string>{"Offset: want 100, got 101"});

  got.Offset = want.Offset;
  want.RawData = models::RawBytes(Bytes(r.begin(), r.end() - 1));
  EXPECT_EQ(testgen::DiffPlayers(want, got),
            std::vector<std::string>{"RawData: want " + std::to_string(r.size() - 1) +
                                     " bytes BC020012340A06E7..., got " + std::to_string(r.size()) +
                                     " bytes BC020012340A06E7..."});
}

TEST(WriteDatabase, WritesTheBytesOrSaysWhyNot) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("golvara-testgen-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.fdi").string();
  const auto db = testgen::Generate(testgen::Options{});
  std::string error;
  ASSERT_TRUE(testgen::WriteDatabase(path, db.bytes, &error)) << error;
  {
    // Closed before the folder goes: Windows removes no open file.
    std::ifstream in(path, std::ios::binary);
    const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, db.bytes);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  const std::string missing = (dir / "no-such-dir" / "out.fdi").string();
  EXPECT_FALSE(testgen::WriteDatabase(missing, db.bytes, &error));
  EXPECT_NE(error.find("no-such-dir"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
