// The document against its original: which players differ, kept up to date by every write
// and by other programs' saves, an original that cannot be used, and bulk edits planned under
// the checks of a save.

#include <gtest/gtest.h>

#include <filesystem>

#include "document/bulk_edit.h"
#include "document/document.h"
#include "format/rules.h"
#include "format/writer.h"
#include "gen/generator.h"
#include "sys/files.h"
#include "temp_dir.h"

namespace {

using functions::PlayerDatabase;
using models::Bytes;
using models::Player;

class ChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testgen::Generate(testgen::Options::Awkward(5, 80));
    chosen_ = dir_.File("players.fdi");
    ASSERT_TRUE(testgen::WriteDatabase(chosen_, db_.bytes));
    PlayerDatabase::OpenOutcome open = PlayerDatabase::Open(chosen_);
    ASSERT_FALSE(open.error);
    doc_ = std::move(open.database);
  }
  std::vector<std::size_t> Changed() const {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < doc_->Count(); ++i) {
      if (doc_->IsChanged(i)) changed.push_back(i);
    }
    EXPECT_EQ(changed.size(), doc_->ChangedCount());
    return changed;
  }
  Bytes Edited(std::size_t position, std::int64_t speed) const {
    Player p = doc_->PlayerAt(position);
    p.Speed = speed;
    return functions::CreatePlayerBytes(p);
  }

  TempDir dir_;
  testgen::Database db_;
  std::string chosen_;
  std::unique_ptr<PlayerDatabase> doc_;
};

TEST_F(ChangesTest, TheChangedPlayersFollowEveryWriteAndOtherProgramsSaves) {
  EXPECT_FALSE(doc_->ChangesKnown());
  EXPECT_FALSE(doc_->IsChanged(0));
  ASSERT_FALSE(doc_->FindChanges());
  EXPECT_TRUE(Changed().empty());

  Player p = doc_->PlayerAt(3);
  p.Speed = p.Speed == 1 ? 2 : 1;
  ASSERT_FALSE(doc_->SavePlayer(3, p));
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{3}));

  // Several records in one write, one of them put back as it was.
  ASSERT_FALSE(doc_->WriteRecords(std::vector<functions::RecordWrite>{
      {3, *doc_->OriginalRecord(3)}, {7, Edited(7, 1)}, {40, Edited(40, 2)}}));
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{7, 40}));

  // Another program changes player 20 and restores player 40 on disk; the next write takes
  // both in.
  Bytes theirs = Slurp(doc_->WorkingPath());
  const auto copy = [&](std::size_t position, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(),
              theirs.begin() + static_cast<std::ptrdiff_t>(doc_->Entry(position).Start()));
  };
  copy(20, Edited(20, 3));
  copy(40, *doc_->OriginalRecord(40));
  ASSERT_FALSE(functions::WriteFileAtomic(doc_->WorkingPath(), theirs));
  ASSERT_FALSE(
      doc_->WriteRecords(std::vector<functions::RecordWrite>{{7, *doc_->OriginalRecord(7)}}));
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{20}));
}

TEST_F(ChangesTest, AnOriginalThatCannotBeUsedLeavesTheChangesUnknown) {
  // Players elsewhere: another database under the chosen name.
  const testgen::Database other = testgen::Generate({.seed = 9, .players = 80});
  ASSERT_TRUE(testgen::WriteDatabase(chosen_, other.bytes));
  functions::Status error = doc_->FindChanges();
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("does not hold the players"), std::string::npos);
  EXPECT_FALSE(doc_->ChangesKnown());
  EXPECT_EQ(doc_->ChangedCount(), 0u);

  // Gone: a fresh document reads it at the first need.
  PlayerDatabase::OpenOutcome open = PlayerDatabase::Open(chosen_);
  ASSERT_TRUE(open.database);
  ASSERT_TRUE(std::filesystem::remove(chosen_));
  error = open.database->FindChanges();
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("error reading original file"), std::string::npos);
  // Writes go on without marks.
  ASSERT_FALSE(open.database->WriteRecords(
      std::vector<functions::RecordWrite>{{1, [&] {
                                             Player p = open.database->PlayerAt(1);
                                             p.Speed = p.Speed == 1 ? 2 : 1;
                                             return functions::CreatePlayerBytes(p);
                                           }()}}));
  EXPECT_FALSE(open.database->IsChanged(1));
}

