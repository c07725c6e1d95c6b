// Header test, record finding and record decoding.
#include <gtest/gtest.h>

#include "document/function.h"
#include "gen/generator.h"

using namespace functions;
using models::Bytes;
using testgen::BuildRecord;
using testgen::RecordSpec;

namespace {

// Joins the records without gaps, so each one's position is the sum of the lengths before it.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds a record with both names filled in, which a candidate needs to count as a player. The id
// argument becomes the second id byte, so 3 decodes to "0003". A length of 0 leaves the spec's own
// length setting untouched.
RecordSpec NamedSpec(std::uint8_t id, std::size_t length = 0) {
  RecordSpec spec;
  spec.id = {0x00, id};
  spec.surname = *testgen::EncodeName("Rossi");
  spec.fullName = *testgen::EncodeName("Mario Rossi");
  if (length != 0) spec.length = length;
  return spec;
}

// The first eight bytes must match in case, version and position. Whatever follows them is
// ignored, and input shorter than eight bytes is refused.
TEST(Header, ExactEightBytes) {
  const std::pair<std::string, bool> cases[] = {
      {"", false},         {"DMFIv1.", false},  {"DMFIv1.0", true},  {"DMFIv1.0xyz", true},
      {"dMFIv1.0", false}, {"DMFIV1.0", false}, {"DMFIv1.1", false}, {"XDMFIv1.0", false},
  };
  for (const auto& [text, ok] : cases) {
    const Bytes bytes(text.begin(), text.end());
    EXPECT_EQ(HasValidHeader(bytes), ok) << text;
  }
}

// The search moves on by one byte after a hit, not by the pattern's length, so the run of three
// ones matches at 0 and again at 1.
TEST(FindAllIndices, OverlappingAndEmpty) {
  const Bytes data = {1, 1, 1, 2, 1, 1};
  const Bytes pattern = {1, 1};
  EXPECT_EQ(FindAllIndices(data, pattern), (std::vector<std::size_t>{0, 1, 4}));
  EXPECT_TRUE(FindAllIndices(data, Bytes{3}).empty());
  EXPECT_TRUE(FindAllIndices(Bytes{}, pattern).empty());
}

// Players with the main marker come first and those with the alternate one follow, even when they
// lie between them in the file. Either marker ends the record before it, so the first stays at 120
// bytes.
TEST(Extract, RecordExtentsAndOrder) {
  RecordSpec first = NamedSpec(1, 120);
  RecordSpec alternate = NamedSpec(2, 100);
  alternate.alternate = true;
  RecordSpec last = NamedSpec(3, 77);
  const Bytes image = Concat({BuildRecord(first), BuildRecord(alternate), BuildRecord(last)});
  const auto players = ExtractPlayers(image);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].Id, "0001");
  EXPECT_EQ(players[0].RawData.size(), 120u);
  // Offsets count from the start of the file, while the image begins after the 8-byte header;
  // position 0 is therefore reported as 8.
  EXPECT_EQ(players[0].Offset, 8);
  EXPECT_EQ(players[1].Id, "0003");
  EXPECT_EQ(players[1].RawData.size(), 77u);
  // The records before it take 120 + 100 = 220 bytes.
  EXPECT_EQ(players[1].Offset, 8 + 220);
  EXPECT_EQ(players[2].Id, "0002");
  EXPECT_EQ(players[2].Begin, "BC0201");
  EXPECT_EQ(players[2].RawData.size(), 100u);
}

TEST(Extract, ShortAndNamelessCandidates) {
  // A 49-byte candidate is skipped but still ends the record before it; 50 bytes is decoded.
  const Bytes image = Concat({BuildRecord(NamedSpec(1, 60)), BuildRecord(NamedSpec(2, 49)),
                              BuildRecord(NamedSpec(3, 50))});
  // The skipped candidate starts at byte 60 of the image. Had it been ignored as a boundary, the
  // first record would have grown to 109 bytes.
  const auto players = ExtractPlayers(image);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].RawData.size(), 60u);
  EXPECT_EQ(players[1].Id, "0003");

  RecordSpec nameless = NamedSpec(4, 80);
  nameless.fullName.clear();  // surname but full-name length 0
  EXPECT_TRUE(ExtractPlayers(BuildRecord(nameless)).empty());
  // 300 bytes without a marker give no candidate at all.
  EXPECT_TRUE(ExtractPlayers(Bytes(300, 0x11)).empty());
  EXPECT_TRUE(ExtractPlayers(Bytes{}).empty());
}

