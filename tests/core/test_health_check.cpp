// The health check reads the records' bytes through the field table; what it finds must be
// what decoding each player and asking the edit rules about its stored values finds.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/edit_check.h"
#include "document/health_check.h"
#include "document/record_diff.h"
#include "format/code_tables.h"
#include "format/reader.h"
#include "format/rules.h"
#include "gen/generator.h"
#include "support/health_oracle.h"
#include "temp_dir.h"

namespace {

using functions::HealthFinding;
using functions::HealthReport;
using models::Bytes;

Bytes Encoded(std::string_view name) {
  return testgen::EncodeName(name).value();
}

testgen::RecordSpec Healthy(std::uint8_t idLow) {
  testgen::RecordSpec spec;
  spec.id = {0x00, idLow};
  spec.number = 10;
  spec.surname = Encoded("Rossi");
  spec.fullName = Encoded("Mario Rossi");
  spec.roles = {9, 13, 9, 9, 9, 9};
  spec.nationality = 36;
  spec.playerType = 3;
  spec.day = 5;
  spec.month = 7;
  spec.year = 1985;
  spec.nationOfBirth = 10;
  spec.middle = Bytes(12, 0x55);
  spec.skills = {60, 61, 62, 63, 70, 71, 72, 73, 40, 10};
  spec.foot = 1;
  spec.setPieces = {80, 81, 82, 83, 84};
  return spec;
}

std::uint8_t Id(int low) {
  return static_cast<std::uint8_t>(low);
}

// The first byte `table` has no name for.
std::uint8_t UnknownCode(const models::CodeTable& table) {
  for (unsigned code = 0; code < 256; ++code) {
    if (table.Lookup(static_cast<std::uint8_t>(code)) == nullptr) {
      return static_cast<std::uint8_t>(code);
    }
  }
  ADD_FAILURE() << "the table names every byte";
  return 0;
}

class HealthCheckTest : public ::testing::Test {
 protected:
  // Writes the records as a database and checks it both as the tool reads it and as the
  // window does; the two must agree line for line.
  std::vector<std::string> Lines(const std::vector<testgen::RecordSpec>& specs) {
    Bytes image;
    for (const testgen::RecordSpec& spec : specs) {
      const Bytes record = testgen::BuildRecord(spec);
      image.insert(image.end(), record.begin(), record.end());
    }
    return LinesOf(testgen::WithHeader(image));
  }
  std::vector<std::string> LinesOf(const Bytes& file) {
    const std::string path = dir_.File("players.fdi");
    EXPECT_TRUE(testgen::WriteDatabase(path, file));
    auto listed = functions::ReadListedRecords(path);
    EXPECT_TRUE(listed.ok());
    auto players = functions::PlayerDatabase::Read(path);
    EXPECT_TRUE(players.ok());
    if (!listed.ok() || !players.ok()) return {};
    const HealthReport fromListed = functions::CheckHealth(*listed);
    const HealthReport fromDocument = functions::CheckHealth(**players);
    std::vector<std::string> lines;
    for (const HealthFinding& finding : fromListed.findings) {
      lines.push_back(functions::FindingLine(fromListed, finding));
    }
    std::vector<std::string> documentLines;
    for (const HealthFinding& finding : fromDocument.findings) {
      documentLines.push_back(functions::FindingLine(fromDocument, finding));
    }
    EXPECT_EQ(documentLines, lines);
    // Handed to a visitor as they are found, the players' findings are the same, and the
    // report keeps only the shared keys.
    std::vector<std::string> visited;
    const HealthReport rest =
        functions::CheckHealth(*listed, {}, [&visited](const HealthFinding& finding) {
          visited.push_back(functions::FindingLine(HealthReport{}, finding));
        });
    for (const HealthFinding& finding : rest.findings) {
      EXPECT_EQ(finding.kind, HealthFinding::Kind::kSharedKey);
      visited.push_back(functions::FindingLine(rest, finding));
    }
    EXPECT_EQ(visited, lines);
    EXPECT_EQ(LinesInBatches(*listed, 1), lines) << "a key a batch";
    EXPECT_EQ(LinesInBatches(*listed, 200), lines) << "a few keys a batch";
    return lines;
  }

