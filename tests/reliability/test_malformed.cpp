// Malformed inputs through the file-open flow, each with what the user is shown. None of them
// crashes, and the chosen file is never written (bytes and modification time compared).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "child_process.h"
#include "document/document.h"
#include "gen/generator.h"

using models::Bytes;
using reliability::ScratchDir;
using reliability::Snapshot;

// Under AddressSanitizer a refused malloc returns null, as it does in a plain build, instead of
// ending the process; the file larger than memory below depends on that.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

constexpr const char* kHeaderMessage = "Invalid file format - expected DMFIv1.0 header";
constexpr const char* kNoPlayers = "No players found in file";

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two small players; the second record is the last one in the file.
const testgen::Database& TwoPlayers() {
  static const testgen::Database db = [] {
    Bytes image;
    for (std::uint8_t id : {std::uint8_t{1}, std::uint8_t{2}}) {
      testgen::RecordSpec spec;
      spec.id = {0x00, id};
      spec.surname = *testgen::EncodeName("Ferro");
      spec.fullName = *testgen::EncodeName("Dario Ferro");
      spec.skills = {60, 61, 62, 63, 64, 65, 66, 67, 68, 69};
      spec.setPieces = {70, 71, 72, 73, 74};
      spec.middle = Bytes(id == 1 ? 30 : 0, 0x33);
      const Bytes r = testgen::BuildRecord(spec);
      image.insert(image.end(), r.begin(), r.end());
    }
    testgen::Database out;
    out.bytes = testgen::WithHeader(image);
    out.markerOffsets = testgen::FindMarkers(out.bytes);
    out.expected = testgen::ExpectedPlayers(out.bytes, out.markerOffsets);
    return out;
  }();
  return db;
}

class Malformed : public testing::Test {
 protected:
  // Opens `chosen` and checks the message (exact, or only its start with a trailing "*") and
  // that the chosen file came through untouched.
  functions::PlayerDatabase::OpenOutcome Open(const std::string& path, const std::string& message) {
    const Snapshot before = Snapshot::Of(path);
    functions::PlayerDatabase::OpenOutcome outcome = functions::PlayerDatabase::Open(path);
    Check(outcome.error ? outcome.error->message : "", message);
    EXPECT_TRUE(Snapshot::Of(path) == before) << "the chosen file was written";
    return outcome;
  }

  static void Check(const std::string& got, const std::string& want) {
    if (!want.empty() && want.back() == '*') {
      EXPECT_EQ(got.rfind(want.substr(0, want.size() - 1), 0), 0u) << got;
    } else {
      EXPECT_EQ(got, want);
    }
  }

  ScratchDir dir;
  std::string chosen = dir.File("league.fdi");
  std::string working = dir.File("league_updated.fdi");
};

TEST_F(Malformed, FileContents) {
  const Bytes valid = TwoPlayers().bytes;
  const Bytes records(valid.begin() + 8, valid.end());
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty file", {}, kHeaderMessage},
      {"one byte", Text("D"), kHeaderMessage},
      {"seven bytes of the header", Text("DMFIv1."), kHeaderMessage},
      {"first byte differs", Concat(Text("EMFIv1.0"), records), kHeaderMessage},
      {"last byte differs", Concat(Text("DMFIv1.1"), records), kHeaderMessage},
      {"dot differs", Concat(Text("DMFIv1,0"), records), kHeaderMessage},
      {"lower case", Concat(Text("dmfiv1.0"), records), kHeaderMessage},
      {"one letter in lower case", Concat(Text("DMFiv1.0"), records), kHeaderMessage},
      {"upper-case v", Concat(Text("DMFIV1.0"), records), kHeaderMessage},
      {"header shifted by one byte", Concat(Text(" DMFIv1.0"), records), kHeaderMessage},
      {"records without a header", records, kHeaderMessage},
      {"header only", Text("DMFIv1.0"), kNoPlayers},
      {"markers only",
       Concat(Text("DMFIv1.0"), {0xBC, 0x02, 0x00, 0xBC, 0x02, 0x01, 0xBC, 0x02, 0x00, 0xBC, 0x02,
                                 0x01, 0xBC, 0x02, 0x00}),
       kNoPlayers},
      {"a marker cut short at the end", Concat(Text("DMFIv1.0"), {0xBC, 0x02}), kNoPlayers},
      {"records without full-name length",
       Concat(Text("DMFIv1.0"),
              [] {
                testgen::RecordSpec spec;
                spec.surname = *testgen::EncodeName("Solo");
                spec.middle = Bytes(20, 0x33);
                return testgen::BuildRecord(spec);
              }()),
       kNoPlayers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(working);
    ASSERT_TRUE(reliability::WriteFile(chosen, c.bytes));
    const auto outcome = Open(chosen, c.message);
    // No working copy is made of a file that is not a database holding a player.
    EXPECT_EQ(reliability::Bytes(working), std::nullopt);
    EXPECT_EQ(outcome.database, nullptr);
  }
}

