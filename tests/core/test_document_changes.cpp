// The document against its original: which players differ, kept up to date by every write
// and by other programs' saves, an original that cannot be used, and bulk edits planned under
// the checks of a save.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "document/bulk_edit.h"
#include "document/document.h"
#include "format/rules.h"
#include "format/writer.h"
#include "gen/generator.h"
#include "patch/compare.h"
#include "sys/files.h"
#include "sys/paths.h"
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

TEST_F(ChangesTest, MarksAgainstAnotherDatabaseFollowEveryWriteUntilTheOriginalIsBack) {
  ASSERT_FALSE(doc_->FindChanges());
  // Another database: this one with player 5 changed, its records in another order.
  Bytes other = Slurp(chosen_);
  const Bytes five = Edited(5, doc_->PlayerAt(5).Speed == 9 ? 8 : 9);
  std::copy(five.begin(), five.end(),
            other.begin() + static_cast<std::ptrdiff_t>(doc_->Entry(5).Start()));
  const std::string otherPath = dir_.File("release.fdi");
  ASSERT_FALSE(functions::WriteFileAtomic(otherPath, other));
  auto read = PlayerDatabase::Read(otherPath);
  ASSERT_TRUE(read);
  auto base = functions::PairedBase(std::shared_ptr<const PlayerDatabase>(std::move(*read)), *doc_,
                                    otherPath);
  EXPECT_EQ(base->onlyInBase, 0u);

  // A base paired with another list is refused.
  auto wrong = std::make_shared<functions::ComparisonBase>(*base);
  wrong->pairedWith.pop_back();
  EXPECT_FALSE(doc_->CompareWithBase(wrong));

  functions::Result<functions::ChangeMarks> marks = doc_->CompareWithBase(base);
  ASSERT_TRUE(marks);
  doc_->InstallChanges(std::move(*marks));
  ASSERT_NE(doc_->ComparedWith(), nullptr);
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{5}));
  const auto compared = doc_->ComparedRecord(5);
  ASSERT_TRUE(compared && *compared);
  EXPECT_EQ(**compared, five);

  // A write in one go, and one prepared on the side and committed.
  ASSERT_FALSE(
      doc_->WriteRecords(std::vector<functions::RecordWrite>{{5, five}, {7, Edited(7, 1)}}));
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{7}));
  auto prepared = doc_->PrepareWrite({{9, Edited(9, 2)}});
  ASSERT_TRUE(prepared);
  ASSERT_FALSE(doc_->CommitWrite(*prepared));
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{7, 9}));
  // Another program's save, taken in by the next write, is compared with the same database.
  Bytes theirs = Slurp(doc_->WorkingPath());
  const Bytes twenty = Edited(20, 3);
  std::copy(twenty.begin(), twenty.end(),
            theirs.begin() + static_cast<std::ptrdiff_t>(doc_->Entry(20).Start()));
  ASSERT_FALSE(functions::WriteFileAtomic(doc_->WorkingPath(), theirs));
  ASSERT_FALSE(doc_->WriteRecords(std::vector<functions::RecordWrite>{{7, Edited(7, 1)}}));
  EXPECT_NE(doc_->ComparedWith(), nullptr);
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{7, 9, 20}));

  // Back to the original, which player 5 now differs from.
  marks = doc_->CompareWithOriginal();
  ASSERT_TRUE(marks);
  doc_->InstallChanges(std::move(*marks));
  EXPECT_EQ(doc_->ComparedWith(), nullptr);
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{5, 7, 9, 20}));
  EXPECT_EQ(**doc_->ComparedRecord(5), *doc_->OriginalRecord(5));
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

// The players whose records differ between the generated original and `file`.
std::vector<std::size_t> Differing(const PlayerDatabase& doc, const Bytes& original) {
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < doc.Count(); ++i) {
    const auto record = doc.Record(i);
    if (!std::equal(record.begin(), record.end(),
                    original.begin() + static_cast<std::ptrdiff_t>(doc.Entry(i).Start()))) {
      differing.push_back(i);
    }
  }
  return differing;
}

