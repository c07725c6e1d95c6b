// Two writers of one working copy. Saves of different players by two processes at the same
// time both land (the writers' lock and the comparison with the loaded bytes), and a save of a
// player that another program changed since it was loaded is refused with nothing written.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <sstream>

#include "cli_child.h"
#include "document/document.h"
#include "gen/generator.h"

using reliability::ScratchDir;
using reliability::Snapshot;

namespace {

const testgen::Database& Db() {
  static const testgen::Database db = testgen::Generate({.seed = 41, .players = 40});
  return db;
}

std::int64_t NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Reads `fd` to its end, giving up at `deadline`; false on a timeout.
bool ReadUntil(int fd, std::string& out, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// One golvara-cli command in a child that says when it is ready, waits for the start signal,
// and reports its exit code, start and finish times, and messages.
struct Racer {
  pid_t pid = -1;
  int result = -1;
  int code = -1;
  std::int64_t started = 0;
  std::int64_t finished = 0;
  std::string err;
};

// `parentEnds` are the descriptors the child closes: the parent's ends of the pipes.
Racer StartRacer(const std::vector<std::string>& args, int ready, int go,
                 const std::vector<int>& parentEnds, std::chrono::microseconds delay) {
  int result[2];
  Racer racer;
  if (::pipe(result) != 0) return racer;
  racer.pid = ::fork();
  if (racer.pid == 0) {
    ::close(result[0]);
    for (const int fd : parentEnds) ::close(fd);
    char byte = 'R';
    if (::write(ready, &byte, 1) != 1 || ::read(go, &byte, 1) != 1) ::_exit(5);
    const std::int64_t started = NowNs();
    if (delay.count() > 0) ::usleep(static_cast<useconds_t>(delay.count()));
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::RunCli(args, out, err);
    const std::int64_t finished = NowNs();
    reliability::detail::WriteAll(result[1], std::to_string(code) + " " + std::to_string(started) +
                                                 " " + std::to_string(finished) + "\n" + err.str());
    ::_exit(0);
  }
  ::close(result[1]);
  racer.result = result[0];
  return racer;
}

// Runs two commands released together. False when they did not report in time.
// The second command starts `stagger` after the first.
bool Race(const std::vector<std::string> (&args)[2], Racer (&racers)[2],
          std::chrono::microseconds stagger) {
  int ready[2];
  int go[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0) return false;
  racers[0] = StartRacer(args[0], ready[1], go[0], {ready[0], go[1]}, {});
  racers[1] = StartRacer(args[1], ready[1], go[0], {ready[0], go[1], racers[0].result}, stagger);
  ::close(ready[1]);
  ::close(go[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool ok = true;
  std::string readyBytes;
  while (ok && readyBytes.size() < 2) {
    pollfd p{ready[0], POLLIN, 0};
    ok = ::poll(&p, 1, 20000) == 1;
    char byte = 0;
    ok = ok && ::read(ready[0], &byte, 1) == 1;
    readyBytes += byte;
  }
  ok = ok && ::write(go[1], "GG", 2) == 2;
  ::close(ready[0]);
  ::close(go[1]);
  for (Racer& r : racers) {
    std::string text;
    if (!ok || !ReadUntil(r.result, text, deadline)) {
      ok = false;
      ::kill(r.pid, SIGKILL);
    }
    ::close(r.result);
    ::waitpid(r.pid, nullptr, 0);
    std::istringstream in(text);
    in >> r.code >> r.started >> r.finished;
    std::getline(in, r.err, '\0');
  }
  return ok;
}

class ConcurrentSaves : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(reliability::WriteFile(chosen, Db().bytes)); }

  // The record bytes of every player in the working copy but `except`, compared with the
  // generated database: saves change nothing else.
  void ExpectOthersUntouched(const std::vector<std::string>& except) {
    auto database = functions::PlayerDatabase::Read(working);
    ASSERT_TRUE(database) << database.error().message;
    ASSERT_EQ((*database)->Count(), Db().expected.size());
    for (std::size_t i = 0; i < Db().expected.size(); ++i) {
      const models::Player& p = Db().expected[i];
      if (std::find(except.begin(), except.end(), reliability::KeyOf(p)) != except.end()) {
        continue;
      }
      const auto record = (*database)->Record(i);
      EXPECT_TRUE(std::equal(record.begin(), record.end(), p.RawData.begin(), p.RawData.end()))
          << "record of " << reliability::KeyOf(p) << " changed";
    }
  }

  ScratchDir dir;
  std::string chosen = dir.File("league.fdi");
  std::string working = dir.File("league_updated.fdi");
  std::string keys[2] = {reliability::KeyOf(Db().expected.at(2)),
                         reliability::KeyOf(Db().expected.at(30))};
};

// 200 rounds of two processes saving different players of one working copy at once, first
// saves (which make the working copy) included: no edit is lost, none is refused, and the
// saves really overlap in time.
TEST_F(ConcurrentSaves, DifferentPlayersAtOnceAllLand) {
  constexpr int kRounds = 200;
  // Every tenth round starts with no working copy, so both processes make it.
  constexpr int kFirstSaveEvery = 5;
  std::mt19937 random(std::random_device{}());
  int overlapped = 0;
  int lost = 0;
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % kFirstSaveEvery == 0) std::filesystem::remove(working);
    const int speeds[2] = {10 + round % 80, 90 - round % 80};
    const std::vector<std::string> args[2] = {
        {"set", chosen, keys[0], "Speed=" + std::to_string(speeds[0])},
        {"set", chosen, keys[1], "Speed=" + std::to_string(speeds[1])}};
    Racer racers[2];
    // The second process starts up to a few milliseconds later, so that each step of one save
    // (opening, making the working copy, locking, replacing) meets every step of the other.
    const std::chrono::microseconds stagger(random() % 8000);
    ASSERT_TRUE(Race(args, racers, stagger)) << "a saving process hung";
    for (const Racer& r : racers) {
      if (r.code != 0) {
        ++refused;
        ADD_FAILURE() << "exit " << r.code << ": " << r.err;
      }
    }
    if (std::max(racers[0].started, racers[1].started) <
        std::min(racers[0].finished, racers[1].finished)) {
      ++overlapped;
    }
    for (int i = 0; i < 2; ++i) {
      const auto player = reliability::PlayerIn(working, keys[i]);
      if (!player || player->Speed != speeds[i]) {
        ++lost;
        ADD_FAILURE() << "the edit of " << keys[i] << " was lost";
      }
    }
    if (lost + refused > 5) break;
  }
  ExpectOthersUntouched({keys[0], keys[1]});
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(refused, 0);
  // Released together, the two processes run side by side in most rounds; a handful of
  // overlapping rounds is the least that shows the lock was really contended.
  EXPECT_GE(overlapped, kRounds / 4);
  RecordProperty("overlapping_rounds", overlapped);
  std::printf("%d rounds, %d overlapping, %d edits lost, %d refused\n", kRounds, overlapped, lost,
              refused);
}