// Cutting 1 to 20 bytes off the end of the last record: whatever stays at least 50 bytes long
// is read with its end part where the file now ends; a record cut under 50 bytes disappears.
TEST_F(Malformed, LastRecordTruncated) {
  const testgen::Database& db = TwoPlayers();
  const std::size_t lastLength = db.bytes.size() - db.markerOffsets.back();
  for (std::size_t cut = 1; cut <= 20; ++cut) {
    SCOPED_TRACE("cut " + std::to_string(cut) + " bytes");
    std::filesystem::remove(working);
    const Bytes bytes(db.bytes.begin(), db.bytes.end() - static_cast<std::ptrdiff_t>(cut));
    ASSERT_TRUE(reliability::WriteFile(chosen, bytes));
    const auto outcome = Open(chosen, "");
    ASSERT_NE(outcome.database, nullptr);
    const std::vector<models::Player> want = testgen::ExpectedPlayers(bytes, db.markerOffsets);
    ASSERT_EQ(outcome.database->Count(), want.size());
    EXPECT_EQ(want.size(), lastLength - cut >= 50 ? 2u : 1u);
    for (std::size_t i = 0; i < want.size(); ++i) {
      const auto diff = testgen::DiffPlayers(want[i], outcome.database->PlayerAt(i));
      EXPECT_TRUE(diff.empty()) << diff.front();
    }
  }
  // A file holding only one record, cut under 50 bytes, has no player left.
  std::filesystem::remove(working);
  const std::size_t secondAt = db.markerOffsets.back();
  Bytes single(db.bytes.begin(), db.bytes.begin() + 8);
  single.insert(single.end(), db.bytes.begin() + static_cast<std::ptrdiff_t>(secondAt),
                db.bytes.end() - static_cast<std::ptrdiff_t>(lastLength - 49));
  ASSERT_TRUE(reliability::WriteFile(chosen, single));
  Open(chosen, kNoPlayers);
}

// 200 MB without a marker, written and read in pieces so the test itself holds none of it.
TEST_F(Malformed, HugeFileWithoutMarkers) {
  {
    std::ofstream out(chosen, std::ios::binary);
    out << "DMFIv1.0";
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i % 0xBC);
    for (int mb = 0; mb < 200; ++mb)
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    ASSERT_TRUE(out.good());
  }
  struct stat st {};
  ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
  const timespec mtime = st.st_mtim;
  const auto outcome = functions::PlayerDatabase::Open(chosen);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->message, kNoPlayers);
  EXPECT_EQ(outcome.database, nullptr);
  struct stat after {};
  ASSERT_EQ(::stat(chosen.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, 8 + 200 * (1 << 20));
  EXPECT_EQ(after.st_mtim.tv_sec, mtime.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, mtime.tv_nsec);
  // No working copy is made of a file without players.
  EXPECT_FALSE(std::filesystem::exists(working));
  std::filesystem::remove(chosen);
  std::filesystem::remove(working);
}

// A file bigger than the machine's memory (a sparse one, which takes no disk space) cannot be
// loaded; the user is told so instead of the program ending. The load runs in a child whose
// address space may grow by 1 GiB at most, so no build of the core can take the machine's
// memory however it fails.
TEST_F(Malformed, FileLargerThanMemory) {
  const auto memory = static_cast<std::uintmax_t>(::sysconf(_SC_PHYS_PAGES)) *
                      static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE));
  ASSERT_TRUE(reliability::WriteFile(chosen, Text("DMFIv1.0")));
  std::error_code ec;
  std::filesystem::resize_file(chosen, memory + (std::uintmax_t{1} << 30), ec);
  if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
  // Only the size and the time are compared: this test does not read the file either.
  struct stat before {};
  ASSERT_EQ(::stat(chosen.c_str(), &before), 0);
  const auto r = reliability::RunInChild(
      [] {
        const rlim_t room = rlim_t{1} << 30;
        const struct rlimit rl = {reliability::AddressSpaceInUse() + room, RLIM_INFINITY};
        return reliability::AddressSpaceInUse() > 0 && ::setrlimit(RLIMIT_AS, &rl) == 0;
      },
      [&] {
        const auto outcome = functions::PlayerDatabase::Open(chosen);
        return outcome.error ? outcome.error->message : std::string("loaded");
      });
  ASSERT_TRUE(r.exited && r.status == 0)
      << "the load ended the program (status " << r.status << ")\n"
      << r.log.substr(0, 2000);
  EXPECT_EQ(r.text.rfind("Error reading file: read " + chosen + ": ", 0), 0u) << r.text;
  struct stat after {};
  ASSERT_EQ(::stat(chosen.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(working));
  std::filesystem::remove(chosen);
}