TEST_F(ChangesTest, AWorkingCopyReopenedIsComparedInPiecesOfAnySize) {
  // Saved edits in the working copy, some of them in alternate-marker records, then the file
  // opened again: its marks come from the comparison alone.
  std::vector<functions::RecordWrite> writes;
  for (std::size_t i = 0; i < doc_->Count(); i += 9) {
    writes.push_back({i, Edited(i, doc_->PlayerAt(i).Speed == 5 ? 6 : 5)});
  }
  // The list ends with the alternate-marker records.
  const std::size_t last = doc_->Count() - 1;
  if (last % 9 != 0)
    writes.push_back({last, Edited(last, doc_->PlayerAt(last).Speed == 5 ? 6 : 5)});
  ASSERT_FALSE(doc_->WriteRecords(writes));
  PlayerDatabase::OpenOutcome open = PlayerDatabase::Open(chosen_);
  ASSERT_FALSE(open.error);
  doc_ = std::move(open.database);
  const std::vector<std::size_t> want = Differing(*doc_, db_.bytes);
  ASSERT_EQ(want.size(), writes.size());
  bool alternate = false;
  for (std::size_t i : want) alternate = alternate || doc_->Entry(i).alternate != 0;
  ASSERT_TRUE(alternate) << "the edits need an alternate-marker record";

  // Pieces smaller than a record, cutting records anywhere, and larger than the file.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{200},
                                  std::size_t{1000}, std::size_t{1} << 22}) {
    const bool knownBefore = doc_->ChangesKnown();
    std::vector<std::uint64_t> done;
    std::uint64_t total = 0;
    functions::Result<functions::ChangeMarks> marks = doc_->CompareWithOriginal(
        [&](std::uint64_t d, std::uint64_t t) {
          done.push_back(d);
          total = t;
          return true;
        },
        piece);
    ASSERT_TRUE(marks) << marks.error();
    EXPECT_EQ(marks->ChangedCount(), want.size()) << "pieces of " << piece;
    // Computing changes nothing in the document.
    EXPECT_EQ(doc_->ChangesKnown(), knownBefore);
    EXPECT_EQ(total, db_.bytes.size());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), total);
    doc_->InstallChanges(std::move(*marks));
    EXPECT_EQ(Changed(), want) << "pieces of " << piece;
  }

  // Reverting every changed row, read in one pass, clears the marks.
  functions::Result<std::vector<Bytes>> originals = doc_->OriginalRecords(want);
  ASSERT_TRUE(originals) << originals.error();
  std::vector<functions::RecordWrite> reverts;
  for (std::size_t k = 0; k < want.size(); ++k) reverts.push_back({want[k], (*originals)[k]});
  ASSERT_FALSE(doc_->WriteRecords(reverts));
  EXPECT_TRUE(Changed().empty());
  EXPECT_EQ(Slurp(doc_->WorkingPath()), db_.bytes);
}

TEST_F(ChangesTest, OriginalRecordsComeInTheOrderAskedWhateverTheirPlaceInTheFile) {
  std::vector<std::size_t> positions;
  for (std::size_t i = doc_->Count(); i-- > 0;) positions.push_back(i);
  positions.push_back(3);  // twice
  functions::Result<std::vector<Bytes>> originals = doc_->OriginalRecords(positions);
  ASSERT_TRUE(originals) << originals.error();
  ASSERT_EQ(originals->size(), positions.size());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const functions::RecordIndexEntry& e = doc_->Entry(positions[k]);
    const auto from = db_.bytes.begin() + static_cast<std::ptrdiff_t>(e.Start());
    EXPECT_EQ((*originals)[k], Bytes(from, from + e.length)) << positions[k];
  }
  EXPECT_TRUE((*doc_->OriginalRecords({})).empty());
  const std::size_t beyond[] = {0, doc_->Count()};
  functions::Result<std::vector<Bytes>> refused = doc_->OriginalRecords(beyond);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "no player at list position " + std::to_string(doc_->Count()));
}

TEST_F(ChangesTest, ACancelledComparisonLeavesTheDocumentAsItWas) {
  ASSERT_FALSE(doc_->FindChanges());
  ASSERT_FALSE(doc_->SavePlayer(2, [&] {
    Player p = doc_->PlayerAt(2);
    p.Speed = p.Speed == 1 ? 2 : 1;
    return p;
  }()));
  // Cancelled at the first piece, and at the very end.
  for (const int calls : {1, 0}) {
    int seen = 0;
    const functions::Result<functions::ChangeMarks> marks = doc_->CompareWithOriginal(
        [&](std::uint64_t done, std::uint64_t total) {
          ++seen;
          return calls == 0 ? done < total : seen < calls;
        },
        64);
    ASSERT_FALSE(marks);
    EXPECT_TRUE(functions::IsComparisonCancelled(marks.error())) << marks.error();
    EXPECT_EQ(marks.error().message, "the comparison with the original file was cancelled");
  }
  EXPECT_TRUE(doc_->ChangesKnown());
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{2}));
}

TEST_F(ChangesTest, MarksComputedBeforeAWriteAreNotPutInUse) {
  functions::Result<functions::ChangeMarks> marks = doc_->CompareWithOriginal();
  ASSERT_TRUE(marks);
  ASSERT_FALSE(doc_->WriteRecords(std::vector<functions::RecordWrite>{{5, Edited(5, 3)}}));
  doc_->InstallChanges(std::move(*marks));
  EXPECT_FALSE(doc_->ChangesKnown());
  doc_->InstallChanges({});
  EXPECT_FALSE(doc_->ChangesKnown());
  ASSERT_FALSE(doc_->FindChanges());
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{5}));
}

