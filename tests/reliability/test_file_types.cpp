// Saves and exports into every kind of file a user can point the tool at: files of another
// owner, symbolic links, hard links, read-only folders, devices and FIFOs, names at the length
// limits. Every command runs in a child process with a deadline (a FIFO that blocks the tool
// fails the test instead of hanging it), some of them as an unprivileged user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "cli_child.h"
#include "gen/generator.h"
#include "sys/safe_write.h"

using models::Bytes;
using reliability::CliOutcome;
using reliability::RunCliInChild;
using reliability::ScratchDir;
using reliability::Snapshot;

namespace {

namespace fs = std::filesystem;

const testgen::Database& SmallDb() {
  static const testgen::Database db = testgen::Generate({.seed = 31, .players = 40});
  return db;
}

std::string Key(std::size_t i) {
  return reliability::KeyOf(SmallDb().expected.at(i));
}

std::int64_t SpeedIn(const std::string& path, const std::string& key) {
  const auto player = reliability::PlayerIn(path, key);
  return player ? player->Speed : -1;
}

struct stat StatOf(const std::string& path, bool follow = true) {
  struct stat st {};
  if (follow) {
    ::stat(path.c_str(), &st);
  } else {
    ::lstat(path.c_str(), &st);
  }
  return st;
}

// The names in `folder` that a save or export left besides `expected` (temporary files).
std::vector<std::string> Extra(const ScratchDir& dir, std::vector<std::string> expected) {
  std::vector<std::string> extra;
  for (const std::string& name : dir.Names()) {
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
      extra.push_back(name);
    }
  }
  return extra;
}

void ExpectOk(const CliOutcome& r) {
  ASSERT_FALSE(r.timedOut) << "the command blocked";
  EXPECT_EQ(r.code, 0) << r.err;
}

void ExpectFails(const CliOutcome& r, int code, const std::string& message) {
  ASSERT_FALSE(r.timedOut) << "the command blocked";
  EXPECT_EQ(r.code, code) << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

// A scratch folder with the small database as league.fdi.
class FileTypes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(reliability::WriteFile(chosen, SmallDb().bytes));
  }

  // A character device of the null (minor 3) or full (minor 7) kind in the scratch folder.
  std::string MakeDevice(const std::string& name, unsigned minor) {
    const std::string path = dir.File(name);
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
      ADD_FAILURE() << "mknod " << path << ": " << std::strerror(errno);
      return {};
    }
    ::chmod(path.c_str(), 0666);
    return path;
  }

  bool CanMakeDevices() {
    const std::string probe = dir.File("probe");
    const bool ok = ::mknod(probe.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    ::unlink(probe.c_str());
    return ok;
  }

  ScratchDir dir;
  std::string chosen = dir.File("league.fdi");
  std::string working = dir.File("league_updated.fdi");
};

// As root, a working copy of another user is replaced and stays that user's, so that the
// user's own next save works.
TEST_F(FileTypes, ReplacedFileKeepsModeAndOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  ASSERT_TRUE(reliability::WriteFile(working, SmallDb().bytes));
  ASSERT_EQ(::chown(working.c_str(), reliability::kNobody, reliability::kNobody), 0);
  ASSERT_EQ(::chmod(working.c_str(), 0640), 0);
  ASSERT_TRUE(reliability::GiveToNobody(dir.path()));
  const ino_t inode = StatOf(working).st_ino;

  ExpectOk(RunCliInChild({"set", chosen, Key(3), "Speed=21"}));
  const struct stat st = StatOf(working);
  EXPECT_NE(st.st_ino, inode) << "written in place instead of replaced";
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, reliability::kNobody);
  EXPECT_EQ(st.st_gid, reliability::kNobody);
  EXPECT_EQ(SpeedIn(working, Key(3)), 21);

  ExpectOk(RunCliInChild({"set", chosen, Key(4), "Speed=22"}, reliability::DropRootForSure));
  EXPECT_EQ(SpeedIn(working, Key(4)), 22);
  EXPECT_EQ(SpeedIn(working, Key(3)), 21);
  EXPECT_EQ(StatOf(working).st_uid, reliability::kNobody);
  EXPECT_EQ(Extra(dir, {"league.fdi", "league_updated.fdi", ".league_updated.fdi.lock"}),
            std::vector<std::string>{});
}