TEST_F(ChangesTest, ABulkPlanWritesOnlyThePlayersItChangesAndNamesARefusal) {
  std::vector<std::size_t> all(doc_->Count());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const functions::EditableField* speed = functions::FindEditableField("Speed");
  const functions::EditableField* number = functions::FindEditableField("Number");

  // Raising by 99 sets every rating to 99: players already there get no write.
  const functions::BulkPlan raised =
      functions::PlanBulkEdit(*doc_, all, {speed, functions::BulkEdit::Mode::kAdd, {}, 99});
  ASSERT_FALSE(raised.refusal) << *raised.refusal;
  std::size_t at99 = 0;
  for (std::size_t i : all) {
    if (doc_->PlayerAt(i).Speed == 99) ++at99;
  }
  EXPECT_EQ(raised.writes.size(), all.size() - at99);
  for (const functions::RecordWrite& w : raised.writes) {
    Player p = doc_->PlayerAt(w.position);
    p.Speed = 99;
    EXPECT_EQ(w.bytes, functions::CreatePlayerBytes(p)) << w.position;
  }
  const functions::BulkPlan lowered =
      functions::PlanBulkEdit(*doc_, all, {speed, functions::BulkEdit::Mode::kAdd, {}, -99});
  ASSERT_FALSE(lowered.refusal);
  for (const functions::RecordWrite& w : lowered.writes) {
    EXPECT_GT(doc_->PlayerAt(w.position).Speed, 0) << w.position;
  }

  const functions::BulkPlan bad =
      functions::PlanBulkEdit(*doc_, all, {number, functions::BulkEdit::Mode::kSet, "256", 0});
  ASSERT_TRUE(bad.refusal);
  EXPECT_TRUE(bad.writes.empty());
  const functions::BulkPlan notRating =
      functions::PlanBulkEdit(*doc_, all, {number, functions::BulkEdit::Mode::kAdd, {}, 1});
  ASSERT_TRUE(notRating.refusal);
  EXPECT_EQ(notRating.refusal->message, "only a rating can be raised or lowered by a number");
}

TEST_F(ChangesTest, ABulkDayThatSomeMonthLacksIsRefusedNamingThePlayer) {
  std::vector<std::size_t> all(doc_->Count());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const functions::EditableField* day = functions::FindEditableField("DayOfBirth");
  // Day 31 on everyone: the first player born in a short month stops the plan.
  std::size_t shortMonth = all.size();
  for (std::size_t i : all) {
    const Player p = doc_->PlayerAt(i);
    if (!functions::DateExists(p.Year1OfBirth, p.MonthOfBirth, 31)) {
      shortMonth = i;
      break;
    }
  }
  ASSERT_LT(shortMonth, all.size())
      << "the generated database needs a player born in a short month";
  const functions::BulkPlan plan =
      functions::PlanBulkEdit(*doc_, all, {day, functions::BulkEdit::Mode::kSet, "31", 0});
  ASSERT_TRUE(plan.refusal);
  EXPECT_TRUE(plan.writes.empty());
  EXPECT_EQ(plan.refusal->message.rfind(
                "#" + std::to_string(shortMonth) + " " + doc_->IdAt(shortMonth), 0),
            0u)
      << *plan.refusal;
  EXPECT_NE(plan.refusal->message.find("This date does not exist"), std::string::npos)
      << *plan.refusal;
  // Day 28 exists in every month.
  const functions::BulkPlan fine =
      functions::PlanBulkEdit(*doc_, all, {day, functions::BulkEdit::Mode::kSet, "28", 0});
  EXPECT_FALSE(fine.refusal) << *fine.refusal;
}

}  // namespace