// What another program does to the chosen file after it was compared.
struct OriginalChange {
  const char* name;
  std::function<void(const std::string& path, Bytes bytes)> change;
  const char* message;  // what reading an original record then says
};

void Put(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Sets the file's last write a few seconds off, so that the change is seen whatever the clock's
// grain.
void Touch(const std::string& path, std::filesystem::file_time_type when) {
  std::filesystem::last_write_time(path, when + std::chrono::seconds(5));
}

TEST_F(ChangesTest, AnOriginalChangedOnDiskIsNeverReadAsTheOneCompared) {
  const std::size_t record3 = doc_->Entry(3).Start();
  const OriginalChange cases[] = {
      {"a byte of another player, same size",
       [&](const std::string& path, Bytes bytes) {
         const auto when = std::filesystem::last_write_time(path);
         bytes[doc_->Entry(10).Start() + 20] ^= 0x01;
         Put(path, bytes);
         Touch(path, when);
       },
       "was changed on disk since it was read; open the file again"},
      {"truncated",
       [&](const std::string& path, Bytes bytes) {
         bytes.resize(bytes.size() / 2);
         Put(path, bytes);
       },
       "was changed on disk since it was read; open the file again"},
      {"removed", [](const std::string& path, Bytes) { std::filesystem::remove(path); },
       "error reading original file: open "},
      // Even with its size and last write as they were, a record whose key moved is refused.
      {"a key changed, size and time kept",
       [&](const std::string& path, Bytes bytes) {
         const auto when = std::filesystem::last_write_time(path);
         bytes[record3 + 3] ^= 0xFF;
         Put(path, bytes);
         std::filesystem::last_write_time(path, when);
       },
       "is not at the same place in the original file"},
  };
  for (const OriginalChange& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh original and working copy for each case.
    doc_.reset();
    std::filesystem::remove(functions::WorkingCopyPath(chosen_));
    SetUp();
    ASSERT_FALSE(doc_->FindChanges());
    ASSERT_FALSE(doc_->WriteRecords(std::vector<functions::RecordWrite>{{3, Edited(3, 4)}}));
    ASSERT_EQ(Changed(), (std::vector<std::size_t>{3}));
    c.change(chosen_, db_.bytes);

    // The original values and the revert that needs them are refused.
    functions::Result<Bytes> original = doc_->OriginalRecord(3);
    ASSERT_FALSE(original);
    // Where the file system cannot set the time back exactly (Windows under wine), the key
    // change is caught as a changed file: refused either way.
    const bool keyCaughtAsChangedFile =
        std::string(c.name).starts_with("a key") &&
        original.error().message.find("was changed on disk since it was read") != std::string::npos;
    if (!keyCaughtAsChangedFile) {
      EXPECT_NE(original.error().message.find(c.message), std::string::npos) << original.error();
    }
    const std::size_t both[] = {3, 10};
    EXPECT_FALSE(doc_->OriginalRecords(both));
    EXPECT_EQ(Changed(), (std::vector<std::size_t>{3}));

    // A write that cannot be compared with the original as it was leaves the changes unknown
    // instead of marking them from another file. (The key change only concerns player 3.)
    ASSERT_FALSE(doc_->WriteRecords(std::vector<functions::RecordWrite>{{10, Edited(10, 4)}}));
    if (std::string(c.name).starts_with("a key") && !keyCaughtAsChangedFile) {
      EXPECT_EQ(Changed(), (std::vector<std::size_t>{3, 10}));
    } else {
      EXPECT_FALSE(doc_->ChangesKnown());
      EXPECT_EQ(doc_->ChangedCount(), 0u);
    }
  }
}

TEST_F(ChangesTest, BeforeAnyComparisonTheFirstOriginalReadFixesTheOriginal) {
  const functions::Result<Bytes> first = doc_->OriginalRecord(0);
  ASSERT_TRUE(first);
  Bytes changed = db_.bytes;
  const auto when = std::filesystem::last_write_time(chosen_);
  changed[doc_->Entry(1).Start() + 20] ^= 0x01;
  Put(chosen_, changed);
  Touch(chosen_, when);
  const functions::Result<Bytes> second = doc_->OriginalRecord(0);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().Is(functions::msg::OriginalChanged)) << second.error();
  // A new comparison takes the file as it is now.
  ASSERT_FALSE(doc_->FindChanges());
  EXPECT_EQ(Changed(), (std::vector<std::size_t>{1}));
  EXPECT_TRUE(doc_->OriginalRecord(0));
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
