// Writes split in two for the editor's worker threads: the file written first without touching
// the loaded data, then the loaded data following it.

#include <gtest/gtest.h>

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

class PreparedWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testgen::Generate(testgen::Options::Awkward(11, 200));
    chosen_ = dir_.File("players.fdi");
    ASSERT_TRUE(testgen::WriteDatabase(chosen_, db_.bytes));
    auto open = PlayerDatabase::Open(chosen_);
    ASSERT_TRUE(open.database) << (open.error ? open.error->message : "");
    doc_ = std::move(open.database);
    ASSERT_FALSE(doc_->FindChanges());
  }

  // The record at `position` with its Speed set to `speed`.
  RecordWrite WithSpeed(std::size_t position, std::int64_t speed) const {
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

TEST_F(PreparedWriteTest, WritesTheFileFirstAndTheLoadedDataOnCommit) {
  // Out of file order, the first and last records, and one record twice (the later counts).
  const std::size_t last = doc_->Count() - 1;
  std::vector<RecordWrite> writes = {WithSpeed(last, 3), WithSpeed(7, 1), WithSpeed(0, 2),
                                     WithSpeed(7, 4)};
  // What WriteRecords makes of the same writes, on a copy of its own.
  TempDir twinDir;
  const std::string twin = twinDir.File("players.fdi");
  ASSERT_TRUE(testgen::WriteDatabase(twin, db_.bytes));
  auto other = PlayerDatabase::Open(twin).database;
  ASSERT_TRUE(other);
  ASSERT_FALSE(other->FindChanges());
  ASSERT_FALSE(other->WriteRecords(writes));

  const Bytes before = Loaded();
  auto prepared = doc_->PrepareWrite(writes);
  ASSERT_TRUE(prepared) << prepared.error().message;
  EXPECT_FALSE(prepared->changedOnDisk);
  EXPECT_EQ(Slurp(doc_->WorkingPath()), Slurp(other->WorkingPath()));
  EXPECT_EQ(Loaded(), before) << "the loaded data waits for the commit";
  EXPECT_FALSE(doc_->IsChanged(7));

  ASSERT_FALSE(doc_->CommitWrite(*prepared));
  EXPECT_EQ(Loaded(), Slurp(doc_->WorkingPath()));
  EXPECT_EQ(doc_->PlayerAt(7).Speed, 4);
  EXPECT_EQ(doc_->PlayerAt(0).Speed, 2);
  EXPECT_EQ(doc_->PlayerAt(last).Speed, 3);
  EXPECT_TRUE(doc_->IsChanged(7));
  EXPECT_EQ(doc_->ChangedCount(), other->ChangedCount());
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
  const std::vector<std::vector<RecordWrite>> refused = {
      {WithSpeed(1, 5), {2, Bytes(3, 0)}},     // a record of another length
      {WithSpeed(1, 5), {doc_->Count(), {}}},  // no such player
  };
  for (const auto& writes : refused) {
    EXPECT_FALSE(doc_->PrepareWrite(writes));
    EXPECT_EQ(Slurp(doc_->WorkingPath()), file);
  }
  auto read = PlayerDatabase::Read(chosen_);
  ASSERT_TRUE(read);
  EXPECT_FALSE((*read)->PrepareWrite({WithSpeed(1, 5)}));
}

TEST_F(PreparedWriteTest, LeavesAnotherProgramsChangesToTheOwningThread) {
  Bytes file = Slurp(doc_->WorkingPath());
  const auto& e = doc_->Entry(5);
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
  auto prepared = doc_->PrepareWrite({WithSpeed(3, 9)});
  ASSERT_TRUE(prepared);
  ASSERT_FALSE(doc_->WriteRecords({{WithSpeed(4, 8)}}));
  const Bytes loaded = Loaded();
  EXPECT_TRUE(doc_->CommitWrite(*prepared));
  EXPECT_EQ(Loaded(), loaded);
}

}  // namespace
