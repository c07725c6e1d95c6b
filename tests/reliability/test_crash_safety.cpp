// A save killed at any moment leaves the working copy whole. A child process writes again and
// again, and is killed with SIGKILL at random moments: saves through the core, saves through
// golvara-cli set, bulk writes of many records at once, and first openings that make the
// working copy. After every kill the file holds one of the expected contents in full (or, for
// a first opening, does not exist yet), and the temporary file the kill may have left is
// removed by the next write. The child reports
// the start and the end of each write, so the test knows its kills landed inside writes.
//
// GOLVARA_CRASH_KILLS sets the number of kills of each kind (default 300 for the core's saves,
// a third of it for the others), e.g. 10000 for a long run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "cli/cli.h"
#include "document/document.h"
#include "format/writer.h"
#include "gen/generator.h"
#include "sys/safe_write.h"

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

// What a child doing one write after another reports on its progress pipe.
constexpr char kStarted = 'B';
constexpr char kFinished = 'A';

// Runs `write(i)` for i = 1, 2, ... forever, reporting the start and the end of each on
// `progress`; a failed write ends the child with exit code 3. Never returns.
[[noreturn]] void WriteForever(const std::function<bool(std::size_t)>& write, int progress) {
  for (std::size_t i = 1;; ++i) {
    if (::write(progress, &kStarted, 1) != 1) ::_exit(4);
    if (!write(i)) ::_exit(3);
    if (::write(progress, &kFinished, 1) != 1) ::_exit(4);
  }
}

// Kills children doing one write after another at random moments.
class Killer final {
 public:
  // Starts `write` in a child, lets 0 to 2 writes finish, kills the child at a random moment
  // within the next one and waits for it. Fails when the child stopped on its own.
  testing::AssertionResult KillDuringWrites(const std::function<bool(std::size_t)>& write) {
    int progress[2];
    if (::pipe(progress) != 0) return testing::AssertionFailure() << "pipe";
    const pid_t child = ::fork();
    if (child < 0) return testing::AssertionFailure() << "fork";
    if (child == 0) {
      ::close(progress[0]);
      WriteForever(write, progress[1]);
    }
    ::close(progress[1]);
    const int completed = static_cast<int>(random_() % 3);
    auto last = std::chrono::steady_clock::now();
    std::string seen;
    int finished = 0;
    bool stopped = false;
    while (finished < completed && !stopped) {
      char byte = 0;
      stopped = ::read(progress[0], &byte, 1) != 1;
      seen += byte;
      if (byte != kFinished) continue;
      ++finished;
      const auto now = std::chrono::steady_clock::now();
      if (finished > 1 || completed == 1) {
        writeTime_ = std::chrono::duration_cast<std::chrono::microseconds>(now - last);
      }
      last = now;
    }
    if (!stopped) {
      std::this_thread::sleep_for(std::chrono::microseconds(
          random_() % static_cast<std::uint64_t>(std::max<std::int64_t>(writeTime_.count(), 1))));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    seen += reliability::detail::ReadAll(progress[0]);
    ::close(progress[0]);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      return testing::AssertionFailure()
             << "the writing child failed before the kill, status " << status;
    }
    if (!seen.empty() && seen.back() == kStarted) ++interrupted_;
    ++kills_;
    return testing::AssertionSuccess();
  }

  // How many kills landed while a write was under way (started and not finished).
  int interrupted() const { return interrupted_; }
  int kills() const { return kills_; }

 private:
  std::mt19937_64 random_{std::random_device{}()};
  // How long one write takes here, to spread the kills over a whole write.
  std::chrono::microseconds writeTime_{2000};
  int interrupted_ = 0;
  int kills_ = 0;
};

// What a folder holding the chosen file keeps after a write: the chosen file, its working copy
// and the lock file that serialises the writers (made under it, and left in place).
const std::vector<std::string> kKeptBesideChosen = {".league_updated.fdi.lock", "league.fdi",
                                                    "league_updated.fdi"};

// The names in `dir` besides `kept`.
int Leftovers(const ScratchDir& dir, const std::vector<std::string>& kept) {
  int extra = 0;
  for (const std::string& name : dir.Names()) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) ++extra;
  }
  return extra;
}

