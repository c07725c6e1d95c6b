// A save killed at any moment leaves the working copy whole: a child process saves one player
// again and again, alternating between two edits, and is killed with SIGKILL at random moments.
// After every kill the file holds one of the two contents in full, and the temporary file the
// kill may have left is removed by the next save.
//
// GOLVARA_CRASH_KILLS sets the number of kills (default 300), e.g. 10000 for a long run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "child_process.h"
#include "core/function.h"
#include "gen/generator.h"

using models::Bytes;
using models::Player;
using reliability::ScratchDir;

namespace {

int KillsWanted() {
  const char* env = std::getenv("GOLVARA_CRASH_KILLS");
  const int kills = env != nullptr ? std::atoi(env) : 300;
  return kills > 0 ? kills : 300;
}

// The file with `record` written over the player's record.
Bytes WithRecord(Bytes file, const Player& p, const Bytes& record) {
  std::copy(record.begin(), record.end(), file.begin() + p.Offset);
  return file;
}

// Saves `edits[0]`, `edits[1]`, `edits[0]`, ... into `path` forever, one byte on `progress`
// after each save. Never returns.
[[noreturn]] void SaveForever(const std::string& path, const Player (&edits)[2], int progress) {
  for (std::size_t i = 1;; ++i) {
    if (functions::UpdatePlayerInFile(path, edits[i % 2])) ::_exit(3);
    const char done = 1;
    if (::write(progress, &done, 1) != 1) ::_exit(4);
  }
}

TEST(CrashSafety, KilledSavesLeaveOldOrNewContent) {
  ScratchDir dir;
  const std::string path = dir.File("league_updated.fdi");
  const auto db = testgen::Generate({.seed = 11, .players = 300});
  auto image = std::make_shared<const Bytes>(db.bytes);
  const std::vector<Player> players = functions::ExtractPlayersFromFile(image);
  ASSERT_GT(players.size(), 150u);

  // Two edits of the same player that touch the name, codes and ratings, so that "old" and
  // "new" differ in many bytes of the record.
  Player edits[2] = {players[150], players[150]};
  edits[0].Speed = 11;
  edits[0].Number = 7;
  edits[0].Nationality = "ITALIA";
  edits[1].Speed = 99;
  edits[1].Number = 10;
  edits[1].Nationality = "BRASILE";
  edits[1].Year1OfBirth = 1991;
  const Bytes contents[2] = {
      WithRecord(db.bytes, edits[0], functions::CreatePlayerBytes(edits[0])),
      WithRecord(db.bytes, edits[1], functions::CreatePlayerBytes(edits[1]))};
  ASSERT_NE(contents[0], contents[1]);
  ASSERT_FALSE(functions::WriteFileAtomic(path, contents[0]));

  std::mt19937_64 random(std::random_device{}());
  const int kills = KillsWanted();
  int sawOld = 0;
  int sawNew = 0;
  int leftovers = 0;
  // How long one save takes here, to spread the kills over a whole save.
  auto saveTime = std::chrono::microseconds(2000);
  for (int kill = 0; kill < kills; ++kill) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      SaveForever(path, edits, progress[1]);
    }
    ::close(progress[1]);
    // Let 0 to 2 saves finish, then kill at a random moment within the next one.
    const int completed = static_cast<int>(random() % 3);
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < completed; ++i) {
      char done = 0;
      ASSERT_EQ(::read(progress[0], &done, 1), 1) << "the saving child stopped";
      const auto now = std::chrono::steady_clock::now();
      saveTime = std::chrono::duration_cast<std::chrono::microseconds>(now - last);
      last = now;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(
        random() % static_cast<std::uint64_t>(std::max<std::int64_t>(saveTime.count(), 1))));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the saving child failed before the kill, status " << status;

    const auto now = reliability::Bytes(path);
    ASSERT_TRUE(now.has_value()) << "the working copy is gone after kill " << kill;
    const bool old = *now == contents[0];
    ASSERT_TRUE(old || *now == contents[1]) << "corrupt working copy after kill " << kill;
    (old ? sawOld : sawNew)++;

    // Whatever temporary file the kill left, the next save removes it.
    // The lock file that serialises the writers stays; it is not a leftover.
    const std::vector<std::string> kept = {".league_updated.fdi.lock", "league_updated.fdi"};
    if (dir.Names().size() > kept.size()) ++leftovers;
    ASSERT_FALSE(functions::UpdatePlayerInFile(path, edits[0]));
    ASSERT_EQ(dir.Names(), kept) << "a temporary file survived the next save after kill " << kill;
    ASSERT_EQ(*reliability::Bytes(path), contents[0]);
  }
  // Kills landed both before and after a save completed, so both contents were really at stake.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  RecordProperty("kills", kills);
  RecordProperty("old_content", sawOld);
  RecordProperty("new_content", sawNew);
  RecordProperty("leftover_temporaries", leftovers);
  std::printf("%d kills: old content %d, new content %d, leftover temporary files %d\n", kills,
              sawOld, sawNew, leftovers);
}

}  // namespace
