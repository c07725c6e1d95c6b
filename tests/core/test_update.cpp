// Writing one player back into a database file.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>

#include "document/function.h"
#include "document/load.h"
#include "gen/generator.h"
#include "sys/files.h"
#include "sys/safe_write.h"
#if !defined(_WIN32)
#include "reliability/child_process.h"
#endif
#include "temp_dir.h"

using namespace functions;
using models::Bytes;
using models::Player;

namespace {

testgen::RecordSpec Spec(std::uint8_t id) {
  testgen::RecordSpec spec;
  spec.id = {0x00, id};
  spec.surname = *testgen::EncodeName("Bruni");
  spec.fullName = *testgen::EncodeName("Carlo Bruni");
  spec.middle = Bytes(12, 0x11);
  spec.skills = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
  return spec;
}

class UpdateTest : public testing::Test {
 protected:
  // A file of three records; the third repeats the first one's Id when `duplicate` is set.
  void Write(bool duplicate = false) {
    Bytes image;
    for (std::uint8_t id :
         {std::uint8_t{1}, std::uint8_t{2}, static_cast<std::uint8_t>(duplicate ? 1 : 3)}) {
      const Bytes r = testgen::BuildRecord(Spec(id));
      image.insert(image.end(), r.begin(), r.end());
    }
    original = testgen::WithHeader(image);
    ASSERT_TRUE(testgen::WriteDatabase(path, original));
    players = ExtractPlayers(Bytes(original.begin() + 8, original.end()));
    ASSERT_EQ(players.size(), 3u);
  }

  TempDir dir;
  std::string path = dir.File("db_updated.fdi");
  Bytes original;
  std::vector<Player> players;
};

TEST_F(UpdateTest, SavesOnlyTheEditedBytes) {
  Write();
  Player p = players[1];
  p.Speed = 77;
  ASSERT_FALSE(UpdatePlayerInFile(path, p));
  const Bytes after = Slurp(path);
  ASSERT_EQ(after.size(), original.size());
  const std::size_t speedAt = static_cast<std::size_t>(p.Offset) + p.RawData.size() - 18;
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i], i == speedAt ? 77 : original[i]) << i;
  }
}

TEST_F(UpdateTest, UnchangedSaveIsByteIdentical) {
  Write();
  for (const Player& p : players) ASSERT_FALSE(UpdatePlayerInFile(path, p));
  EXPECT_EQ(Slurp(path), original);
}

TEST_F(UpdateTest, HexKeysInEitherCase) {
  Write();
  Player p = players[0];
  p.Begin = "bc0200";
  p.Id = "0001";
  p.Number = 42;
  ASSERT_FALSE(UpdatePlayerInFile(path, p));
  EXPECT_EQ(Slurp(path)[8 + 5], 42);
}

TEST_F(UpdateTest, ErrorsLeaveTheFileUntouched) {
  Write();
  struct Case {
    const char* name;
    std::function<void(Player&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {"odd Begin", [](Player& p) { p.Begin = "BC020"; },
       "error decoding Begin hex string: encoding/hex: odd length hex string"},
      {"bad Id", [](Player& p) { p.Id = "00G1"; },
       "error decoding Id hex string: encoding/hex: invalid byte: U+0047 'G'"},
      {"missing key", [](Player& p) { p.Id = "7777"; },
       "player with Begin=BC0200 and Id=7777 not found in file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p = players[0];
    c.edit(p);
    const auto err = UpdatePlayerInFile(path, p);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, c.message);
    EXPECT_EQ(Slurp(path), original);
  }
  const auto missing = UpdatePlayerInFile(dir.File("nope.fdi"), players[0]);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->message.rfind("error reading original file: open ", 0), 0u)
      << missing->message;
}