// A working copy that is a symbolic link stays one; its target, in another folder, is
// replaced there and holds the edit.
TEST_F(FileTypes, SymbolicLinkIsFollowed) {
  fs::create_directory(dir.File("store"));
  const std::string target = dir.File("store/real.fdi");
  ASSERT_TRUE(reliability::WriteFile(target, SmallDb().bytes));
  ASSERT_EQ(::symlink("store/real.fdi", working.c_str()), 0);  // relative to the link's folder

  for (const int speed : {31, 32}) {
    ExpectOk(RunCliInChild({"set", chosen, Key(5), "Speed=" + std::to_string(speed)}));
    ASSERT_TRUE(S_ISLNK(StatOf(working, false).st_mode)) << "the link was replaced";
    EXPECT_EQ(fs::read_symlink(working).string(), "store/real.fdi");
    EXPECT_EQ(SpeedIn(target, Key(5)), speed);
  }
  for (const auto& e : fs::directory_iterator(dir.File("store"))) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "real.fdi" || name == ".real.fdi.lock") << "left behind: " << name;
  }
  EXPECT_EQ(Snapshot::Of(chosen).bytes, SmallDb().bytes);
}

// A working copy with a second name is written in place: both names keep one file.
TEST_F(FileTypes, HardLinkedFileIsNotSplit) {
  ASSERT_TRUE(reliability::WriteFile(working, SmallDb().bytes));
  const std::string other = dir.File("backup.fdi");
  ASSERT_EQ(::link(working.c_str(), other.c_str()), 0);
  const ino_t inode = StatOf(working).st_ino;

  ExpectOk(RunCliInChild({"set", chosen, Key(6), "Speed=41"}));
  EXPECT_EQ(StatOf(working).st_ino, inode);
  EXPECT_EQ(StatOf(other).st_ino, inode);
  EXPECT_EQ(StatOf(working).st_nlink, 2u);
  EXPECT_EQ(SpeedIn(other, Key(6)), 41);
  EXPECT_EQ(
      Extra(dir, {"league.fdi", "league_updated.fdi", "backup.fdi", ".league_updated.fdi.lock"}),
      std::vector<std::string>{});
}

// A user who may write the working copy but not its folder saves in place, with no lock file
// and no temporary file.
TEST_F(FileTypes, FolderTheUserMayNotWriteIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  ASSERT_TRUE(reliability::WriteFile(working, SmallDb().bytes));
  ASSERT_TRUE(reliability::GiveToNobody(working));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // root's folder: nobody may only read it
  const ino_t inode = StatOf(working).st_ino;

  for (const int speed : {51, 52}) {
    ExpectOk(RunCliInChild({"set", chosen, Key(7), "Speed=" + std::to_string(speed)},
                           reliability::DropRootForSure));
    EXPECT_EQ(SpeedIn(working, Key(7)), speed);
  }
  EXPECT_EQ(StatOf(working).st_ino, inode);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"league.fdi", "league_updated.fdi"}));
}

// CSV into devices: written directly, never replaced; a device that cannot take the text
// fails visibly. Run as root on device nodes made in the scratch folder, and as an
// unprivileged user on the system's own /dev/null and /dev/full (which it could not replace
// even if the tool tried).
TEST_F(FileTypes, CsvIntoDevices) {
  if (::geteuid() != 0 || !CanMakeDevices()) GTEST_SKIP() << "cannot make device nodes here";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string null = MakeDevice("null", 3);
  const std::string full = MakeDevice("full", 7);
  ASSERT_FALSE(null.empty() || full.empty());

  struct Case {
    std::string device;
    bool dropped;
    bool fits;
  };
  const Case cases[] = {{null, false, true}, {full, false, false},      {null, true, true},
                        {full, true, false}, {"/dev/null", true, true}, {"/dev/full", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device + (c.dropped ? " as nobody" : " as root"));
    const struct stat before = StatOf(c.device);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    const CliOutcome r = RunCliInChild(
        {"export-csv", chosen, "-o", c.device},
        c.dropped ? reliability::DropRootForSure : [] { return true; });
    if (c.fits) {
      ExpectOk(r);
    } else {
      ExpectFails(r, 1, "Error writing CSV file: write " + c.device + ": no space left on device");
    }
    const struct stat after = StatOf(c.device);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"full", "league.fdi", "null"}));
}

