// Work over large memory split between threads: the parts' bounds, every part run once, and a
// file large enough to be read in parts read whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/files.h"
#include "sys/parts.h"
#include "sys/safe_write.h"
#include "temp_dir.h"

using namespace functions;

namespace {

TEST(Parts, FollowEachOtherFromTheStartToTheEndAtTheAlignment) {
  struct Case {
    std::size_t size;
    std::size_t parts;
    std::size_t align;
  };
  const Case cases[] = {
      {0, 1, 1},
      {1, 1, 1},
      {10, 3, 1},
      {3, 8, 1},  // more parts than bytes: some empty
      {100, 7, 8},
      {(std::size_t{5} << 21) + 3, 8, std::size_t{2} << 20},
      {SIZE_MAX - 5, 7, 4096},  // no overflow on the way
  };
  for (const Case& c : cases) {
    std::size_t at = 0;
    for (std::size_t part = 0; part < c.parts; ++part) {
      const PartBounds bounds = PartOf(part, c.parts, c.size, c.align);
      EXPECT_EQ(bounds.begin, at) << c.size << " in " << c.parts << ", part " << part;
      EXPECT_LE(bounds.begin, bounds.end) << c.size << " in " << c.parts << ", part " << part;
      EXPECT_TRUE(bounds.begin % c.align == 0 || bounds.begin == c.size)
          << c.size << " in " << c.parts << ", part " << part;
      at = bounds.end;
    }
    EXPECT_EQ(at, c.size) << c.size << " in " << c.parts;
  }
}

TEST(Parts, EachRunsOnceAndAllHaveEndedOnReturn) {
  for (const std::size_t parts : {1u, 2u, 9u}) {
    std::vector<std::atomic<int>> runs(parts);
    RunParts(parts, [&runs](std::size_t part) { runs[part].fetch_add(1); });
    for (std::size_t part = 0; part < parts; ++part) EXPECT_EQ(runs[part].load(), 1) << part;
  }
}

// Past 32 MB a file is read by two threads or more, each at its place in the buffer.
TEST(Parts, ALargeFileIsReadWholeAndInOrder) {
  if (PartsFor(std::size_t{40} << 20) < 2) GTEST_SKIP() << "one core: every file is read in one";
  TempDir dir;
  const std::string path = dir.File("large.bin");
  models::Bytes data((std::size_t{40} << 20) + 12345);
  std::uint32_t state = 1;
  for (std::uint8_t& byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  ASSERT_FALSE(WriteFileAtomic(path, data));
  const auto read = ReadWholeFile(path);
  ASSERT_TRUE(read.ok()) << read.error().message;
  ASSERT_EQ(read->size(), data.size());
  EXPECT_TRUE(*read == data);
}

}  // namespace