TEST_F(UpdateTest, RefusesToPlantAMarkerInsideTheRecord) {
  Write();
  Player p = players[0];
  // Byte 5 (Number) in front of the surname length 5 would be fine; make byte 6 the 0x02 and
  // byte 7 a zero so Number 188 starts BC 02 00 at offset 5.
  testgen::RecordSpec spec = Spec(1);
  spec.surname = *testgen::EncodeName("Bo");
  spec.spare = {0x00, 0x11, 0x11};
  Bytes image = testgen::BuildRecord(spec);
  const Bytes file = testgen::WithHeader(image);
  ASSERT_TRUE(testgen::WriteDatabase(path, file));
  auto loaded = ExtractPlayers(image);
  ASSERT_EQ(loaded.size(), 1u);
  loaded[0].Number = 188;
  const auto err = UpdatePlayerInFile(path, loaded[0]);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->message.find("record marker"), std::string::npos) << err->message;
  EXPECT_EQ(Slurp(path), file);
  // A last rating of 0xBC with the two stored tail bytes 02 00 is refused the same way.
  spec.surname = *testgen::EncodeName("Bruni");
  spec.tail = {0x02, 0x00};
  image = testgen::BuildRecord(spec);
  ASSERT_TRUE(testgen::WriteDatabase(path, testgen::WithHeader(image)));
  loaded = ExtractPlayers(image);
  loaded[0].RightFreeKick = 0xBC;
  EXPECT_TRUE(UpdatePlayerInFile(path, loaded[0]).has_value());
}

TEST_F(UpdateTest, DuplicateIdsWriteTheLoadedRecord) {
  Write(/*duplicate=*/true);
  // players: [0] Id 0001 at the first record, [1] Id 0002, [2] Id 0001 at the third record.
  Player third = players[2];
  ASSERT_EQ(third.Id, "0001");
  third.Speed = 9;
  ASSERT_FALSE(UpdatePlayerInFile(path, third));
  const Bytes after = Slurp(path);
  const auto thirdSpeed = static_cast<std::size_t>(third.Offset) + third.RawData.size() - 18;
  const auto firstSpeed =
      static_cast<std::size_t>(players[0].Offset) + players[0].RawData.size() - 18;
  EXPECT_EQ(after[thirdSpeed], 9);
  EXPECT_EQ(after[firstSpeed], 50);

  // Loaded from elsewhere: the key occurs twice and neither is at its offset.
  Player stray = players[2];
  stray.Offset = 3;
  const auto err = UpdatePlayerInFile(path, stray);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->message.find("Begin=BC0200 and Id=0001"), std::string::npos) << err->message;
  EXPECT_EQ(Slurp(path), after);

  // A single occurrence away from the loaded offset is still found.
  Player moved = players[1];
  moved.Offset = 3;
  moved.Number = 5;
  ASSERT_FALSE(UpdatePlayerInFile(path, moved));
  EXPECT_EQ(Slurp(path)[static_cast<std::size_t>(players[1].Offset) + 5], 5);
}

// The key found by its only occurrence must start a player record: here it starts a record
// the reader skips (no full name), which a save must not write over.
TEST_F(UpdateTest, KeyOutsideAPlayerRecordIsRefused) {
  testgen::RecordSpec nameless = Spec(9);
  nameless.fullName.clear();
  Bytes image = testgen::BuildRecord(Spec(1));
  const Bytes skipped = testgen::BuildRecord(nameless);
  image.insert(image.end(), skipped.begin(), skipped.end());
  const Bytes file = testgen::WithHeader(image);
  ASSERT_TRUE(testgen::WriteDatabase(path, file));
  const auto loaded = ExtractPlayers(image);
  ASSERT_EQ(loaded.size(), 1u);
  Player p = loaded[0];
  p.Id = "0009";
  p.Offset = -1;
  p.Speed = 1;
  const auto err = UpdatePlayerInFile(path, p);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->message,
            "player with Begin=BC0200 and Id=0009 is not a player record of the file; nothing "
            "was saved");
  EXPECT_EQ(Slurp(path), file);
}

