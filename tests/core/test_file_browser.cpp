// The file browser's start and the watch over its first seconds, and what a save into a file
// would meet, on the system's own programs and permissions.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "sys/file_browser.h"
#include "sys/safe_write.h"
#include "temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)

// What a watched start reported on its watching thread.
class Reports {
 public:
  functions::BrowserFailed Callback() {
    return [this](functions::Error error) {
      const std::lock_guard<std::mutex> lock(mutex_);
      failures_.push_back(error.message);
      changed_.notify_all();
    };
  }
  // The failures reported within `wait`.
  std::vector<std::string> Within(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return !failures_.empty(); });
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> failures_;
};

class BrowserWatchTest : public testing::Test {
 protected:
  void TearDown() override {
    functions::detail::SetFileBrowserProgram("xdg-open");
    functions::detail::SetBrowserWatchMs(functions::kBrowserWatchMs);
  }
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir.File(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  TempDir dir;
};

TEST_F(BrowserWatchTest, AFailedEndWithinTheWatchIsReportedAndNothingElseIs) {
  struct Case {
    const char* name;
    const char* body;
    // What the watch reports, "" for nothing.
    const char* failure;
  };
  const Case cases[] = {
      {"exits 1 at once", "exit 1", " ended with status 1"},
      {"exits 3 as xdg-open without a method", "echo 'no method available' >&2; exit 3",
       " ended with status 3"},
      {"killed", "kill -9 $$", " ended with status 137"},
      {"exits 0", "exit 0", ""},
      {"fails after the watch", "sleep 1; exit 1", ""},
      {"still running after the watch", "sleep 2", ""},
  };
  // A short watch keeps the cases quick; the script that fails after it fails well after.
  functions::detail::SetBrowserWatchMs(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = Script("browser.sh", c.body);
    functions::detail::SetFileBrowserProgram(script);
    Reports reports;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(functions::OpenFileLocation(dir.File("players.fdi"), reports.Callback()));
    // The caller never waits for the watch.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    const std::vector<std::string> failures = reports.Within(std::chrono::milliseconds(1500));
    if (*c.failure == '\0') {
      EXPECT_TRUE(failures.empty()) << failures.front();
    } else {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0], script + c.failure);
    }
  }
}

TEST_F(BrowserWatchTest, AProgramThatCannotStartIsRefusedAtOnce) {
  Reports reports;
  // Found and executable, but the system cannot run it: its interpreter is missing.
  const std::string badInterpreter = dir.File("browser.sh");
  std::ofstream(badInterpreter) << "#!/nonexistent/sh\nexit 0\n";
  ::chmod(badInterpreter.c_str(), 0755);
  struct Case {
    std::string program;
    std::string message;
  };
  const Case cases[] = {
      {"golvara-no-such-browser",
       "exec: \"golvara-no-such-browser\": executable file not found in $PATH"},
      {badInterpreter, "fork/exec " + badInterpreter + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    functions::detail::SetFileBrowserProgram(c.program);
    const functions::Status error =
        functions::OpenFileLocation(dir.File("players.fdi"), reports.Callback());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, c.message);
  }
  EXPECT_TRUE(reports.Within(std::chrono::milliseconds(100)).empty());
}

// The real xdg-open, on a machine with no desktop to hand the folder to: it ends at once with
// "no method available" (status 3), which is what a desktop without a file browser does.
TEST_F(BrowserWatchTest, RealXdgOpenWithoutADesktopIsReported) {
  if (::access("/usr/bin/xdg-open", X_OK) != 0) GTEST_SKIP() << "xdg-open is not installed";
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop != nullptr && *desktop != '\0') GTEST_SKIP() << "a desktop session is running";
  functions::detail::SetFileBrowserProgram("xdg-open");
  Reports reports;
  ASSERT_FALSE(functions::OpenFileLocation(dir.File("players.fdi"), reports.Callback()));
  const std::vector<std::string> failures = reports.Within(std::chrono::seconds(6));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "/usr/bin/xdg-open ended with status 3");
}

// Whether a save can write a file, judged as the unprivileged user nobody where the tests run
// as root (root writes whatever the bits say).
TEST(WriteAccess, AReadOnlyFileIsRefusedAndAReadOnlyFolderOnlyWarned) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    unsigned fileMode;
    unsigned folderMode;
    bool fileWritable;
    bool folderWritable;
  };
  // The same bits for the owner and everyone else, so the case holds for root's files read as
  // nobody and for a user's own.
  const Case cases[] = {
      {"both writable", 0666, 0777, true, true},
      {"read-only folder", 0666, 0555, true, false},
      {"read-only file", 0444, 0777, false, true},
      {"neither", 0444, 0555, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.File("db");
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/players_updated.fdi";
    std::ofstream(file) << "DMFIv1.0";
    const std::string link = dir.File("link.fdi");
    std::filesystem::create_symlink(file, link);
    ::chmod(file.c_str(), c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    ::chmod(dir.path().c_str(), 0777);
    if (root && ::seteuid(65534) != 0) {
      GTEST_SKIP() << "cannot act as uid 65534";
    }
    // A link is judged at the file it names, in that file's folder.
    for (const std::string& path : {file, link}) {
      const functions::WriteAccess access = functions::CheckWriteAccess(path);
      EXPECT_EQ(!access.file, c.fileWritable) << path;
      EXPECT_EQ(!access.folder, c.folderWritable) << path;
      if (access.file) {
        EXPECT_EQ(access.file->message, "permission denied") << path;
      }
    }
    if (root) {
      ASSERT_EQ(::seteuid(0), 0);
    }
    ::chmod(folder.c_str(), 0755);
  }
}

#endif

TEST(WriteAccess, AFileThatIsNotThereIsRefused) {
  TempDir dir;
  const functions::WriteAccess access = functions::CheckWriteAccess(dir.File("none.fdi"));
  EXPECT_TRUE(access.file.has_value());
}

}  // namespace