// What is at the chosen path or at the working copy's path is not a readable database file.
TEST_F(Malformed, PathsAndPermissions) {
  const Bytes valid = TwoPlayers().bytes;
  struct Case {
    const char* name;
    std::function<void()> arrange;  // lays out the folder
    bool unprivileged;              // run as a user that file permissions apply to
    std::string message;
    std::optional<Bytes> workingAfter;  // what the working copy holds afterwards
  };
  auto writeChosen = [&] { ASSERT_TRUE(reliability::WriteFile(chosen, valid)); };
  const Case cases[] = {
      {"missing file", [] {}, false,
       "Error reading file: open " + chosen + ": no such file or directory", std::nullopt},
      {"directory instead of a file", [&] { std::filesystem::create_directory(chosen); }, false,
       "Error reading file: read " + chosen + ": is a directory", std::nullopt},
      {"file without read permission",
       [&] {
         writeChosen();
         ::chmod(chosen.c_str(), 0200);
       },
       true, "Error reading file: open " + chosen + ": permission denied", std::nullopt},
      {"folder without write permission",
       [&] {
         writeChosen();
         ::chmod(dir.path().c_str(), 0555);
       },
       true, "Error reading file: open " + working + ": permission denied", std::nullopt},
      {"working copy is not a database",
       [&] {
         writeChosen();
         ASSERT_TRUE(reliability::WriteFile(working, Text("not a database at all")));
       },
       false, kHeaderMessage, Text("not a database at all")},
      {"working copy is a directory",
       [&] {
         writeChosen();
         std::filesystem::create_directory(working);
       },
       false, "Error reading file: read " + working + ": is a directory", std::nullopt},
      {"working copy without read permission",
       [&] {
         writeChosen();
         ASSERT_TRUE(reliability::WriteFile(working, valid));
         ::chmod(working.c_str(), 0200);
       },
       true, "Error reading file: open " + working + ": permission denied", valid},
  };
  std::string notChecked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(dir.path().c_str(), 0755);
    for (const std::string& name : dir.Names()) std::filesystem::remove_all(dir.File(name));
    c.arrange();
    const Snapshot before = Snapshot::Of(chosen);
    std::string message;
    if (c.unprivileged) {
      // Root reads and writes anything: the load runs as an unprivileged user instead.
      const auto r = reliability::RunInChild(reliability::DropRoot, [&] {
        const auto outcome = functions::PlayerDatabase::Open(chosen);
        return outcome.error ? outcome.error->message : std::string();
      });
      if (r.exited && r.status == 77) {
        notChecked += std::string(" \"") + c.name + "\"";
        continue;
      }
      ASSERT_TRUE(r.exited && r.status == 0) << r.log;
      message = r.text;
    } else {
      const auto outcome = functions::PlayerDatabase::Open(chosen);
      message = outcome.error ? outcome.error->message : "";
    }
    Check(message, c.message);
    EXPECT_TRUE(Snapshot::Of(chosen) == before) << "the chosen file was written";
    ::chmod(dir.path().c_str(), 0755);
    if (c.workingAfter) {
      ::chmod(working.c_str(), 0644);
      EXPECT_EQ(reliability::Bytes(working), c.workingAfter);
    } else if (std::filesystem::is_regular_file(working)) {
      ADD_FAILURE() << "a working copy was made";
    }
    // Nothing else appeared in the folder, such as a temporary file.
    for (const std::string& name : dir.Names()) {
      EXPECT_TRUE(name == "league.fdi" || name == "league_updated.fdi") << name;
    }
  }
  if (!notChecked.empty()) {
    GTEST_SKIP() << "cannot drop root privileges (setuid 65534), so these cases were not "
                    "checked:"
                 << notChecked;
  }
}

}  // namespace