// CSV into a FIFO: with a reader the whole text arrives and the FIFO stays a FIFO; without one
// the export fails at once instead of waiting for a reader forever.
TEST_F(FileTypes, CsvIntoFifo) {
  const std::string fifo = dir.File("out.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);

  ExpectFails(RunCliInChild(
                  {"export-csv", chosen, "-o", fifo}, [] { return true; }, std::chrono::seconds(5)),
              1, "Error writing CSV file: open " + fifo + ": no such device or address");

  std::string received;
  std::thread reader([&] {
    std::FILE* f = std::fopen(fifo.c_str(), "rb");  // waits for the writer
    if (f == nullptr) return;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) received.append(buffer, n);
    std::fclose(f);
  });
  // The reader must be there when the tool opens the FIFO: retry until it is.
  CliOutcome r;
  for (int attempt = 0; attempt < 100; ++attempt) {
    r = RunCliInChild(
        {"export-csv", chosen, "-o", fifo}, [] { return true; }, std::chrono::seconds(5));
    if (r.code == 0 || r.timedOut) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (r.code != 0) {
    // Release the reader before failing.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  ExpectOk(r);
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  std::ostringstream csv;
  std::ostringstream err;
  ASSERT_EQ(cli::RunCli({"export-csv", chosen}, csv, err), 0) << err.str();
  EXPECT_EQ(received, csv.str());
}

// Anything that is not a regular file is refused as a database by every command at once,
// with no working copy left behind, whether or not a writer holds a FIFO open.
TEST_F(FileTypes, FifosAndDevicesAreNotDatabases) {
  const std::string fifo = dir.File("pipe.fdi");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string key = Key(1);
  const std::vector<std::vector<std::string>> commands = {
      {"show", fifo, key},
      {"check", fifo},
      {"export-csv", fifo},
      {"export-csv", fifo, "-o", dir.File("out.csv")},
      {"set", fifo, key, "Speed=50"},
  };
  for (const bool writerOpen : {false, true}) {
    // A writer that never writes: a blocking read would wait for it forever.
    const int writer = writerOpen ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
    ASSERT_EQ(writerOpen, writer >= 0);
    for (const auto& args : commands) {
      SCOPED_TRACE(args.front() + (writerOpen ? " with a writer" : " without a writer"));
      ExpectFails(RunCliInChild(
                      args, [] { return true; }, std::chrono::seconds(5)),
                  1, "Error reading file: read " + fifo + ": not a regular file");
    }
    if (writer >= 0) ::close(writer);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"league.fdi", "pipe.fdi"}));

  ExpectFails(RunCliInChild(
                  {"check", "/dev/zero"}, [] { return true; }, std::chrono::seconds(5)),
              1, "Error reading file: read /dev/zero: not a regular file");
}

// A FIFO in the working copy's place is not read, not replaced and not waited for.
TEST_F(FileTypes, FifoAsWorkingCopy) {
  ASSERT_EQ(::mkfifo(working.c_str(), 0666), 0);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"set", chosen, Key(1), "Speed=50"}, {"export-csv", chosen, "-o", working}}) {
    SCOPED_TRACE(args.front());
    const CliOutcome r = RunCliInChild(
        args, [] { return true; }, std::chrono::seconds(5));
    ASSERT_FALSE(r.timedOut) << "the command blocked";
    EXPECT_NE(r.code, 0) << r.err;
    EXPECT_TRUE(S_ISFIFO(StatOf(working, false).st_mode));
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"league.fdi", "league_updated.fdi"}));
}

// `set /dev/stdin` with a database piped in is refused before anything is written: the pipe
// is not a regular file, and no "/dev/stdin_updated" appears.
TEST_F(FileTypes, SetOnPipedStandardInput) {
  ASSERT_LT(SmallDb().bytes.size(), 60000u) << "must fit in a pipe's buffer";
  const auto pipedDatabase = [] {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    reliability::detail::WriteAll(fds[1],
                                  std::string(SmallDb().bytes.begin(), SmallDb().bytes.end()));
    ::close(fds[1]);
    return ::dup2(fds[0], STDIN_FILENO) == STDIN_FILENO;
  };
  ExpectFails(RunCliInChild({"set", "/dev/stdin", Key(1), "Speed=50"}, pipedDatabase,
                            std::chrono::seconds(5)),
              1, "Error reading file: read /dev/stdin: not a regular file");
  EXPECT_FALSE(fs::exists(fs::symlink_status("/dev/stdin_updated")));
}