TEST(Extract, MarkerInsideRecordCutsIt) {
  RecordSpec spec = NamedSpec(1);
  spec.middle = Bytes(70, 0x11);
  // Writes the alternate marker BC 02 01 into the middle part. The search goes by bytes alone and
  // can't tell this from the start of a real record.
  spec.middle[40] = 0xBC;
  spec.middle[41] = 0x02;
  spec.middle[42] = 0x01;
  const Bytes record = BuildRecord(spec);
  const auto players = ExtractPlayers(record);
  // The piece from the inner marker (30 middle bytes and the end part) is too short to count.
  ASSERT_EQ(players.size(), 1u);
  // 29 + 5 + 11 + 40 = 85. What remains is 30 + 18 = 48 bytes, under the minimum of 50.
  const std::size_t cut = 29 + spec.surname.size() + spec.fullName.size() + 40;
  EXPECT_EQ(players[0].RawData.size(), cut);
  // Its end part now comes from the bytes just before the inner marker.
  EXPECT_EQ(players[0].Speed, 0x11);
}

// Mixes known codes with codes that have no entry, which decode to a placeholder name instead of
// failing. The numeric fields get different values, so a shifted offset shows up.
TEST(Extract, FieldsOfOneRecord) {
  RecordSpec spec = NamedSpec(0x2A);
  spec.id = {0xAB, 0x2A};
  spec.number = 10;
  spec.surname = {0x33, 0x0E, 0x12, 0x12, 0x08, 0x41};  // "Rossi" and a trailing space
  // 9 has a role name, 19 is one past the last role and gives the placeholder, and 0 is a real
  // entry, "Nessuno".
  spec.roles = {9, 19, 0, 0, 0, 0};
  spec.nationality = 98;
  spec.skin = 0;
  spec.hair = 6;
  // Read with the Positions table, where 3 is "Attaccante"; the roles use PlayerTypes, whose codes
  // differ.
  spec.playerType = 3;
  spec.day = 5;
  spec.month = 7;
  spec.year = 0x07C1;
  spec.nationOfBirth = 136;
  // Filler between the two parts: 29 + 17 name bytes + 13 = 59, where the end part starts in this
  // 77-byte record.
  spec.middle = Bytes(13, 0x55);
  spec.skills = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  spec.foot = 3;
  spec.setPieces = {11, 12, 13, 14, 15};
  const Bytes record = BuildRecord(spec);
  const auto players = ExtractPlayers(record);
  ASSERT_EQ(players.size(), 1u);
  const models::Player& p = players[0];
  EXPECT_EQ(p.Begin, "BC0200");
  EXPECT_EQ(p.Id, "AB2A");
  EXPECT_EQ(p.Number, 10);
  // Counts the stored bytes, including the padding that SurName drops.
  EXPECT_EQ(p.SurNameDigits, 6);
  EXPECT_EQ(p.SurName, "Rossi");
  EXPECT_EQ(p.FullName, "Mario Rossi");
  EXPECT_EQ(p.Role1, "Centravanti");
  EXPECT_EQ(p.Role2, "Sconosciuto");
  EXPECT_EQ(p.Role3, "Nessuno");
  EXPECT_EQ(p.Nationality, "Sconosciuto");
  EXPECT_EQ(p.SkinColor, "Sconosciuto");
  EXPECT_EQ(p.HairColor, "Castano");
  EXPECT_EQ(p.PlayerType, "Attaccante");
  EXPECT_EQ(p.DayOfBirth, 5);
  EXPECT_EQ(p.MonthOfBirth, 7);
  EXPECT_EQ(p.Year1OfBirth, 1985);
  EXPECT_EQ(p.NationOfBirth, "BRUNEI");
  EXPECT_EQ(p.Speed, 1);
  EXPECT_EQ(p.Handling, 10);
  EXPECT_EQ(p.PreferredFoot, "Sconosciuto");
  EXPECT_EQ(p.Penalties, 11);
  EXPECT_EQ(p.RightFreeKick, 15);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), p.RawData.begin()));
}

