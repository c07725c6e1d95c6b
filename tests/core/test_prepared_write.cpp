// Writes split in two for the editor's worker threads: the file written first without touching
// the loaded data, then the loaded data following it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "format/writer.h"
#include "gen/generator.h"
#include "sys/safe_write.h"
#include "temp_dir.h"

namespace {

using functions::PlayerDatabase;
using functions::RecordWrite;
using models::Bytes;
using models::Player;

// Checks that a write split into PrepareWrite and CommitWrite ends with the same file and loaded
// data as one WriteRecords call. PrepareWrite takes pairs of position and record bytes and writes
// the working copy; CommitWrite then brings the loaded image in line with it. The commit is
// refused when the prepare found the file changed on disk, or when the document was written to in
// between. Each test starts from its own freshly opened database.
class PreparedWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testgen::Generate(testgen::Options::Awkward(11, 200));
    chosen_ = dir_.File("players.fdi");
    ASSERT_TRUE(testgen::WriteDatabase(chosen_, db_.bytes));
    auto open = PlayerDatabase::Open(chosen_);
    ASSERT_TRUE(open.database) << (open.error ? open.error->message : "");
    doc_ = std::move(open.database);
    // The error is what tests true here, so ASSERT_FALSE means success, as it does for
    // WriteRecords and CommitWrite. PrepareWrite reads the other way round: true means it has a
    // result to commit.
    ASSERT_FALSE(doc_->FindChanges());
  }

  // The record at `position` with its Speed set to `speed`.
  RecordWrite WithSpeed(std::size_t position, std::int64_t speed) const {
    // A copy is edited, so the document keeps its old Speed. The write carries the whole
    // re-encoded record, not the single changed byte.
    Player p = doc_->PlayerAt(position);
    p.Speed = speed;
    return {position, functions::CreatePlayerBytes(p)};
  }

  Bytes Loaded() const { return Bytes(doc_->Image().begin(), doc_->Image().end()); }

  TempDir dir_;
  testgen::Database db_;
  std::string chosen_;
  std::unique_ptr<PlayerDatabase> doc_;
};

// The commit of a few records copies them into the loaded image; that of many swaps in the
// image, index and marks made beside the write. Either way the document ends as WriteRecords
// leaves a twin of it.
TEST_F(PreparedWriteTest, WritesTheFileFirstAndTheLoadedDataOnCommit) {
  const std::size_t last = doc_->Count() - 1;
  struct Case {
    const char* name;
    std::vector<RecordWrite> writes;
    bool swaps;
  };
  std::vector<Case> cases;
  // Out of file order, the first and last records, and one record twice (the later counts).
  cases.push_back({"a few records",
                   {WithSpeed(last, 3), WithSpeed(7, 1), WithSpeed(0, 2), WithSpeed(7, 4)},
                   false});
  Case many{"every other record, one of them back as it was", {}, true};
  for (std::size_t i = last + 1; i-- > 0;) {
    if (i % 2 == 0) many.writes.push_back(WithSpeed(i, (doc_->PlayerAt(i).Speed + 1) % 100));
  }
  many.writes.push_back({10, Bytes(doc_->Record(10).begin(), doc_->Record(10).end())});
  cases.push_back(std::move(many));

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case from a fresh working copy.
    std::remove(doc_->WorkingPath().c_str());
    SetUp();
    // What WriteRecords makes of the same writes, on a copy of its own.
    TempDir twinDir;
    const std::string twin = twinDir.File("players.fdi");
    ASSERT_TRUE(testgen::WriteDatabase(twin, db_.bytes));
    auto other = PlayerDatabase::Open(twin).database;
    ASSERT_TRUE(other);
    ASSERT_FALSE(other->FindChanges());
    ASSERT_FALSE(other->WriteRecords(c.writes));

    const Bytes before = Loaded();
    auto prepared = doc_->PrepareWrite(c.writes);
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_FALSE(prepared->changedOnDisk);
    EXPECT_EQ(prepared->Swaps(), c.swaps);
    EXPECT_EQ(Slurp(doc_->WorkingPath()), Slurp(other->WorkingPath()));
    EXPECT_EQ(Loaded(), before) << "the loaded data waits for the commit";
    EXPECT_FALSE(doc_->IsChanged(last));

    ASSERT_FALSE(doc_->CommitWrite(*prepared));
    EXPECT_EQ(Loaded(), Slurp(doc_->WorkingPath()));
    EXPECT_EQ(doc_->PlayerAt(last).Speed, other->PlayerAt(last).Speed);
    ASSERT_EQ(doc_->Count(), other->Count());
    for (std::size_t i = 0; i < doc_->Count(); ++i) {
      EXPECT_EQ(doc_->IsChanged(i), other->IsChanged(i)) << i;
      EXPECT_EQ(std::memcmp(&doc_->Entry(i), &other->Entry(i), sizeof(doc_->Entry(i))), 0) << i;
    }
    EXPECT_TRUE(doc_->ChangesKnown());
    EXPECT_EQ(doc_->ChangedCount(), other->ChangedCount());
    EXPECT_GT(doc_->ChangedCount(), 0u);
    // A swap hands back what it replaced, for the caller to free.
    if (c.swaps) {
      EXPECT_EQ(*prepared->image, before);
    }
  }
}

