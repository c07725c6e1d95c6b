// Paths of both systems, and file names beyond ASCII through the whole file layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "sys/files.h"
#include "sys/paths.h"
#include "sys/safe_write.h"
#include "temp_dir.h"

using namespace functions;

namespace {

TEST(Paths, SplitAndJoinOnBothSystems) {
  struct Case {
    PathStyle style;
    std::string path;
    std::string folder;
    std::string name;
    std::string joined;  // JoinPath(folder, name)
  };
  const Case cases[] = {
      {PathStyle::kPosix, "/data/db.fdi", "/data", "db.fdi", "/data/db.fdi"},
      {PathStyle::kPosix, "/db.fdi", "/", "db.fdi", "//db.fdi"},
      {PathStyle::kPosix, "db.fdi", ".", "db.fdi", "./db.fdi"},
      // On POSIX a backslash belongs to the name.
      {PathStyle::kPosix, "C:\\x\\db.fdi", ".", "C:\\x\\db.fdi", "./C:\\x\\db.fdi"},
      {PathStyle::kWindows, "C:\\x\\db.fdi", "C:\\x", "db.fdi", "C:\\x\\db.fdi"},
      {PathStyle::kWindows, "C:/x/y\\db.fdi", "C:/x/y", "db.fdi", "C:/x/y\\db.fdi"},
      {PathStyle::kWindows, "C:\\db.fdi", "C:\\", "db.fdi", "C:\\db.fdi"},
      {PathStyle::kWindows, "C:db.fdi", "C:", "db.fdi", "C:db.fdi"},
      {PathStyle::kWindows, "\\\\server\\share\\db.fdi", "\\\\server\\share", "db.fdi",
       "\\\\server\\share\\db.fdi"},
      {PathStyle::kWindows, "db.fdi", ".", "db.fdi", ".\\db.fdi"},
  };
  for (const Case& c : cases) {
    const auto [folder, name] = SplitFolderAndName(c.path, c.style);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(JoinPath(folder, name, c.style), c.joined) << c.path;
  }
}

// The temporary file of a save lies beside the file, also when the path uses the other
// separator or a drive.
TEST(Paths, TemporaryFilesLieBesideTheFile) {
  const std::string prefix = TempFilePrefix("some/where/db.fdi");
  EXPECT_EQ(prefix.rfind("some/where", 0), 0u) << prefix;
#if defined(_WIN32)
  EXPECT_EQ(TempFilePrefix("C:\\x\\db.fdi"), "C:\\x\\.db.fdi.tmp-");
  EXPECT_EQ(TempFilePrefix("C:db.fdi"), "C:.db.fdi.tmp-");
#endif
}

// Names in UTF-8 are the names on disk, whatever the system's own code page.
TEST(Paths, NamesBeyondAsciiRoundTrip) {
  TempDir dir;
  const std::string name = "Squadre città Müller ß 日本.fdi";
  const std::string path = dir.File(name);
  const models::Bytes data = {'D', 'M', 'F', 'I', 0, 1, 2, 0xFF};
  ASSERT_FALSE(WriteFileAtomic(path, data));
  ASSERT_FALSE(WriteFileAtomic(path, data));  // replaces the file it made
  EXPECT_TRUE(PathExists(path));
  const auto read = ReadWholeFile(path);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(*read, data);
  EXPECT_TRUE(FileLock::Acquire(path).ok());
  const std::u8string wanted(name.begin(), name.end());
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(
           std::filesystem::path(std::u8string(dir.path().begin(), dir.path().end())))) {
    found = found || e.path().filename().u8string() == wanted;
  }
  EXPECT_TRUE(found) << "no file named " << name;
}

}  // namespace