  // The lines as the tool prints them, the shared keys handed over in batches of at most
  // `bytes`; each batch's keys in the order of their first holders, and every holder listed.
  static std::vector<std::string> LinesInBatches(const functions::ListedRecords& listed,
                                                 std::size_t bytes) {
    std::vector<std::string> lines;
    functions::SharedKeyBatches batches;
    batches.bytes = bytes;
    batches.visit = [&lines](const HealthReport& batch) {
      EXPECT_FALSE(batch.findings.empty());
      std::size_t holders = 0;
      for (const HealthFinding& finding : batch.findings) {
        EXPECT_EQ(finding.kind, HealthFinding::Kind::kSharedKey);
        holders += finding.holderCount;
        lines.push_back(functions::FindingLine(batch, finding));
      }
      EXPECT_EQ(holders, batch.holders.size());
    };
    const HealthReport rest = functions::CheckHealth(
        listed, {},
        [&lines](const HealthFinding& finding) {
          lines.push_back(functions::FindingLine(HealthReport{}, finding));
        },
        batches);
    EXPECT_TRUE(rest.findings.empty());
    return lines;
  }

  TempDir dir_;
};

TEST_F(HealthCheckTest, FindsEachStoredProblemOnItsField) {
  const std::uint8_t badNation = UnknownCode(models::Nations);
  const std::uint8_t badFoot = UnknownCode(models::FootPreference);
  char nationHex[8];
  std::snprintf(nationHex, sizeof nationHex, "0x%02X", static_cast<unsigned>(badNation));
  char footHex[8];
  std::snprintf(footHex, sizeof footHex, "0x%02X", static_cast<unsigned>(badFoot));
  struct Case {
    std::string what;
    std::function<void(testgen::RecordSpec&)> spoil;
    std::vector<std::string> lines;  // after "#0 BC0200:0001 "
  };
  const std::vector<Case> cases = {
      {"healthy", [](testgen::RecordSpec&) {}, {}},
      {"rating above 99",
       [](testgen::RecordSpec& s) { s.skills[0] = 224; },
       {"Speed: 224: must be a whole number between 0-99"}},
      {"set piece just above 99",
       [](testgen::RecordSpec& s) { s.setPieces[4] = 100; },
       {"RightFreeKick: 100: must be a whole number between 0-99"}},
      {"ratings at the bounds",
       [](testgen::RecordSpec& s) {
         s.skills = {0, 99, 0, 99};
       },
       {}},
      {"height below its range",
       [](testgen::RecordSpec& s) { s.height = 99; },
       {"Height: 99: Height must be between 100-250 (3 digits)"}},
      {"weight above its range",
       [](testgen::RecordSpec& s) { s.weight = 151; },
       {"Weight: 151: Weight must be between 50-150 (max 3 digits)"}},
      {"year before 1900",
       [](testgen::RecordSpec& s) { s.year = 1899; },
       {"YearOfBirth: 1899: Year must be between 1900-9999 (4 digits)"}},
      // A day or month its rule refuses is not also a date the calendar lacks.
      {"day 0",
       [](testgen::RecordSpec& s) { s.day = 0; },
       {"DayOfBirth: 0: Day must be between 1-31 (max 2 digits)"}},
      {"month 13",
       [](testgen::RecordSpec& s) { s.month = 13; },
       {"MonthOfBirth: 13: Month must be between 1-12 (max 2 digits)"}},
      {"31 April",
       [](testgen::RecordSpec& s) {
         s.day = 31;
         s.month = 4;
       },
       {"DayOfBirth: 31/4/1985: This date does not exist"}},
      {"29 February of a year that is not leap",
       [](testgen::RecordSpec& s) {
         s.day = 29;
         s.month = 2;
         s.year = 1900;
       },
       {"DayOfBirth: 29/2/1900: This date does not exist"}},
      {"29 February of a leap year",
       [](testgen::RecordSpec& s) {
         s.day = 29;
         s.month = 2;
         s.year = 2000;
       },
       {}},
      {"unknown nation and foot",
       [&](testgen::RecordSpec& s) {
         s.nationality = badNation;
         s.foot = badFoot;
       },
       {std::string("Nationality: ") + nationHex + ": the Nations table holds no such code",
        std::string("PreferredFoot: ") + footHex +
            ": the FootPreference table holds no such code"}},
      {"several problems, in record order",
       [](testgen::RecordSpec& s) {
         s.setPieces[0] = 255;
         s.height = 251;
         s.skills[9] = 120;
       },
       {"Height: 251: Height must be between 100-250 (3 digits)",
        "Handling: 120: must be a whole number between 0-99",
        "Penalties: 255: must be a whole number between 0-99"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testgen::RecordSpec spoiled = Healthy(0x01);
    c.spoil(spoiled);
    std::vector<std::string> want;
    for (const std::string& line : c.lines) want.push_back("#0 BC0200:0001 " + line);
    // A healthy player after it shows that the findings name the spoiled one only.
    EXPECT_EQ(Lines({spoiled, Healthy(0x02)}), want);
  }
}

TEST_F(HealthCheckTest, ListsEachSharedKeyOnceWithItsHolders) {
  // In list order the start-marker records come first: 0001, 0002, 0001, 0003, 0002, 0001,
  // then the alternate-marker 0001, 0004 and 0004, whose marker makes their keys other keys.
  std::vector<testgen::RecordSpec> specs;
  for (const int id : {0x01, 0x02, 0x01, 0x03, 0x02, 0x01}) specs.push_back(Healthy(Id(id)));
  for (const int id : {0x01, 0x04, 0x04}) {
    testgen::RecordSpec alternate = Healthy(Id(id));
    alternate.alternate = true;
    specs.push_back(alternate);
  }
  specs[4].skills[2] = 200;
  EXPECT_EQ(Lines(specs), (std::vector<std::string>{
                              "#4 BC0200:0002 Aggression: 200: must be a whole number between 0-99",
                              "BC0200:0001: held by #0, #2, #5",
                              "BC0200:0002: held by #1, #4",
                              "BC0201:0004: held by #7, #8",
                          }));
}

TEST_F(HealthCheckTest, AgreesWithDecodingEveryPlayerOfAwkwardDatabases) {
  for (const std::uint64_t seed : {1U, 7U, 23U}) {
    SCOPED_TRACE(seed);
    testgen::Database database = testgen::Generate(testgen::Options::Awkward(seed, 400));
    // Values a save would refuse, spread over the records: ratings, heights, dates.
    testgen::Rng rng(seed);
    for (const std::size_t offset : database.markerOffsets) {
      if (!rng.Percent(5) || offset + 60 > database.bytes.size()) continue;
      database.bytes[offset + 40 + rng.Between(0, 15)] = rng.Byte();
    }
    const std::string path = dir_.File("awkward.fdi");
    ASSERT_TRUE(testgen::WriteDatabase(path, database.bytes));
    auto listed = functions::ReadListedRecords(path);
    ASSERT_TRUE(listed.ok());
    const HealthReport report = functions::CheckHealth(*listed);
    std::vector<std::string> values;
    std::size_t shared = 0;
    for (const HealthFinding& finding : report.findings) {
      if (finding.kind == HealthFinding::Kind::kSharedKey) {
        ++shared;
      } else {
        values.push_back(functions::FindingLine(report, finding));
      }
    }
    // Players in list order; the oracle lists a player's date after its year, the check after
    // the first part, so the lines are compared as sets.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end(),
                               [](const std::string& x, const std::string& y) {
                                 return std::stoul(x.substr(1)) < std::stoul(y.substr(1));
                               }));
    std::vector<std::string> want = healthoracle::LinesByDecoding(*listed);
    std::vector<std::string> sortedValues = values;
    std::sort(sortedValues.begin(), sortedValues.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sortedValues, want);
    EXPECT_GT(values.size(), 20U) << "the spoiled bytes give findings";
    EXPECT_GT(shared, 1U) << "the awkward databases repeat keys";
    // In batches of a key or a few, the lines are the whole report's.
    std::vector<std::string> whole;
    for (const HealthFinding& finding : report.findings) {
      whole.push_back(functions::FindingLine(report, finding));
    }
    EXPECT_EQ(LinesInBatches(*listed, 1), whole);
    EXPECT_EQ(LinesInBatches(*listed, 300), whole);
  }
}

TEST_F(HealthCheckTest, MarksEveryHolderAndStopsWhenAsked) {
  std::vector<testgen::RecordSpec> specs;
  for (const int id : {0x01, 0x02, 0x01, 0x03}) specs.push_back(Healthy(Id(id)));
  specs[3].height = 20;
  Bytes image;
  for (const testgen::RecordSpec& spec : specs) {
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
  }
  const std::string path = dir_.File("players.fdi");
  ASSERT_TRUE(testgen::WriteDatabase(path, testgen::WithHeader(image)));
  auto listed = functions::ReadListedRecords(path);
  ASSERT_TRUE(listed.ok());
  const HealthReport report = functions::CheckHealth(*listed);
  EXPECT_EQ(functions::PlayersWithFindings(report, 4),
            (std::vector<bool>{true, false, true, true}));

  const HealthReport stopped =
      functions::CheckHealth(*listed, [](std::size_t, std::size_t) { return false; });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_TRUE(stopped.findings.empty());
}

}  // namespace