// An export never writes over a database, whatever name leads to it: the working copy by
// its own name, through a symbolic or a hard link, or another database; --force writes over
// another database. The same as an unprivileged user.
TEST_F(FileTypes, CsvExportNeverDestroysADatabase) {
  ASSERT_TRUE(reliability::WriteFile(working, SmallDb().bytes));
  const std::string other = dir.File("other.fdi");
  ASSERT_TRUE(reliability::WriteFile(other, testgen::Generate({.seed = 32, .players = 5}).bytes));
  ASSERT_EQ(::symlink("league_updated.fdi", dir.File("to-working.csv").c_str()), 0);
  ASSERT_EQ(::symlink(chosen.c_str(), dir.File("to-chosen.csv").c_str()), 0);
  ASSERT_EQ(::link(working.c_str(), dir.File("working-link.csv").c_str()), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

  struct Case {
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {working, "refusing to write the CSV over the working copy " + working},
      {dir.File("to-working.csv"), "refusing to write the CSV over the working copy " + working},
      {dir.File("working-link.csv"), "refusing to write the CSV over the working copy " + working},
      {chosen, "refusing to write the CSV over the database " + chosen},
      {dir.File("to-chosen.csv"), "refusing to write the CSV over the database " + chosen},
      {other, "refusing to write the CSV over " + other + ", which holds a player database"},
  };
  const std::vector<std::string> files = {chosen, working, other};
  for (const bool dropped : {false, true}) {
    if (dropped && ::geteuid() != 0) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.output + (dropped ? " as nobody" : ""));
      std::vector<Snapshot> before;
      for (const auto& f : files) before.push_back(Snapshot::Of(f));
      ExpectFails(RunCliInChild(
                      {"export-csv", chosen, "-o", c.output},
                      dropped ? reliability::DropRootForSure : [] { return true; }),
                  2, c.message);
      for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(Snapshot::Of(files[i]) == before[i]) << files[i] << " changed";
      }
    }
  }
  // Forced, as the owner of the other database.
  ExpectOk(RunCliInChild({"export-csv", chosen, "-o", other, "--force"}));
  EXPECT_EQ(Snapshot::Of(other).bytes.at(0), 'I');  // the CSV header: "Id,..." rather than DMFI
  EXPECT_TRUE(S_ISLNK(StatOf(dir.File("to-working.csv"), false).st_mode));
}

// Names at the limits: a working copy whose name is near NAME_MAX, and one whose path is near
// PATH_MAX, are made, saved and saved again; the temporary and lock names fit.
TEST_F(FileTypes, LongNames) {
  const std::string stem(NAME_MAX - std::string("_updated.fdi").size() - 1, 'n');
  struct Case {
    std::string what;
    std::string folder;
  };
  std::vector<Case> cases = {{"a name of 254 bytes", dir.path()}};
  // Folders of 200-byte names until the working copy's path is a few bytes short of PATH_MAX.
  std::string deep = dir.path();
  const std::size_t wanted =
      PATH_MAX - 1 - 8 - 1 - stem.size() - std::string("_updated.fdi").size();
  bool deepOk = true;
  while (deep.size() + 1 + 200 <= wanted && deepOk) {
    deep += "/" + std::string(200, 'd');
    deepOk = ::mkdir(deep.c_str(), 0755) == 0;
  }
  if (deepOk && deep.size() < wanted) {
    deep += "/" + std::string(wanted - deep.size() - 1, 'e');
    deepOk = ::mkdir(deep.c_str(), 0755) == 0;
  }
  if (deepOk) cases.push_back({"a path near PATH_MAX", deep});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = c.folder + "/" + stem + ".fdi";
    const std::string copy = c.folder + "/" + stem + "_updated.fdi";
    ASSERT_EQ(fs::path(copy).filename().string().size(), NAME_MAX - 1);
    ASSERT_TRUE(reliability::WriteFile(db, SmallDb().bytes));
    for (const int speed : {61, 62}) {
      ExpectOk(RunCliInChild({"set", db, Key(2), "Speed=" + std::to_string(speed)}));
      EXPECT_EQ(SpeedIn(copy, Key(2)), speed);
    }
    const auto opened = functions::PlayerDatabase::Open(db);
    ASSERT_FALSE(opened.error) << opened.error->message;
    EXPECT_EQ(opened.database->Count(), SmallDb().expected.size());
    for (const auto& e : fs::directory_iterator(c.folder)) {
      const std::string name = e.path().filename().string();
      if (e.is_directory() || e.path() == chosen) continue;
      EXPECT_TRUE(name == fs::path(db).filename() || name == fs::path(copy).filename() ||
                  name.find(".lock") != std::string::npos)
          << "left behind: " << name;
    }
    fs::remove(db);
    fs::remove(copy);
  }
  if (!deepOk) std::printf("folders this deep cannot be made here; only the long name ran\n");
  RecordProperty("deep_path", deepOk ? static_cast<int>(deep.size()) : 0);
}

}  // namespace