TEST_F(PreparedWriteTest, AWriteOfMostPlayersKeepsTheNamesAndTheIndexRight) {
  (void)doc_->Names();
  std::vector<RecordWrite> writes;
  for (std::size_t i = 0; i < doc_->Count(); ++i) {
    Player p = doc_->PlayerAt(i);
    p.SurName = std::string(p.SurName.size(), 'Q');
    p.Speed = (p.Speed + 1) % 100;
    p.Nationality = "FRANCIA";
    writes.push_back({i, functions::CreatePlayerBytes(p)});
  }
  auto prepared = doc_->PrepareWrite(writes);
  ASSERT_TRUE(prepared);
  ASSERT_FALSE(doc_->CommitWrite(*prepared));
  // The entries made beside the write are those of reading the written file afresh.
  auto fresh = PlayerDatabase::Read(doc_->WorkingPath());
  ASSERT_TRUE(fresh);
  ASSERT_EQ((*fresh)->Count(), doc_->Count());
  for (std::size_t i = 0; i < doc_->Count(); ++i) {
    EXPECT_EQ(doc_->Names().SurName(i), doc_->PlayerAt(i).SurName) << i;
    EXPECT_EQ(std::memcmp(&doc_->Entry(i), &(*fresh)->Entry(i), sizeof(doc_->Entry(i))), 0) << i;
  }
}

TEST_F(PreparedWriteTest, RefusesWhatWriteRecordsRefusesAndWritesNothing) {
  const Bytes file = Slurp(doc_->WorkingPath());
  // Each list opens with a valid write, so the unchanged file also shows that one bad entry holds
  // back the good ones beside it.
  const std::vector<std::vector<RecordWrite>> refused = {
      {WithSpeed(1, 5), {2, Bytes(3, 0)}},     // a record of another length
      {WithSpeed(1, 5), {doc_->Count(), {}}},  // no such player
  };
  for (const auto& writes : refused) {
    EXPECT_FALSE(doc_->PrepareWrite(writes));
    EXPECT_EQ(Slurp(doc_->WorkingPath()), file);
  }
  // A database from Read, unlike one from Open, refuses even a valid write.
  auto read = PlayerDatabase::Read(chosen_);
  ASSERT_TRUE(read);
  EXPECT_FALSE((*read)->PrepareWrite({WithSpeed(1, 5)}));
}

TEST_F(PreparedWriteTest, LeavesAnotherProgramsChangesToTheOwningThread) {
  Bytes file = Slurp(doc_->WorkingPath());
  const auto& e = doc_->Entry(5);
  // Flips the lowest bit of player 5's Speed, which lies 18 bytes before the record's end. The
  // test itself writes player 3, so both changes can stand together afterwards.
  file[e.Start() + e.length - 18] ^= 0x01;
  ASSERT_FALSE(functions::WriteFileAtomic(doc_->WorkingPath(), file));
  auto prepared = doc_->PrepareWrite({WithSpeed(3, 9)});
  ASSERT_TRUE(prepared);
  EXPECT_TRUE(prepared->changedOnDisk);
  EXPECT_EQ(Slurp(doc_->WorkingPath()), file);
  EXPECT_TRUE(doc_->CommitWrite(*prepared));
  // The whole write, done where the document lives, takes the other change in.
  ASSERT_FALSE(doc_->WriteRecords({{WithSpeed(3, 9)}}));
  EXPECT_EQ(doc_->PlayerAt(3).Speed, 9);
  EXPECT_EQ(Loaded(), Slurp(doc_->WorkingPath()));
}

TEST_F(PreparedWriteTest, ACommitAfterTheDocumentChangedIsRefused) {
  std::vector<RecordWrite> every;
  // All but the record written meanwhile, which would refuse that write.
  for (std::size_t i = 0; i < doc_->Count(); ++i) {
    if (i != 4) every.push_back(WithSpeed(i, 9));
  }
  for (const auto& writes : {std::vector<RecordWrite>{WithSpeed(3, 9)}, every}) {
    SCOPED_TRACE(writes.size());
    auto prepared = doc_->PrepareWrite(writes);
    ASSERT_TRUE(prepared);
    ASSERT_FALSE(doc_->WriteRecords({{WithSpeed(4, 8)}}));
    const Bytes loaded = Loaded();
    const auto revision = doc_->Revision();
    EXPECT_TRUE(doc_->CommitWrite(*prepared));
    EXPECT_EQ(Loaded(), loaded);
    EXPECT_EQ(doc_->Revision(), revision);
  }
}

}  // namespace
