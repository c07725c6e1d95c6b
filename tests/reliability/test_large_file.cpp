// golvara-cli set on a 2 GB database holds one copy of the file in memory: the first set,
// which makes the working copy from the bytes it read, and a second set, which saves into the
// working copy, each keep their peak resident size under 2.2 GB. Measured in a child process
// with getrusage; the database is a sparse file of zeros after its header with 100 records at
// its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <sstream>

#include "cli_child.h"
#include "gen/generator.h"

using models::Bytes;
using reliability::ScratchDir;

namespace {

constexpr std::uint64_t kFileSize = std::uint64_t{2} << 30;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer adds its shadow (an eighth of the memory in use) and its own allocator's
// state; a second copy of the file would still be 2 GB over.
constexpr std::uint64_t kPeakLimit = (std::uint64_t{2200} << 20) + kFileSize / 8 + (256u << 20);
#else
constexpr std::uint64_t kPeakLimit = std::uint64_t{2200} << 20;
#endif

// Makes the sparse database at `path`; false (with the reason) when this file system cannot.
bool MakeSparseDatabase(const std::string& path, const Bytes& records, std::string& why) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const std::string header(testgen::kHeader);
  bool ok = ::ftruncate(fd, static_cast<off_t>(kFileSize)) == 0;
  if (!ok) why = std::string("ftruncate: ") + std::strerror(errno);
  ok = ok && ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  const auto at = static_cast<off_t>(kFileSize - records.size());
  ok = ok &&
       ::pwrite(fd, records.data(), records.size(), at) == static_cast<ssize_t>(records.size());
  struct stat st {};
  // A file system without holes would store 2 GB of zeros: not what this test is about.
  ok = ok && ::fstat(fd, &st) == 0;
  if (ok && static_cast<std::uint64_t>(st.st_blocks) * 512 > (std::uint64_t{64} << 20)) {
    why = "the file system stores the holes";
    ok = false;
  }
  ::close(fd);
  return ok;
}

TEST(LargeFile, SetHoldsOneCopyInMemory) {
  ScratchDir dir;
  const std::string chosen = dir.File("huge.fdi");
  const std::string working = dir.File("huge_updated.fdi");
  struct statvfs fs {};
  // The working copy and its replacement during a save.
  if (::statvfs(dir.path().c_str(), &fs) != 0 ||
      static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < 2 * kFileSize + (1u << 30)) {
    GTEST_SKIP() << "less than 5 GB free beside the scratch folder";
  }
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2 < kFileSize) {
    GTEST_SKIP() << "a 2 GB database is more than half of this machine's memory";
  }
  const testgen::Database records = testgen::Generate({.seed = 51, .players = 100});
  const Bytes image(records.Image().begin(), records.Image().end());
  std::string why;
  if (!MakeSparseDatabase(chosen, image, why)) GTEST_SKIP() << "no sparse 2 GB file: " << why;
  const std::string key = reliability::KeyOf(records.expected.at(40));

  for (const int speed : {23, 24}) {
    SCOPED_TRACE(speed == 23 ? "first set, making the working copy" : "second set");
    const reliability::ChildResult r = reliability::RunInChildFor(
        std::chrono::minutes(5), [] { return true; },
        [&] {
          std::ostringstream out;
          std::ostringstream err;
          const int code =
              cli::RunCli({"set", chosen, key, "Speed=" + std::to_string(speed)}, out, err);
          struct rusage usage {};
          ::getrusage(RUSAGE_SELF, &usage);
          return std::to_string(code) + " " + std::to_string(usage.ru_maxrss) + " " + err.str();
        });
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(r.exited && r.status == 0) << r.status << r.log;
    std::istringstream in(r.text);
    int code = -1;
    std::uint64_t peakKb = 0;
    in >> code >> peakKb;
    ASSERT_EQ(code, 0) << r.text;
    EXPECT_LT(peakKb * 1024, kPeakLimit) << "peak resident size " << peakKb / 1024 << " MB";
    std::printf("set %d: peak resident size %llu MB\n", speed,
                static_cast<unsigned long long>(peakKb / 1024));
    RecordProperty("peak_mb_" + std::to_string(speed), static_cast<int>(peakKb / 1024));
  }
  struct stat st {};
  ASSERT_EQ(::stat(working.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), kFileSize);
  // The edited rating, read where the record lies in the working copy's last bytes.
  const models::Player& edited = records.expected.at(40);
  const auto speedAt =
      static_cast<off_t>(kFileSize - image.size() + static_cast<std::uint64_t>(edited.Offset) -
                         testgen::kHeaderSize + edited.RawData.size() - 18);
  const int fd = ::open(working.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::uint8_t speed = 0;
  EXPECT_EQ(::pread(fd, &speed, 1, speedAt), 1);
  ::close(fd);
  EXPECT_EQ(speed, 24);
}

}  // namespace