void Report(const char* what, const Killer& killer, int sawOld, int sawNew, int leftovers) {
  testing::Test::RecordProperty(std::string(what) + "_kills", killer.kills());
  testing::Test::RecordProperty(std::string(what) + "_inside_a_write", killer.interrupted());
  testing::Test::RecordProperty(std::string(what) + "_leftover_temporaries", leftovers);
  std::printf(
      "%s: %d kills, %d inside a write; old content %d, new content %d, leftover "
      "temporary files %d\n",
      what, killer.kills(), killer.interrupted(), sawOld, sawNew, leftovers);
}

// The kill loop of a write between two contents: `write(i)` writes `oldContent` for even i and
// `newContent` for odd i, and `restore()` writes `oldContent`. After every kill the working
// copy holds one of the two in full, and the next write leaves nothing in `dir` but `kept`.
void KillWritesBetween(const char* what, const ScratchDir& dir, const std::string& working,
                       const std::vector<std::string>& kept, const Bytes& oldContent,
                       const Bytes& newContent, int kills,
                       const std::function<bool(std::size_t)>& write,
                       const std::function<bool()>& restore) {
  ASSERT_NE(oldContent, newContent);
  Killer killer;
  int sawOld = 0;
  int sawNew = 0;
  int leftovers = 0;
  for (int kill = 0; kill < kills; ++kill) {
    ASSERT_TRUE(killer.KillDuringWrites(write));
    const auto now = reliability::Bytes(working);
    ASSERT_TRUE(now.has_value()) << "the working copy is gone after kill " << kill;
    const bool old = *now == oldContent;
    ASSERT_TRUE(old || *now == newContent) << "mixed or corrupt working copy after kill " << kill;
    (old ? sawOld : sawNew)++;

    // Whatever temporary file the kill left, the next write removes it.
    leftovers += Leftovers(dir, kept);
    ASSERT_TRUE(restore());
    ASSERT_EQ(dir.Names(), kept) << "a temporary file survived the next write after kill " << kill;
    ASSERT_EQ(*reliability::Bytes(working), oldContent);
  }
  // Kills landed both before and after a write completed, so both contents were really at
  // stake, and some landed inside a write.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  EXPECT_GT(killer.interrupted(), 0) << "no kill landed inside a write";
  Report(what, killer, sawOld, sawNew, leftovers);
}

TEST(CrashSafety, KilledSavesLeaveOldOrNewContent) {
  ScratchDir dir;
  const std::string chosen = dir.File("league.fdi");
  const std::string path = dir.File("league_updated.fdi");
  const auto db = testgen::Generate({.seed = 11, .players = 300});
  ASSERT_TRUE(reliability::WriteFile(chosen, db.bytes));
  auto read = functions::PlayerDatabase::Read(chosen);
  ASSERT_TRUE(read.ok()) << read.error().message;
  ASSERT_GT((*read)->Count(), 150u);

  // Two edits of the same player that touch the name, codes and ratings, so that "old" and
  // "new" differ in many bytes of the record.
  Player edits[2] = {(*read)->PlayerAt(150), (*read)->PlayerAt(150)};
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
  ASSERT_FALSE(functions::WriteFileAtomic(path, contents[0]));

  // Each writing child opens the file once, as the editor does, and saves into that document
  // again and again; the parent restores through a document of its own.
  std::unique_ptr<functions::PlayerDatabase> document;
  const auto save = [&](functions::PlayerDatabase* into, const Player& edit) {
    return into != nullptr && !into->SavePlayer(150, edit);
  };
  KillWritesBetween(
      "core saves", dir, path, kKeptBesideChosen, contents[0], contents[1], KillsWanted(),
      [&](std::size_t i) {
        if (!document) document = functions::PlayerDatabase::Open(chosen).database;
        return save(document.get(), edits[i % 2]);
      },
      [&] { return save(functions::PlayerDatabase::Open(chosen).database.get(), edits[0]); });
}

// golvara-cli set killed while it saves: the same, with the tool's own opening, lock and
// comparison with the loaded bytes around the write.
TEST(CrashSafety, KilledToolSavesLeaveOldOrNewContent) {
  ScratchDir dir;
  const std::string chosen = dir.File("league.fdi");
  const std::string working = dir.File("league_updated.fdi");
  const auto db = testgen::Generate({.seed = 12, .players = 300});
  ASSERT_TRUE(reliability::WriteFile(chosen, db.bytes));
  const std::string key = db.expected.at(120).Begin + ":" + db.expected.at(120).Id;
  const auto set = [&](std::size_t i) {
    std::ostringstream out;
    std::ostringstream err;
    return cli::RunCli({"set", chosen, key, i % 2 == 0 ? "Speed=11" : "Speed=99"}, out, err) == 0;
  };
  // The two contents, made by the tool itself.
  ASSERT_TRUE(set(1));
  const Bytes newContent = *reliability::Bytes(working);
  ASSERT_TRUE(set(0));
  const Bytes oldContent = *reliability::Bytes(working);
  KillWritesBetween("tool saves", dir, working, kKeptBesideChosen, oldContent, newContent,
                    std::max(KillsWanted() / 3, 1), set, [&] { return set(0); });
  EXPECT_EQ(*reliability::Bytes(chosen), db.bytes) << "the chosen file was written";
}

