// Edits that a record cannot hold, through golvara-cli as a script would make them: a field
// whose place a lying length byte puts past the record's end, and a full name whose stored
// bytes would run into the ratings. The tool refuses, names the field, and writes nothing:
// no working copy is made by the first edit, and an existing one is left as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_child.h"
#include "gen/generator.h"

using models::Bytes;
using reliability::ScratchDir;
using reliability::Snapshot;

namespace {

// A plain record, for company before and after the one under test.
Bytes PlainRecord(std::uint8_t id) {
  testgen::RecordSpec spec;
  spec.id = {0x00, id};
  spec.surname = *testgen::EncodeName("Galli");
  spec.fullName = *testgen::EncodeName("Piero Galli");
  spec.middle = Bytes(12, 0x22);
  spec.skills = {55, 55, 55, 55, 55, 55, 55, 55, 55, 55};
  return testgen::BuildRecord(spec);
}

// A database of a plain record, `record` (Id 0x0042) and another plain record.
Bytes Around(const Bytes& record) {
  Bytes image = PlainRecord(1);
  image.insert(image.end(), record.begin(), record.end());
  const Bytes last = PlainRecord(3);
  image.insert(image.end(), last.begin(), last.end());
  return testgen::WithHeader(image);
}

struct Case {
  const char* what;
  Bytes database;
  std::string edit;
  std::string field;  // the field the refusal names
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    // The full-name length byte claims 255 bytes in a record of 120: every field after the
    // name, Nationality among them, lies past the record's end.
    testgen::RecordSpec spec;
    spec.id = {0x00, 0x42};
    spec.surname = *testgen::EncodeName("Neri");
    spec.fullName = Bytes(255, *testgen::EncodeName("A")->begin());
    spec.skills = {60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
    spec.length = 120;
    cases.push_back({"full-name length of 255", Around(testgen::BuildRecord(spec)),
                     "Nationality=ITALIA", "Nationality"});
  }
  {
    // A 30-byte full name from record byte 15 to 45 in a record of 60, whose ratings start at
    // byte 42: a new name of the stored length would be written over them.
    testgen::RecordSpec spec;
    spec.id = {0x00, 0x42};
    spec.surname = *testgen::EncodeName("Verdi");
    spec.fullName = *testgen::EncodeName(std::string(30, 'B'));
    spec.skills = {60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
    spec.length = 60;
    cases.push_back({"full name into the ratings", Around(testgen::BuildRecord(spec)),
                     "FullName=" + std::string(30, 'Z'), "FullName"});
  }
  return cases;
}

TEST(RecordLimits, EditsTheRecordCannotHoldAreRefused) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string chosen = dir.File("league.fdi");
    const std::string working = dir.File("league_updated.fdi");
    ASSERT_TRUE(reliability::WriteFile(chosen, c.database));
    const auto player = reliability::PlayerIn(chosen, "0042");
    ASSERT_TRUE(player.has_value()) << "the record under test is not read as a player";
    const std::string key = reliability::KeyOf(*player);

    // The first edit, with no working copy yet; then the same with a working copy that an
    // accepted edit of another player made.
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(existing ? "existing working copy" : "no working copy");
      if (existing) {
        const auto made = reliability::RunCliInChild({"set", chosen, "0001", "Speed=70"});
        ASSERT_EQ(made.code, 0) << made.err;
      }
      const Snapshot chosenBefore = Snapshot::Of(chosen);
      const Snapshot workingBefore = Snapshot::Of(working);
      const auto r = reliability::RunCliInChild({"set", chosen, key, c.edit});
      ASSERT_FALSE(r.timedOut);
      EXPECT_NE(r.code, 0);
      EXPECT_NE(r.err.find(c.field), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("nothing was"), std::string::npos) << r.err;
      EXPECT_TRUE(Snapshot::Of(chosen) == chosenBefore) << "the chosen file was written";
      EXPECT_TRUE(Snapshot::Of(working) == workingBefore) << "the working copy was written";
      EXPECT_EQ(existing, std::filesystem::exists(working));
    }
  }
}

}  // namespace
