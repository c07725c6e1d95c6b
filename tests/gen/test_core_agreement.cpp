// The core's reader and writer on generated databases.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/function.h"
#include "gen/generator.h"
#include "gen_cases.h"

namespace {

using gentest::AllVariants;
using gentest::Describe;
using models::Bytes;

// The core's reader and this generator read the format separately; they must agree on every
// field of every player, on the order and on the record extents.
TEST(CoreAgreement, ExtractPlayersReturnsExactlyTheExpectedPlayers) {
  for (const auto& o : AllVariants()) {
    SCOPED_TRACE(Describe(o));
    const auto db = testgen::Generate(o);
    ASSERT_TRUE(functions::HasValidHeader(db.bytes));
    const auto file = std::make_shared<const Bytes>(db.bytes);
    const auto fromImage = functions::ExtractPlayers(db.Image());
    const auto fromFile = functions::ExtractPlayersFromFile(file);
    for (const auto* got : {&fromImage, &fromFile}) {
      ASSERT_EQ(got->size(), db.expected.size());
      for (std::size_t i = 0; i < got->size(); ++i) {
        const auto diff = testgen::DiffPlayers(db.expected[i], (*got)[i]);
        EXPECT_TRUE(diff.empty()) << "player " << i << " at offset " << db.expected[i].Offset
                                  << ":\n  " << [&] {
                                       std::string s;
                                       for (const auto& d : diff) s += d + "\n  ";
                                       return s;
                                     }();
      }
    }
  }
}

// An unchanged save must give back the bytes the record was loaded from, even for padded
// names, unknown codes and records whose two parts overlap.
TEST(CoreAgreement, UnchangedPlayersEncodeToTheirOwnBytes) {
  for (const auto& o : AllVariants()) {
    SCOPED_TRACE(Describe(o));
    const auto db = testgen::Generate(o);
    for (const auto& p : functions::ExtractPlayers(db.Image())) {
      EXPECT_EQ(functions::CreatePlayerBytes(p), p.RawData.ToBytes())
          << "player at offset " << p.Offset;
    }
  }
}

}  // namespace