#if !defined(_WIN32)
// A save that cannot write its bytes (no room: a file-size limit of 0) fails and leaves the
// working copy and its mode as they were, both where it is replaced and where its folder is
// read-only and it would be written in place. Run as an unprivileged user, for whom the
// folder's and the file's modes hold.
TEST_F(UpdateTest, WriteFailureKeepsTheFileAndItsMode) {
  struct Case {
    const char* what;
    unsigned folderMode;
  };
  for (const Case& c : {Case{"replaced", 0700}, Case{"written in place", 0500}}) {
    SCOPED_TRACE(c.what);
    Write();
    ASSERT_TRUE(reliability::GiveToNobody(dir.path()) && reliability::GiveToNobody(path));
    Player p = players[0];
    p.Speed = 1;
    const auto r = reliability::RunInChild(reliability::DropRoot, [&] {
      const struct rlimit noRoom = {0, 0};
      if (::chmod(path.c_str(), 0640) != 0 || ::chmod(dir.path().c_str(), c.folderMode) != 0 ||
          ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &noRoom) != 0) {
        return std::string("setup failed");
      }
      const auto err = UpdatePlayerInFile(path, p);
      ::chmod(dir.path().c_str(), 0700);
      return err ? err->message : std::string("saved");
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.status << r.log;
    EXPECT_EQ(r.text.rfind("error writing updated file: write ", 0), 0u) << r.text;
    EXPECT_EQ(r.text.find("may be incomplete"), std::string::npos) << r.text;
    EXPECT_EQ(Slurp(path), original);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(names == std::vector<std::string>{"db_updated.fdi"} ||
                names == (std::vector<std::string>{".db_updated.fdi.lock", "db_updated.fdi"}))
        << "a temporary file was left";
  }
}

#endif

TEST_F(UpdateTest, KeepsPermissionBitsAndCleansLeftovers) {
  namespace fs = std::filesystem;
  Write();
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  const fs::perms before = fs::status(path).permissions();
  // A temporary file left by a process that no longer runs.
  const std::string stale = TempFilePrefix(path) + "999999999-0";
  ASSERT_TRUE(testgen::WriteDatabase(stale, Bytes{1, 2, 3}));
  Player p = players[0];
  p.Speed = 1;
  ASSERT_FALSE(UpdatePlayerInFile(path, p));
  EXPECT_EQ(fs::status(path).permissions(), before);
#if !defined(_WIN32)
  EXPECT_EQ(static_cast<unsigned>(before), 0600u);
#endif
  EXPECT_FALSE(fs::exists(stale));
  std::size_t entries = 0;
  // The working copy and the lock file that serialises its writers, nothing else.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename() != ".db_updated.fdi.lock") ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

#if defined(_WIN32)
// A working copy marked read-only is refused, though its folder would let a new file replace it.
TEST_F(UpdateTest, ReadOnlyWorkingCopyIsNotReplaced) {
  namespace fs = std::filesystem;
  Write();
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Player p = players[0];
  p.Speed = 1;
  const auto err = UpdatePlayerInFile(path, p);
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->message.find("permission denied"), std::string::npos) << err->message;
  EXPECT_EQ(Slurp(path), original);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}
#else
// A working copy its user may not write is refused, though its folder would let a new file
// be renamed over it. Run as an unprivileged user, to whom the mode applies.
TEST_F(UpdateTest, ReadOnlyWorkingCopyIsNotReplaced) {
  Write();
  ASSERT_TRUE(reliability::GiveToNobody(dir.path()) && reliability::GiveToNobody(path));
  ::chmod(path.c_str(), 0444);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  Player p = players[0];
  p.Speed = 1;
  const auto r = reliability::RunInChild(reliability::DropRoot, [&] {
    const auto err = UpdatePlayerInFile(path, p);
    return err ? err->message : std::string("saved");
  });
  ASSERT_TRUE(r.exited && r.status == 0) << r.status << r.log;
  EXPECT_NE(r.text.find("permission denied"), std::string::npos) << r.text;
  EXPECT_EQ(Slurp(path), original);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0444u);
}

#endif

}  // namespace