// The first argument is the low byte: 0x07 * 256 + 0xC1 = 1985. Swapped, the same bytes give 0xC1
// * 256 + 7 = 49415.
TEST(Extract, YearBytesAreLittleEndian) {
  EXPECT_EQ(DecodeBirthYearFromBytes(0xC1, 0x07), 1985);
  EXPECT_EQ(DecodeBirthYearFromBytes(0x07, 0xC1), 49415);
}

TEST(Extract, NamesDecodeThroughCharMap) {
  EXPECT_EQ(decodePlayerName(Bytes{0x32, 0x60, 0x00}), "SSa");
  // Spaces are trimmed at both ends, whichever byte stands for them, while the 0xC1 between the
  // letters stays as a space.
  EXPECT_EQ(decodePlayerName(Bytes{0x41, 0x1E, 0x20, 0xC1, 0x20, 0x41}), "A A");
  EXPECT_EQ(decodePlayerName(Bytes{0x88, 0xE1}), "é€");
  EXPECT_EQ(decodePlayerName(Bytes{0x41, 0x41}), "");
}

TEST(Extract, ShortRecordReadsWhatItHolds) {
  // 50 bytes with long names: the first part runs past the record's end, the end part is read
  // from the last 18 bytes all the same.
  RecordSpec spec = NamedSpec(7, 50);
  spec.surname = Bytes(12, 0x20);
  spec.fullName = Bytes(30, 0x20);
  // Only the speed is nonzero. It lands at 50 - 18 = 32, which lies inside the full name's range
  // of 22 to 51.
  spec.skills = {42, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes record = BuildRecord(spec);
  const auto players = ExtractPlayers(record);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].SurName, std::string(12, 'A'));
  // The length byte is still read, although the name it describes doesn't fit in the record.
  EXPECT_EQ(players[0].FullNameDigits, 30);
  EXPECT_EQ(players[0].FullName, "");  // runs past the record's end: not read
  // Position would be at 10 + 12 + 30 = 52, past the end, so the field stays 0. The roles stay
  // empty, which differs from "Nessuno", the name for a stored 0.
  EXPECT_EQ(players[0].Position, 0);
  EXPECT_EQ(players[0].Role1, "");
  EXPECT_EQ(players[0].Speed, 42);
}

// Compares the decoder with the players the generator says it wrote, then checks that reading from
// a shared file buffer gives the same result as reading from the image.
TEST(Extract, AgreesWithTheGeneratorOnAwkwardFiles) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    const auto db = testgen::Generate(testgen::Options::Awkward(seed, 400));
    const auto players = ExtractPlayers(db.Image());
    // Fatal, because the loop indexes both lists together.
    ASSERT_EQ(players.size(), db.expected.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
      const auto diff = testgen::DiffPlayers(db.expected[i], players[i]);
      // The streamed text is evaluated only when the assertion fails, so diff.front() isn't
      // reached on an empty list.
      ASSERT_TRUE(diff.empty()) << "seed " << seed << " player " << i << ": " << diff.front();
    }
    const auto shared = std::make_shared<const Bytes>(db.bytes);
    // Takes the complete file with its header, where ExtractPlayers takes the image after it. The
    // offsets must still agree, so the 8 header bytes have to be counted once on either route.
    const auto viewed = ExtractPlayersFromFile(shared);
    ASSERT_EQ(viewed.size(), players.size());
    for (std::size_t i = 0; i < viewed.size(); ++i) {
      EXPECT_EQ(viewed[i].Offset, players[i].Offset);
      EXPECT_EQ(viewed[i].RawData, players[i].RawData);
    }
  }
}

}  // namespace
