// Whole generated databases: the same bytes for the same options, the markers laid out, the
// players' content and every awkward instance the options ask for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/function.h"
#include "gen/generator.h"
#include "gen_cases.h"

namespace {

using gentest::AllVariants;
using gentest::Describe;
using gentest::OptionCases;
using testgen::Feature;

TEST(Generate, SameOptionsGiveTheSameBytes) {
  for (const auto& o : {testgen::Options{}, testgen::Options::Awkward(5, 150)}) {
    const auto a = testgen::Generate(o);
    const auto b = testgen::Generate(o);
    EXPECT_EQ(a.bytes, b.bytes) << Describe(o);
    EXPECT_EQ(a.markerOffsets, b.markerOffsets) << Describe(o);
    // Without this half, a generator that ignored its seed would still pass the equalities above.
    auto other = o;
    other.seed += 1;
    EXPECT_NE(testgen::Generate(other).bytes, a.bytes) << Describe(o);
  }
}

TEST(Generate, HeaderThenOnlyTheMarkersItLaidOut) {
  for (const auto& o : AllVariants()) {
    SCOPED_TRACE(Describe(o));
    const auto db = testgen::Generate(o);
    // Fatal on failure, because the next line reads eight bytes without a check of its own.
    ASSERT_GE(db.bytes.size(), 8u);
    EXPECT_EQ(std::string(db.bytes.begin(), db.bytes.begin() + 8), "DMFIv1.0");
    // FindMarkers scans every byte, so a BC 02 00 or BC 02 01 formed by chance in names or filler
    // would make the two lists differ.
    EXPECT_EQ(testgen::FindMarkers(db.bytes), db.markerOffsets);
    // Non-player data stands in front of the first marker.
    if (!db.markerOffsets.empty()) {
      EXPECT_GE(db.markerOffsets.front(), 8u + 16u);
    }
  }
}

TEST(Generate, PlayerCountAndOrder) {
  testgen::Options o;
  o.players = 400;
  const auto db = testgen::Generate(o);
  EXPECT_EQ(db.expected.size(), 400u);
  // Start-marker players first, each group by ascending offset.
  const auto firstAlt = std::find_if(db.expected.begin(), db.expected.end(),
                                     [](const auto& p) { return p.Begin == "BC0201"; });
  // Both groups must have members, or the order checks below would pass on an empty range.
  EXPECT_NE(firstAlt, db.expected.begin());
  EXPECT_NE(firstAlt, db.expected.end());
  EXPECT_TRUE(
      std::all_of(firstAlt, db.expected.end(), [](const auto& p) { return p.Begin == "BC0201"; }));
  auto byOffset = [](const auto& x, const auto& y) { return x.Offset < y.Offset; };
  // Offsets start over at the group boundary, so each group is checked alone: offsets 100, 900 and
  // then 500 are in order when 500 is the first BC0201 player.
  EXPECT_TRUE(std::is_sorted(db.expected.begin(), firstAlt, byOffset));
  EXPECT_TRUE(std::is_sorted(firstAlt, db.expected.end(), byOffset));

  o.alternateMarkers = false;
  const auto plain = testgen::Generate(o);
  EXPECT_TRUE(std::all_of(plain.expected.begin(), plain.expected.end(),
                          [](const auto& p) { return p.Begin == "BC0200"; }));
}

TEST(Generate, SheetNamesAndChosenIds) {
  testgen::Options o;
  o.players = 200;
  o.sheetNames = true;
  o.firstIds = {{0x42, 0xE2}, {0x42, 0x00}};
  const auto db = testgen::Generate(o);
  ASSERT_EQ(db.expected.size(), 200u);
  for (const char* id : {"42E2", "4200"}) {
    EXPECT_EQ(std::count_if(db.expected.begin(), db.expected.end(),
                            [id](const auto& p) { return p.Id == id; }),
              1)
        << id;
  }
  std::set<std::string> surnames;
  for (const auto& p : db.expected) surnames.insert(p.SurName);
  for (const char* bait : {"0012", "=1+2", "4DEC", "Rossi; Bianchi", "''Bassi"}) {
    EXPECT_TRUE(surnames.count(bait)) << bait;
  }
}

TEST(Generate, DefaultContentLooksLikeRealPlayers) {
  testgen::Options o;
  o.players = 1000;
  const auto db = testgen::Generate(o);
  std::set<std::string> keys;
  bool accented = false;
  for (const auto& p : db.expected) {
    SCOPED_TRACE(p.FullName);
    // The key joins marker and Id, so the same Id may occur once under each marker kind.
    EXPECT_TRUE(keys.insert(p.Begin + p.Id).second) << "repeated Id " << p.Id;
    EXPECT_NE(p.Role1, "Nessuno");
    // "Sconosciuto" is the text for a code without a name, and an empty text means the field lay
    // past the record's end. Neither may occur with default options.
    for (const auto* f :
         {&p.Role1, &p.Role2, &p.Role3, &p.Role4, &p.Role5, &p.Role6, &p.Nationality, &p.SkinColor,
          &p.HairColor, &p.PlayerType, &p.NationOfBirth, &p.PreferredFoot}) {
      EXPECT_NE(*f, "Sconosciuto");
      EXPECT_NE(*f, "");
    }
    EXPECT_GE(p.Year1OfBirth, 1960);
    EXPECT_LE(p.Year1OfBirth, 1985);
    EXPECT_GE(p.MonthOfBirth, 1);
    EXPECT_LE(p.MonthOfBirth, 12);
    EXPECT_GE(p.DayOfBirth, 1);
    EXPECT_LE(p.DayOfBirth, p.MonthOfBirth == 2 ? 29 : 31);
    EXPECT_GE(p.Height, 160);
    EXPECT_LE(p.Height, 200);
    EXPECT_GE(p.Weight, 60);
    EXPECT_LE(p.Weight, 95);
    for (auto r : {p.Speed, p.Stamina, p.Handling, p.Penalties, p.RightFreeKick}) {
      EXPECT_GE(r, 20);
      EXPECT_LE(r, 99);
    }
    EXPECT_GE(p.Number, 1);
    EXPECT_LE(p.Number, 99);
    // The full name ends with the surname, and no stored length hides padding.
    EXPECT_TRUE(p.FullName.ends_with(" " + p.SurName));
    // A name takes one stored byte per character, so decoded characters are counted rather than
    // UTF-8 bytes: "é" is one stored byte but two in UTF-8.
    EXPECT_EQ(static_cast<std::size_t>(p.SurNameDigits), functions::DecodeUtf8(p.SurName).size());
    // 0xC3 is the UTF-8 lead byte of U+00C0 to U+00FF, the range that holds letters such as "é".
    accented = accented || p.FullName.find_first_of("\xC3") != std::string::npos;
  }
  EXPECT_TRUE(accented) << "no accented letter in 1000 names";
  EXPECT_TRUE(std::any_of(db.placements.begin(), db.placements.end(),
                          [](const auto& pl) { return pl.feature == Feature::kJunk; }));
}

// The byte at `at`, or 0 when the file ends before it.
std::uint8_t At(const testgen::Database& db, std::size_t at) {
  // Lengths read from a record can point up to 263 bytes past its marker, which near the end of
  // the file may be outside the buffer.
  return at < db.bytes.size() ? db.bytes[at] : 0;
}

// Null means that no expected player starts at this offset, which is how the checks below
// recognise a skipped candidate. The pointer is valid only as long as `db` is.
const models::Player* PlayerAt(const testgen::Database& db, std::size_t offset) {
  for (const auto& p : db.expected) {
    if (p.Offset == static_cast<std::int64_t>(offset)) return &p;
  }
  return nullptr;
}

// Where the candidate at `offset` ends: the next marker, or the end of the file.
std::size_t CandidateEnd(const testgen::Database& db, std::size_t offset) {
  // Needs ascending markers. upper_bound passes over a marker at `offset` itself: with markers 24,
  // 100 and 180, offset 100 gives 180, and offset 180 gives the file size.
  const auto next = std::upper_bound(db.markerOffsets.begin(), db.markerOffsets.end(), offset);
  return next == db.markerOffsets.end() ? db.bytes.size() : *next;
}

bool IsSpaceByte(std::uint8_t b) {
  return b == 0x41 || b == 0x1E || b == 0xC1;
}

// Checks the bytes of one awkward instance and what `expected` says about it.
void CheckPlacement(const testgen::Database& db, const testgen::Placement& pl) {
  const std::size_t o = pl.offset;
  // The surname length n is at 6, the surname starts at 8, and the full name length a follows
  // after one more byte, at 8 + n. With n = 6 it is at 14.
  const std::size_t n = At(db, o + 6);
  const std::size_t a = At(db, o + 8 + n);
  const models::Player* p = PlayerAt(db, o);
  switch (pl.feature) {
    case Feature::kJunk:
      EXPECT_LT(pl.length, 50u);
      EXPECT_EQ(CandidateEnd(db, o), o + pl.length);
      EXPECT_EQ(p, nullptr);
      break;
    case Feature::kUnknownCodes: {
      // A fatal failure leaves only this function, so a null p is not dereferenced and the caller
      // goes on to its next placement.
      ASSERT_NE(p, nullptr);
      int unknown = 0;
      for (const auto* f :
           {&p->Role1, &p->Role2, &p->Role3, &p->Role4, &p->Role5, &p->Role6, &p->Nationality,
            &p->SkinColor, &p->HairColor, &p->PlayerType, &p->NationOfBirth, &p->PreferredFoot}) {
        unknown += *f == "Sconosciuto";
      }
      EXPECT_GT(unknown, 0);
      break;
    }
    case Feature::kZeroFullName:
      // The size is sufficient and the surname is not empty, which leaves the zero full name
      // length as the reason for the skip.
      EXPECT_GE(pl.length, 50u);
      EXPECT_EQ(CandidateEnd(db, o), o + pl.length);
      EXPECT_GT(n, 0u);
      EXPECT_EQ(a, 0u);
      EXPECT_EQ(p, nullptr);
      break;
    case Feature::kBorderline49:
      EXPECT_EQ(pl.length, 49u);
      EXPECT_EQ(CandidateEnd(db, o), o + 49);
      // A full name length is present, so being one byte below 50 is what rules this candidate
      // out.
      EXPECT_NE(a, 0u);
      EXPECT_EQ(p, nullptr);
      break;
    case Feature::kBorderline50:
      EXPECT_EQ(pl.length, 50u);
      EXPECT_EQ(CandidateEnd(db, o), o + 50);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->RawData.size(), 50u);
      break;
    case Feature::kPaddedName:
      ASSERT_NE(p, nullptr);
      // The padding may be the first surname byte, at 8, or the last, at 7 + n.
      EXPECT_TRUE(IsSpaceByte(At(db, o + 8)) || IsSpaceByte(At(db, o + 7 + n)));
      // The decoded surname is trimmed while the stored length is kept: "Rossi" with one trailing
      // space has n = 6, five characters and SurNameDigits 6.
      EXPECT_LT(functions::DecodeUtf8(p->SurName).size(), n);
      EXPECT_EQ(p->SurNameDigits, static_cast<std::int64_t>(n));
      break;
    case Feature::kOverlapping:
      EXPECT_GE(pl.length, 50u);
      EXPECT_LE(pl.length, 60u);
      // The first part takes 29 + n + a bytes and the end part is the last 18. With n + a = 17 and
      // length 50, the first ends at 46 but the other starts at 32.
      EXPECT_GT(29 + n + a, pl.length - 18);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->RawData.size(), pl.length);
      break;
    case Feature::kDuplicateId:
      ASSERT_NE(p, nullptr);
      ASSERT_NE(PlayerAt(db, pl.inner), nullptr);
      EXPECT_LT(pl.inner, o);
      // Five bytes cover the three of the marker and the two of the Id, so both players share
      // marker kind and Id.
      EXPECT_TRUE(std::equal(db.bytes.begin() + static_cast<std::ptrdiff_t>(o),
                             db.bytes.begin() + static_cast<std::ptrdiff_t>(o + 5),
                             db.bytes.begin() + static_cast<std::ptrdiff_t>(pl.inner)));
      break;
    case Feature::kMarkerInside: {
      // The inner marker cuts the outer record short, and the inner candidate gets the rest, up to
      // where the outer record was laid out to end.
      EXPECT_EQ(CandidateEnd(db, o), pl.inner);
      EXPECT_EQ(CandidateEnd(db, pl.inner), o + pl.length);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->RawData.size(), pl.inner - o);
      EXPECT_EQ(p->FullNameDigits, static_cast<std::int64_t>(a));
      // The 50-byte minimum holds for the rest too: with o = 1000 and length 120, an inner marker
      // at 1060 leaves 60 bytes and is kept, one at 1080 leaves 40 and is skipped.
      const bool innerKept = o + pl.length - pl.inner >= 50;
      EXPECT_EQ(PlayerAt(db, pl.inner) != nullptr, innerKept);
      break;
    }
  }
}

