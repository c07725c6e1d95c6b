// `check`: the findings after the count and the re-encoding lines, and --strict's exit code.

#include "cli_fixture.h"

namespace clitest {
namespace {

const std::string kHealthyHead = "Players: 2\nAll players re-encode to their stored bytes.\n";

Bytes Database(const std::vector<testgen::RecordSpec>& specs) {
  Bytes image;
  for (const testgen::RecordSpec& spec : specs) {
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
  }
  return testgen::WithHeader(image);
}

testgen::RecordSpec Known(std::uint8_t idLow) {
  testgen::RecordSpec spec = MainSpec();
  spec.id = {0x00, idLow};
  spec.roles = {9, 13, 9, 9, 9, 9};
  return spec;
}

TEST_F(CliTest, CheckListsTheFindingsAfterItsLines) {
  testgen::RecordSpec first = Known(0x01);
  first.skills[1] = 224;
  first.roles[5] = 19;  // no role has this code
  testgen::RecordSpec second = Known(0x02);
  second.day = 31;
  second.month = 4;
  testgen::RecordSpec repeat = Known(0x01);
  Write(db_, Database({first, second, repeat}));
  const std::string want =
      "Players: 3\nAll players re-encode to their stored bytes.\n"
      "#0 BC0200:0001 Role6: 0x13: the PlayerTypes table holds no such code\n"
      "#0 BC0200:0001 Stamina: 224: must be a whole number between 0-99\n"
      "#1 BC0200:0002 DayOfBirth: 31/4/1985: This date does not exist\n"
      "BC0200:0001: held by #0, #2\n";
  const CliRun run = Cli({"check", db_});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, want);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(workingCopy_));
}

TEST_F(CliTest, CheckStrictExitsThreeOnAnyFinding) {
  testgen::RecordSpec tall = Known(0x02);
  tall.height = 251;
  testgen::RecordSpec unknownFoot = Known(0x02);
  unknownFoot.foot = 0xFF;
  struct Case {
    std::string what;
    std::vector<testgen::RecordSpec> players;
    bool findings;
  };
  const std::vector<Case> cases = {
      {"healthy", {Known(0x01), Known(0x02)}, false},
      {"a height above its range", {Known(0x01), tall}, true},
      {"an unknown code", {Known(0x01), unknownFoot}, true},
      {"a shared key", {Known(0x01), Known(0x01)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(db_, Database(c.players));
    const CliRun plain = Cli({"check", db_});
    EXPECT_EQ(plain.code, 0) << plain.out << plain.err;
    EXPECT_EQ(plain.out.substr(0, kHealthyHead.size()), kHealthyHead);
    EXPECT_EQ(plain.out.size() > kHealthyHead.size(), c.findings) << plain.out;
    // The option may come before the database or after it; the output stays the same.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", db_, "--strict"}, {"check", "--strict", db_}}) {
      const CliRun strict = Cli(args);
      EXPECT_EQ(strict.code, c.findings ? 3 : 0) << strict.err;
      EXPECT_EQ(strict.out, plain.out);
    }
  }
}

TEST_F(CliTest, CheckStrictIsAnOptionOnlyBeforeTheEndOfOptions) {
  Write(db_, Database({Known(0x01), Known(0x02)}));
  const CliRun run = Cli({"check", db_, "--", "--strict"});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("too many arguments"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("usage: golvara-cli check DB [--strict]"), std::string::npos) << run.err;
  const CliRun unknown = Cli({"check", db_, "--strictly"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("unknown option --strictly"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace clitest