// A document loaded, then another program saves into the same working copy: its edit of the
// same player refuses this save with nothing written; its edit of another player is kept
// beside this save's.
TEST_F(ConcurrentSaves, ChangeByAnotherProgramBetweenLoadAndSave) {
  struct Case {
    const char* what;
    int otherPlayer;  // the player the other program edits (index into keys)
    bool refused;
  };
  const Case cases[] = {{"the same player", 0, true}, {"another player", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(working);
    auto opened = functions::PlayerDatabase::Open(chosen);
    ASSERT_FALSE(opened.error) << opened.error->message;
    functions::PlayerDatabase& database = *opened.database;
    const std::size_t colon = keys[0].find(':');
    const auto at = database.Find(keys[0].substr(colon + 1), keys[0].substr(0, colon));
    ASSERT_TRUE(at.has_value());

    const reliability::CliOutcome other =
        reliability::RunCliInChild({"set", chosen, keys[c.otherPlayer], "Speed=77"});
    ASSERT_EQ(other.code, 0) << other.err;
    const Snapshot afterOther = Snapshot::Of(working);

    models::Player mine = database.PlayerAt(*at);
    mine.Speed = 33;
    const functions::Status status = database.SavePlayer(*at, mine);
    if (c.refused) {
      ASSERT_TRUE(status.has_value());
      EXPECT_NE(status->message.find("was changed on disk by another program"), std::string::npos)
          << status->message;
      EXPECT_TRUE(Snapshot::Of(working) == afterOther) << "the refused save wrote the file";
      EXPECT_EQ(reliability::PlayerIn(working, keys[0])->Speed, 77);
    } else {
      ASSERT_FALSE(status.has_value()) << status->message;
      EXPECT_EQ(reliability::PlayerIn(working, keys[0])->Speed, 33);
      EXPECT_EQ(reliability::PlayerIn(working, keys[1])->Speed, 77);
      ExpectOthersUntouched({keys[0], keys[1]});
    }
  }
}

}  // namespace

// Root's first save leaves a lock file another user may only read: that user's saves must
// still wait for root's, not lock something else.
TEST(LockSharing, ALockFileAnotherUserMadeStillSerialisesTheSaves) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a lock file another user cannot write";
  ScratchDir dir;
  const std::string chosen = dir.File("league.fdi");
  const std::string working = dir.File("league_updated.fdi");
  ASSERT_TRUE(reliability::WriteFile(chosen, Db().bytes));
  ASSERT_TRUE(reliability::WriteFile(working, Db().bytes));
  for (const std::string& path : {dir.path(), chosen, working}) {
    ASSERT_TRUE(reliability::GiveToNobody(path));
  }
  // The child is forked before the lock is taken: a lock taken first would be inherited.
  int go[2];
  int done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    ::close(done[0]);
    char start = 0;
    if (::read(go[0], &start, 1) != 1) ::_exit(5);
    if (!reliability::DropRootForSure()) ::_exit(77);
    auto open = functions::PlayerDatabase::Open(chosen);
    if (!open.database) ::_exit(3);
    models::Player p = open.database->PlayerAt(0);
    p.Speed = p.Speed == 7 ? 8 : 7;
    const char result = open.database->SavePlayer(0, p) ? 'E' : 'S';
    if (::write(done[1], &result, 1) != 1) ::_exit(4);
    ::_exit(0);
  }
  ::close(go[0]);
  ::close(done[1]);
  auto held = std::make_optional(functions::FileLock::Acquire(working));
  ASSERT_TRUE(*held) << held->error().message;
  const std::string lockFile = dir.File(".league_updated.fdi.lock");
  ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
  const char start = 1;
  ASSERT_EQ(::write(go[1], &start, 1), 1);
  ::close(go[1]);
  pollfd waiting{done[0], POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 400), 0) << "the save did not wait for the lock";
  held.reset();
  pollfd finished{done[0], POLLIN, 0};
  ASSERT_EQ(::poll(&finished, 1, 10000), 1) << "the save never finished";
  char result = 0;
  EXPECT_EQ(::read(done[0], &result, 1), 1);
  EXPECT_EQ(result, 'S');
  ::close(done[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