TEST(Generate, EachAwkwardOptionMakesWhatItClaims) {
  for (const auto& c : OptionCases()) {
    SCOPED_TRACE(c.name);
    const auto db = testgen::Generate(c.options);
    std::map<Feature, int> seen;
    for (const auto& pl : db.placements) {
      ++seen[pl.feature];
      CheckPlacement(db, pl);
    }
    // Indexing the map adds a missing feature with count 0, so an absent one fails here. The loop
    // below then meets it as a claimed feature, which does no harm.
    for (Feature f : c.features) EXPECT_GE(seen[f], 2) << static_cast<int>(f);
    for (const auto& [f, count] : seen) {
      const bool claimed = std::find(c.features.begin(), c.features.end(), f) != c.features.end();
      EXPECT_TRUE(claimed || f == Feature::kJunk) << "unasked feature " << static_cast<int>(f);
    }
  }
}

// CheckPlacement accepts either outcome for the inner candidate, so this makes sure that both
// really occur.
TEST(Generate, MarkerInsideGivesBothAKeptAndASkippedInnerCandidate) {
  const auto db = testgen::Generate(testgen::Options::Awkward(11, 200));
  int kept = 0, skipped = 0;
  for (const auto& pl : db.placements) {
    if (pl.feature != Feature::kMarkerInside) continue;
    (PlayerAt(db, pl.inner) ? kept : skipped)++;
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(skipped, 0);
}

TEST(Generate, AwkwardDatabaseMixesEveryFeature) {
  const auto db = testgen::Generate(testgen::Options::Awkward(3, 300));
  std::set<Feature> seen;
  for (const auto& pl : db.placements) {
    seen.insert(pl.feature);
    CheckPlacement(db, pl);
  }
  // Nine is the number of features CheckPlacement handles, junk included, so a new feature changes
  // this count as well.
  EXPECT_EQ(seen.size(), 9u);
}

TEST(Generate, SkipsExpectedWhenAskedTo) {
  testgen::Options o;
  o.computeExpected = false;
  const auto db = testgen::Generate(o);
  EXPECT_TRUE(db.expected.empty());
  o.computeExpected = true;
  // Computing the expected players must not influence the bytes, for instance by drawing from the
  // same random sequence.
  EXPECT_EQ(testgen::Generate(o).bytes, db.bytes);
}

}  // namespace
