// Opening a chosen database: the working copy beside it and the load's messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "document/function.h"
#include "document/load.h"
#include "gen/generator.h"
#include "sys/files.h"
#include "temp_dir.h"

using namespace functions;
using models::Bytes;

namespace {

// The suffix goes before the last dot of the final path component, or at the end if that has no
// dot. Dots in folder names don't count, and both kinds of slash separate folders. A path that
// already has the suffix gets a second one.
TEST(WorkingCopy, PathDerivation) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/players.fdi", "/data/players_updated.fdi"},
      {"/data/players", "/data/players_updated"},
      {"/data.v2/players", "/data.v2/players_updated"},
      {"C:\\games\\a.b.fdi", "C:\\games\\a.b_updated.fdi"},
      {"C:\\games.x\\db", "C:\\games.x\\db_updated"},
      {"players_updated.fdi", "players_updated_updated.fdi"},
      {"/data/.hidden", "/data/_updated.hidden"},
      {"", "_updated"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WorkingCopyPath(in), out) << in;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder and no files left by another.
class LoadTest : public testing::Test {
 protected:
  // WriteFileAtomic returns an error, if any, so false means success. A failed ASSERT here leaves
  // just this helper, and the calling test runs on.
  void WriteChosen(const Bytes& bytes) { ASSERT_FALSE(WriteFileAtomic(chosen, bytes)); }

  // Must stay declared before the two paths: members are initialized in declaration order, and
  // both paths are built from it.
  TempDir dir;
  std::string chosen = dir.File("players.fdi");
  std::string working = dir.File("players_updated.fdi");
};

// The first opening creates the working copy and reads the players; later ones read the copy that
// is already there and leave the chosen file alone.
TEST_F(LoadTest, CreatesTheWorkingCopyOnceAndReadsIt) {
  const auto db = testgen::Generate({.seed = 5, .players = 40});
  WriteChosen(db.bytes);
  auto first = LoadPlayerFile(chosen);
  ASSERT_FALSE(first.error) << first.error->message;
  EXPECT_EQ(first.toModifyFilename, working);
  ASSERT_TRUE(first.players);
  EXPECT_EQ(first.players->size(), db.expected.size());
  EXPECT_EQ(Slurp(working), db.bytes);
#if !defined(_WIN32)
  struct stat st {};
  ASSERT_EQ(::stat(working.c_str(), &st), 0);
  // The mask drops the file-type bits of st_mode, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif

  // A save goes to the working copy; the next opening shows it and copies nothing again.
  models::Player edited = first.players->front();
  edited.Speed = 3;
  ASSERT_FALSE(UpdatePlayerInFile(working, edited));
  auto second = LoadPlayerFile(chosen);
  ASSERT_FALSE(second.error);
  // The saved speed is visible again, so the second load read the working copy and didn't
  // overwrite it from the chosen file.
  EXPECT_EQ(second.players->front().Speed, 3);
  EXPECT_EQ(Slurp(chosen), db.bytes);
}

// Each case sets up the two files from nothing, loads, and checks the message, the player list and
// what is left on disk. The last case shows that an existing working copy is the one judged: the
// chosen file is valid, yet the load fails.
TEST_F(LoadTest, Failures) {
  struct Case {
    const char* name;
    Bytes chosenBytes;  // empty with `noChosen`: the file does not exist
    bool noChosen;
    std::optional<Bytes> workingBytes;  // an existing working copy
    const char* message;                // prefix of the error
    bool playersSet;                    // whether the list is replaced
  };
  const Bytes valid = testgen::Generate({.seed = 6, .players = 3}).bytes;
  // Eight bytes pass the header test, so this case gets as far as the search for players and fails
  // there.
  const Bytes headerOnly(valid.begin(), valid.begin() + 8);
  const Case cases[] = {
      {"missing file", {}, true, std::nullopt, "Error reading file: open ", false},
      {"empty file",
       {},
       false,
       std::nullopt,
       "Invalid file format - expected DMFIv1.0 header",
       false},
      {"seven bytes", Bytes(valid.begin(), valid.begin() + 7), false, std::nullopt,
       "Invalid file format - expected DMFIv1.0 header", false},
      {"header only", headerOnly, false, std::nullopt, "No players found in file", false},
      {"working copy not a database", valid, false, Bytes{'h', 'i'},
       "Invalid file format - expected DMFIv1.0 header", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left behind. remove returns false for a path that doesn't
    // exist, so the first round passes as well.
    std::filesystem::remove(chosen);
    std::filesystem::remove(working);
    if (!c.noChosen) {
      WriteChosen(c.chosenBytes);
    }
    if (c.workingBytes) {
      ASSERT_TRUE(testgen::WriteDatabase(working, *c.workingBytes));
    }
    const auto outcome = LoadPlayerFile(chosen);
    ASSERT_TRUE(outcome.error);
    // rfind with position 0 matches at the start only, which makes it a prefix test; the
    // missing-file message goes on with the path and the system's reason.
    EXPECT_EQ(outcome.error->message.rfind(c.message, 0), 0u) << outcome.error->message;
    EXPECT_EQ(outcome.players.has_value(), c.playersSet);
    if (c.playersSet) {
      EXPECT_TRUE(outcome.players->empty());
    }
    if (!c.noChosen) {
      // A failed load must leave the chosen file byte for byte as it was.
      EXPECT_EQ(Slurp(chosen), c.chosenBytes);
    }
    // Only a database holding a player gets a working copy.
    if (!c.workingBytes) {
      EXPECT_FALSE(std::filesystem::exists(working));
    }
  }
}

TEST_F(LoadTest, DirectoryIsNotAFile) {
  std::filesystem::create_directory(chosen);
  const auto outcome = LoadPlayerFile(chosen);
  ASSERT_TRUE(outcome.error);
  // Compares the whole message, path included. The failing step is named as read here, where a
  // missing file reports open.
  EXPECT_EQ(outcome.error->message, "Error reading file: read " + chosen + ": is a directory");
}

}  // namespace