// A bulk write (a thousand records in one WriteRecords, as a bulk edit, a revert of many
// players or an undo writes them) killed at any moment: the working copy holds all of the
// records old or all of them new, never a mix.
TEST(CrashSafety, KilledBulkWritesLeaveOldOrNewContent) {
  ScratchDir dir;
  const std::string chosen = dir.File("league.fdi");
  const std::string working = dir.File("league_updated.fdi");
  const auto db = testgen::Generate({.seed = 14, .players = 1000, .computeExpected = false});
  ASSERT_TRUE(reliability::WriteFile(chosen, db.bytes));
  // Every player's speed and stamina set to one value, in one write.
  const auto bulk = [&](std::int64_t value) {
    functions::PlayerDatabase::OpenOutcome open = functions::PlayerDatabase::Open(chosen);
    if (open.error || !open.database) return false;
    functions::PlayerDatabase& doc = *open.database;
    std::vector<functions::RecordWrite> writes;
    for (std::size_t i = 0; i < doc.Count(); ++i) {
      Player p = doc.PlayerAt(i);
      p.Speed = value;
      p.Stamina = value;
      writes.push_back({i, functions::CreatePlayerBytes(p)});
    }
    return !doc.WriteRecords(writes);
  };
  ASSERT_TRUE(bulk(99));
  const Bytes newContent = *reliability::Bytes(working);
  ASSERT_TRUE(bulk(11));
  const Bytes oldContent = *reliability::Bytes(working);
  KillWritesBetween(
      "bulk writes", dir, working, kKeptBesideChosen, oldContent, newContent,
      std::max(KillsWanted() / 3, 1), [&](std::size_t i) { return bulk(i % 2 == 0 ? 11 : 99); },
      [&] { return bulk(11); });
  EXPECT_EQ(*reliability::Bytes(chosen), db.bytes) << "the chosen file was written";
}

// A first opening killed while it makes the working copy: the copy does not exist or is the
// chosen file in full, never a cut-off database that later openings would load.
TEST(CrashSafety, KilledFirstOpeningsLeaveNoPartialCopy) {
  ScratchDir dir;
  const std::string chosen = dir.File("league.fdi");
  const std::string working = dir.File("league_updated.fdi");
  // Large enough that writing the copy takes a while.
  const auto db = testgen::Generate({.seed = 13, .players = 6000, .computeExpected = false});
  ASSERT_TRUE(reliability::WriteFile(chosen, db.bytes));
  const auto open = [&](std::size_t) {
    ::unlink(working.c_str());
    const auto opened = functions::PlayerDatabase::Open(chosen);
    return !opened.error.has_value();
  };

  Killer killer;
  int absent = 0;
  int whole = 0;
  int leftovers = 0;
  for (int kill = 0; kill < std::max(KillsWanted() / 3, 1); ++kill) {
    ASSERT_TRUE(killer.KillDuringWrites(open));
    const auto now = reliability::Bytes(working);
    if (!now) {
      ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(working)));
      ++absent;
    } else {
      ASSERT_TRUE(*now == db.bytes) << "partial working copy after kill " << kill;
      ++whole;
    }
    // The next first opening removes what the kill left.
    leftovers += Leftovers(dir, kKeptBesideChosen);
    ASSERT_TRUE(open(0));
    ASSERT_EQ(dir.Names(), kKeptBesideChosen)
        << "a temporary file survived the next opening after kill " << kill;
  }
  EXPECT_EQ(*reliability::Bytes(chosen), db.bytes) << "the chosen file was written";
  EXPECT_GT(absent, 0);
  EXPECT_GT(whole, 0);
  EXPECT_GT(killer.interrupted(), 0) << "no kill landed inside an opening";
  Report("first openings", killer, absent, whole, leftovers);
}

}  // namespace
