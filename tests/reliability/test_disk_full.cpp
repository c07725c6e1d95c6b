// Saving and exporting into a file that cannot grow: a child process runs the save or the
// export under RLIMIT_FSIZE (with SIGXFSZ ignored, so write() fails with EFBIG as on a full
// disk). The failure reaches the caller, the previous file is left byte for byte, and no
// temporary file stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "child_process.h"
#include "csv/csv.h"
#include "csv/csv_listed.h"
#include "document/document.h"
#include "gen/generator.h"

using models::Bytes;
using models::Player;
using reliability::ChildResult;
using reliability::ScratchDir;
using reliability::Snapshot;

namespace {

// Child setup: files may not grow past `limit` bytes.
std::function<bool()> FileSizeLimit(rlim_t limit) {
  return [limit] {
    const struct rlimit rl = {limit, limit};
    return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &rl) == 0;
  };
}

struct Limit {
  const char* name;
  double fraction;  // of the size the new file needs
  bool fits;        // whether the new file fits under the limit
};

const Limit kLimits[] = {
    {"nothing can be written", 0.0, false}, {"a few bytes", 0.001, false},
    {"half of the file", 0.5, false},       {"one byte short", -1.0, false},
    {"the new file just fits", 1.0, true},
};

rlim_t LimitFor(const Limit& l, std::size_t needed) {
  if (l.fraction < 0) return needed - 1;
  return static_cast<rlim_t>(static_cast<double>(needed) * l.fraction);
}

TEST(DiskFull, SaveFailsAndKeepsTheWorkingCopy) {
  const auto db = testgen::Generate({.seed = 21, .players = 60});

  for (const Limit& l : kLimits) {
    SCOPED_TRACE(l.name);
    ScratchDir dir;
    const std::string chosen = dir.File("db.fdi");
    const std::string path = dir.File("db_updated.fdi");
    ASSERT_TRUE(reliability::WriteFile(chosen, db.bytes));
    // Opened as the editor opens it, with room to spare: the working copy is made here.
    auto opened = functions::PlayerDatabase::Open(chosen);
    ASSERT_FALSE(opened.error.has_value()) << opened.error->message;
    functions::PlayerDatabase& database = *opened.database;
    Player edited = database.PlayerAt(10);
    edited.Speed = 1;
    edited.FullName = std::string(static_cast<std::size_t>(edited.FullNameDigits), 'Z');
    const Snapshot before = Snapshot::Of(path);

    const ChildResult r = reliability::RunInChild(FileSizeLimit(LimitFor(l, db.bytes.size())), [&] {
      const auto err = database.SavePlayer(10, edited);
      return err ? err->message : std::string("saved");
    });
    ASSERT_TRUE(r.exited && r.status == 0) << "child status " << r.status << "\n" << r.log;
    // The chosen file, the working copy, and the lock file that serialises its writers.
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{".db_updated.fdi.lock", "db.fdi", "db_updated.fdi"}));
    if (l.fits) {
      EXPECT_EQ(r.text, "saved");
      EXPECT_NE(Snapshot::Of(path).bytes, before.bytes);
      continue;
    }
    EXPECT_EQ(r.text.rfind("error writing updated file: write ", 0), 0u) << r.text;
    EXPECT_NE(r.text.find(": file too large"), std::string::npos) << r.text;
    EXPECT_TRUE(Snapshot::Of(path) == before) << "the working copy changed";
  }
}

TEST(DiskFull, CsvExportFailsVisiblyAndKeepsThePreviousFile) {
  const auto db = testgen::Generate({.seed = 22, .players = 60});
  ScratchDir source;
  const std::string path = source.File("league.fdi");
  ASSERT_TRUE(reliability::WriteFile(path, db.bytes));
  auto database = functions::PlayerDatabase::Read(path);
  ASSERT_TRUE(database.ok()) << database.error().message;
  std::string text;
  ASSERT_FALSE(functions::WriteCsv(**database, [&text](std::string_view piece) {
    text += piece;
    return functions::Status{};
  }));
  const std::size_t needed = text.size();
  // The previous export differs from the new one.
  std::string previous = text;
  previous.back() = ' ';

  for (const Limit& l : kLimits) {
    SCOPED_TRACE(l.name);
    ScratchDir dir;
    const std::string csv = dir.File("league.fdi.csv");
    ASSERT_TRUE(reliability::WriteFile(
        csv, {reinterpret_cast<const std::uint8_t*>(previous.data()), previous.size()}));
    const Snapshot before = Snapshot::Of(csv);

    const ChildResult r = reliability::RunInChild(FileSizeLimit(LimitFor(l, needed)), [&] {
      const auto err = functions::ExportToCsv((*database)->Players(), csv);
      return err ? err->message : std::string("exported");
    });
    ASSERT_TRUE(r.exited && r.status == 0) << "child status " << r.status << "\n" << r.log;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"league.fdi.csv"});
    if (l.fits) {
      EXPECT_EQ(r.text, "exported");
      EXPECT_NE(r.log.find("CSV file exported to: " + csv), std::string::npos) << r.log;
      continue;
    }
    EXPECT_NE(r.text.find(": file too large"), std::string::npos) << r.text;
    EXPECT_NE(r.log.find("Error writing CSV file: " + r.text + "\n"), std::string::npos) << r.log;
    EXPECT_TRUE(Snapshot::Of(csv) == before) << "the previous CSV changed";
  }
}

// The first opening copies the chosen file; a copy that cannot be written in full must not be
// left behind, or the next opening would load a cut-off database as the working copy.
TEST(DiskFull, WorkingCopyIsMadeWholeOrNotAtAll) {
  const auto db = testgen::Generate({.seed = 23, .players = 60});
  for (const Limit& l : kLimits) {
    SCOPED_TRACE(l.name);
    ScratchDir dir;
    const std::string chosen = dir.File("league.fdi");
    const std::string working = dir.File("league_updated.fdi");
    ASSERT_TRUE(reliability::WriteFile(chosen, db.bytes));
    const Snapshot before = Snapshot::Of(chosen);

    const ChildResult r = reliability::RunInChild(FileSizeLimit(LimitFor(l, db.bytes.size())), [&] {
      const auto outcome = functions::PlayerDatabase::Open(chosen);
      return outcome.error ? outcome.error->message : std::string("loaded");
    });
    ASSERT_TRUE(r.exited && r.status == 0) << "child status " << r.status << "\n" << r.log;
    EXPECT_TRUE(Snapshot::Of(chosen) == before) << "the chosen file changed";
    if (l.fits) {
      EXPECT_EQ(r.text, "loaded");
      EXPECT_EQ(reliability::Bytes(working), std::optional<Bytes>(db.bytes));
      continue;
    }
    EXPECT_EQ(r.text, "Error reading file: write " + working + ": file too large");
    // The chosen file, and the lock file of the working copy's writers.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{".league_updated.fdi.lock", "league.fdi"}));
    // With room again, the next opening makes the copy and loads every player.
    const auto retry = functions::PlayerDatabase::Open(chosen);
    EXPECT_FALSE(retry.error.has_value());
    ASSERT_NE(retry.database, nullptr);
    EXPECT_EQ(retry.database->Count(), db.expected.size());
  }
}

}  // namespace
