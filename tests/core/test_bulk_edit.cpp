// The bulk planner patches the field's bytes in each record; it must write and refuse exactly
// what decoding every player, applying the value and encoding it again writes and refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "crafted_record.h"
#include "document/bulk_edit.h"
#include "document/document.h"
#include "document/edit_check.h"
#include "format/code_tables.h"
#include "gen/generator.h"
#include "temp_dir.h"

namespace {

using functions::BulkEdit;
using functions::BulkPlan;
using functions::PlayerDatabase;
using models::Bytes;
using testcore::Crafted;
using testcore::Encoded;

// The planner as it was before it worked on bytes: every player decoded, the value applied,
// the player encoded and checked by CheckEdit.
BulkPlan PlanByDecoding(const PlayerDatabase& players, std::span<const std::size_t> positions,
                        const BulkEdit& edit) {
  BulkPlan plan;
  const auto named = [&](std::size_t position, const functions::Error& what) {
    return functions::Errorf(
        functions::msg::OfListedPlayer,
        {static_cast<std::int64_t>(position), std::string_view(players.IdAt(position)),
         std::string_view(players.FullNameAt(position)), what});
  };
  if (edit.field == nullptr) {
    plan.refusal = functions::Errorf(functions::msg::NoFieldChosen);
    return plan;
  }
  if (edit.mode == BulkEdit::Mode::kAdd && edit.field->rule != functions::EditRule::Rating) {
    plan.refusal = functions::Errorf(functions::msg::OnlyRatingsAdd);
    return plan;
  }
  if (edit.mode == BulkEdit::Mode::kSet) {
    if (auto problem = functions::CheckValue(*edit.field, edit.value)) {
      plan.refusal = *problem;
      return plan;
    }
  }
  for (const std::size_t position : positions) {
    models::Player player = players.PlayerAt(position);
    std::string value = edit.value;
    if (edit.mode == BulkEdit::Mode::kAdd) {
      const std::int64_t now = player.*(edit.field->field->number);
      value = std::to_string(std::clamp<std::int64_t>(now + edit.delta, 0, 99));
    }
    if (auto problem = functions::CheckValueForPlayer(*edit.field, value, player)) {
      plan.refusal = named(position, *problem);
      return plan;
    }
    functions::ApplyValue(*edit.field, value, player);
    functions::Result<Bytes> bytes = functions::CheckEdit(player);
    if (!bytes) {
      plan.refusal = named(position, bytes.error());
      return plan;
    }
    const std::span<const std::uint8_t> now = players.Record(position);
    if (!std::equal(now.begin(), now.end(), bytes->begin(), bytes->end())) {
      plan.writes.push_back({position, std::move(*bytes)});
    }
  }
  return plan;
}

// The plan made on a file's own records as ForEachListedRecord walks them, as the tool's dry
// run makes it.
BulkPlan PlanByWalking(std::span<const std::uint8_t> file, const BulkEdit& edit) {
  BulkPlan plan;
  const functions::BulkPlanner planner(edit);
  if (planner.Refusal()) {
    plan.refusal = planner.Refusal();
    return plan;
  }
  Bytes bytes;
  functions::ForEachListedRecord(
      file, [&](std::size_t position, std::span<const std::uint8_t> record, auto&&) {
        const functions::Result<bool> changed = planner.PlanRecord(record, bytes);
        if (!changed) {
          plan.refusal = functions::BulkPlanner::NamedRefusal(position, record, changed.error());
          plan.writes.clear();
          return false;
        }
        if (*changed) plan.writes.push_back({position, bytes});
        return true;
      });
  return plan;
}

// A generated database with every awkward record the generator makes (short records whose
// parts overlap, padded names, unknown codes, markers inside records), followed by records
// laid out for the edge cases of a bulk edit.
class BulkPlannerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const testgen::Database generated = testgen::Generate(testgen::Options::Awkward(41, 1500));
    Bytes file = generated.bytes;
    std::vector<testgen::RecordSpec> specs;
    // A rating stored above 99: any raise or lowering keeps it at 99.
    specs.push_back(Crafted(1, "Sopra", "Ugo Sopra"));
    specs.back().skills[0] = 224;
    specs.back().setPieces[0] = 150;
    // Weight 2 and nation of birth code 0 after the height: a height of 188 (0xBC) makes the
    // bytes BC 02 00 of a record marker.
    specs.push_back(Crafted(2, "Marca", "Ivo Marca"));
    specs.back().weight = 2;
    specs.back().nationOfBirth = 0;
    // A stored date the calendar lacks, left alone by edits of other fields.
    specs.push_back(Crafted(3, "Aprile", "Ada Aprile"));
    specs.back().day = 31;
    specs.back().month = 4;
    // Short names: a longer one does not fit.
    specs.push_back(Crafted(4, "Bo", "Al Bo"));
    // A name stored padded with spaces, and one with a character outside ASCII.
    specs.push_back(Crafted(5, "Neri  ", "  Ugo Neri"));
    specs.push_back(Crafted(6, "Rossè", "Mario Rossè"));
    // Code bytes no table names.
    specs.push_back(Crafted(7, "Ignoto", "Leo Ignoto"));
    specs.back().nationality = 250;
    specs.back().roles = {40, 41, 42, 43, 44, 45};
    specs.back().foot = 9;
    // A speed stored as 188 (0xBC): a stamina of 2 before an aggression of 0 makes a marker
    // starting one byte before the edited one, and after a stamina of 2 an aggression of 0 or
    // 1 one starting two bytes before it.
    specs.push_back(Crafted(8, "Bici", "Eva Bici"));
    specs.back().skills[0] = 188;
    specs.back().skills[1] = 5;
    specs.back().skills[2] = 0;
    specs.push_back(Crafted(9, "Duce", "Rino Duce"));
    specs.back().skills[0] = 188;
    specs.back().skills[1] = 2;
    specs.back().skills[2] = 7;
    for (const testgen::RecordSpec& spec : specs) {
      const Bytes record = testgen::BuildRecord(spec);
      file.insert(file.end(), record.begin(), record.end());
    }
    dir_ = new TempDir;
    path_ = new std::string(dir_->File("players.fdi"));
    ASSERT_TRUE(testgen::WriteDatabase(*path_, file));
    auto read = PlayerDatabase::Read(*path_);
    ASSERT_TRUE(read) << read.error();
    players_ = read->release();
  }
  static void TearDownTestSuite() {
    delete players_;
    delete path_;
    delete dir_;
    players_ = nullptr;
  }

  static std::vector<std::size_t> All() {
    std::vector<std::size_t> all(players_->Count());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }

  static inline TempDir* dir_ = nullptr;
  static inline std::string* path_ = nullptr;
  static inline PlayerDatabase* players_ = nullptr;
};

struct EditCase {
  const char* field;
  BulkEdit::Mode mode;
  const char* value;
  std::int64_t delta;
};

constexpr auto kSet = BulkEdit::Mode::kSet;
constexpr auto kAdd = BulkEdit::Mode::kAdd;

const EditCase kEdits[] = {
    // Ratings raised and lowered within 0..99, also from a stored 224, and set.
    {"Speed", kAdd, "", 1},
    {"Speed", kAdd, "", 0},
    {"Speed", kAdd, "", -1},
    {"Speed", kAdd, "", 99},
    {"Speed", kAdd, "", -99},
    {"Penalties", kAdd, "", 5},
    {"RightFreeKick", kAdd, "", -7},
    {"Speed", kSet, "0", 0},
    {"Handling", kSet, "99", 0},
    // Ratings making a marker that starts before them.
    {"Stamina", kSet, "2", 0},
    {"Stamina", kAdd, "", -3},
    {"Aggression", kSet, "0", 0},
    {"Aggression", kSet, "1", 0},
    {"Aggression", kAdd, "", -7},
    // Numbers, one of them making a record marker.
    {"Number", kSet, "188", 0},
    {"Number", kSet, "0", 0},
    {"Height", kSet, "188", 0},
    {"Weight", kSet, "80", 0},
    // Dates: a day or a year some players' months lack, a month, a date left alone.
    {"DayOfBirth", kSet, "31", 0},
    {"DayOfBirth", kSet, "28", 0},
    {"MonthOfBirth", kSet, "2", 0},
    {"YearOfBirth", kSet, "1981", 0},
    {"YearOfBirth", kSet, "1980", 0},
    // Codes, unknown stored ones included.
    {"Nationality", kSet, "BRUNEI", 0},
    {"Nationality", kSet, "XXX", 0},
    {"NationOfBirth", kSet, "ALBANIA", 0},
    {"PlayerType", kSet, "Portiere", 0},
    {"Role1", kSet, "Regista", 0},
    {"Role6", kSet, "Nessuno", 0},
    {"PreferredFoot", kSet, "Ambidestro", 0},
    {"SkinColor", kSet, "Nero", 0},
    {"HairColor", kSet, "Calvo", 0},
    // Names: stored length, padding, characters outside ASCII, a name already stored.
    {"SurName", kSet, "Bo", 0},
    {"SurName", kSet, "Verdi", 0},
    {"SurName", kSet, "Rossè", 0},
    {"SurName", kSet, "Neri  ", 0},
    {"SurName", kSet, "Ab ", 0},
    {"FullName", kSet, "Mario Rossè", 0},
    {"FullName", kSet, "Un nome molto lungo davvero", 0},
    // Refused whatever the player.
    {"Speed", kSet, "100", 0},
    {"Number", kAdd, "", 1},
    {"SurName", kSet, "", 0},
    {"Nationality", kSet, "Sconosciuto", 0},
};

std::string Describe(const EditCase& c) {
  return std::string(c.field) + (c.mode == kSet
                                     ? "=" + std::string(c.value)
                                     : (c.delta >= 0 ? "+" : "") + std::to_string(c.delta));
}

void ExpectSamePlan(const BulkPlan& want, const BulkPlan& got) {
  ASSERT_EQ(want.refusal.has_value(), got.refusal.has_value())
      << (want.refusal ? want.refusal->message : got.refusal->message);
  if (want.refusal) {
    EXPECT_EQ(want.refusal->message, got.refusal->message);
    return;
  }
  ASSERT_EQ(want.writes.size(), got.writes.size());
  for (std::size_t i = 0; i < want.writes.size(); ++i) {
    ASSERT_EQ(want.writes[i].position, got.writes[i].position) << i;
    ASSERT_EQ(want.writes[i].bytes, got.writes[i].bytes) << "#" << want.writes[i].position;
  }
}

TEST_F(BulkPlannerTest, WritesAndRefusesExactlyWhatDecodingEveryPlayerDoes) {
  const std::vector<std::size_t> all = All();
  std::size_t refusedPlayers = 0;
  std::size_t changedPlayers = 0;
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(Describe(c));
    const BulkEdit edit{functions::FindEditableField(c.field), c.mode, c.value, c.delta};
    ASSERT_NE(edit.field, nullptr);
    // The whole list: the same first refusal, or the same writes.
    const BulkPlan want = PlanByDecoding(*players_, all, edit);
    const BulkPlan got = functions::PlanBulkEdit(*players_, all, edit);
    ExpectSamePlan(want, got);
    const functions::BulkCount count = functions::CountBulkEdit(*players_, all, edit);
    EXPECT_EQ(count.refusal.has_value(), want.refusal.has_value());
    if (want.refusal && count.refusal) {
      EXPECT_EQ(count.refusal->message, want.refusal->message);
    } else if (!want.refusal) {
      EXPECT_EQ(count.changes, want.writes.size());
    }
    // Every player on its own, so a refusal early in the list hides none of the others; also
    // planned and counted on the record alone.
    const functions::BulkPlanner onRecords(edit);
    Bytes bytes;
    for (const std::size_t position : all) {
      const std::size_t one[] = {position};
      const BulkPlan wantOne = PlanByDecoding(*players_, one, edit);
      ExpectSamePlan(wantOne, functions::PlanBulkEdit(*players_, one, edit));
      if (!onRecords.Refusal()) {
        const std::span<const std::uint8_t> record = players_->Record(position);
        const functions::Result<bool> changes = onRecords.RecordChanges(record, bytes);
        const functions::Result<bool> planned = onRecords.PlanRecord(record, bytes);
        ASSERT_EQ(static_cast<bool>(planned), !wantOne.refusal);
        ASSERT_EQ(static_cast<bool>(changes), !wantOne.refusal);
        if (wantOne.refusal) {
          EXPECT_EQ(functions::BulkPlanner::NamedRefusal(position, record, planned.error()).message,
                    wantOne.refusal->message);
          EXPECT_EQ(changes.error().message, planned.error().message);
        } else {
          EXPECT_EQ(*planned, !wantOne.writes.empty());
          EXPECT_EQ(*changes, *planned);
          if (*planned) {
            EXPECT_EQ(bytes, wantOne.writes[0].bytes);
          }
        }
      }
      if (HasFatalFailure() || HasFailure()) {
        ADD_FAILURE() << "player #" << position;
        return;
      }
      refusedPlayers += wantOne.refusal ? 1u : 0u;
      changedPlayers += wantOne.writes.size();
    }
  }
  // The cases reach both outcomes many times over.
  EXPECT_GT(refusedPlayers, 1000u);
  EXPECT_GT(changedPlayers, 10000u);
}

TEST_F(BulkPlannerTest, TheFileWalkedAsItStandsIsListedAndPlannedAsTheDocument) {
  functions::Result<functions::ReadOnlyFile> file = functions::ReadToPreview(*path_);
  ASSERT_TRUE(file) << file.error();
  const std::span<const std::uint8_t> bytes = file->Bytes();
  // The records and their entries in the document's list order, the alternate-marker ones
  // after the others.
  std::size_t count = 0;
  std::size_t alternates = 0;
  EXPECT_TRUE(functions::ForEachListedRecord(
      bytes, [&](std::size_t position, std::span<const std::uint8_t> record, auto&& entry) {
        EXPECT_EQ(position, count++);
        if (position >= players_->Count()) return false;
        const std::span<const std::uint8_t> listed = players_->Record(position);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), listed.begin(), listed.end()))
            << "#" << position;
        const functions::RecordIndexEntry got = entry();
        EXPECT_EQ(std::memcmp(&got, &players_->Entry(position), sizeof got), 0) << "#" << position;
        alternates += record[2];
        return true;
      }));
  EXPECT_EQ(count, players_->Count());
  EXPECT_GT(alternates, 10u);
  // A walk stops when told to.
  count = 0;
  EXPECT_FALSE(functions::ForEachListedRecord(bytes, [&](std::size_t position, auto&&, auto&&) {
    ++count;
    return position < 9;
  }));
  EXPECT_EQ(count, 10u);

  const std::vector<std::size_t> all = All();
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(Describe(c));
    const BulkEdit edit{functions::FindEditableField(c.field), c.mode, c.value, c.delta};
    ExpectSamePlan(PlanByDecoding(*players_, all, edit), PlanByWalking(bytes, edit));
  }
}

TEST_F(BulkPlannerTest, TheEdgeCasesAreRefusedOrWrittenAsASaveWould) {
  const std::vector<std::size_t> all = All();
  const auto find = [](std::uint8_t id) {
    const std::string hex = std::string("7E0") + std::to_string(id);
    return players_->Find(hex).value();
  };
  const auto plan = [&](const char* field, BulkEdit::Mode mode, const char* value,
                        std::int64_t delta, std::size_t position) {
    const std::size_t one[] = {position};
    return functions::PlanBulkEdit(*players_, one,
                                   {functions::FindEditableField(field), mode, value, delta});
  };
  const auto byte = [](const BulkPlan& p, std::size_t at) { return p.writes.at(0).bytes.at(at); };

  // 224 lowered by one is kept at 99; raised by 0 it is 99 too.
  const std::size_t above = find(1);
  const std::size_t length = players_->Record(above).size();
  EXPECT_EQ(byte(plan("Speed", kAdd, "", -1, above), length - 18), 99);
  EXPECT_EQ(byte(plan("Speed", kAdd, "", 0, above), length - 18), 99);
  EXPECT_EQ(byte(plan("Penalties", kAdd, "", -200, above), length - 7), 0);

  // The height that makes a marker inside the record.
  const BulkPlan marker = plan("Height", kSet, "188", 0, find(2));
  ASSERT_TRUE(marker.refusal);
  EXPECT_NE(marker.refusal->message.find("marker"), std::string::npos) << *marker.refusal;
  EXPECT_EQ(marker.refusal->message.rfind("#" + std::to_string(find(2)) + " 7E02 Ivo Marca: ", 0),
            0u)
      << *marker.refusal;

  // A rating that makes a marker of either kind starting one or two bytes before it; the same
  // value where it makes none is written.
  const auto refusedForMarker = [](const BulkPlan& p) {
    return p.refusal && p.refusal->message.find("marker") != std::string::npos;
  };
  EXPECT_TRUE(refusedForMarker(plan("Stamina", kSet, "2", 0, find(8))));
  EXPECT_TRUE(refusedForMarker(plan("Stamina", kAdd, "", -3, find(8))));
  EXPECT_TRUE(refusedForMarker(plan("Aggression", kSet, "0", 0, find(9))));
  EXPECT_TRUE(refusedForMarker(plan("Aggression", kSet, "1", 0, find(9))));
  EXPECT_EQ(plan("Aggression", kSet, "1", 0, find(8)).writes.size(), 1u);

  // 31 April stays when another field changes, or when the day is set to what it is; a new
  // date must exist.
  EXPECT_EQ(plan("Speed", kSet, "50", 0, find(3)).writes.size(), 1u);
  const BulkPlan same = plan("DayOfBirth", kSet, "31", 0, find(3));
  EXPECT_FALSE(same.refusal);
  EXPECT_TRUE(same.writes.empty());
  EXPECT_EQ(plan("DayOfBirth", kSet, "30", 0, find(3)).writes.size(), 1u);
  EXPECT_TRUE(plan("DayOfBirth", kSet, "30", 0, find(4)).refusal);
  const BulkPlan leap = plan("YearOfBirth", kSet, "1981", 0, find(4));
  ASSERT_TRUE(leap.refusal);
  EXPECT_NE(leap.refusal->message.find("29/2/1981"), std::string::npos) << *leap.refusal;

  // A name longer than the stored one names the maximum; a shorter one is padded.
  const BulkPlan longer = plan("SurName", kSet, "Verdi", 0, find(4));
  ASSERT_TRUE(longer.refusal);
  EXPECT_NE(longer.refusal->message.find("Al Bo"), std::string::npos) << *longer.refusal;
  const BulkPlan shorter = plan("SurName", kSet, "Ro", 0, find(6));
  ASSERT_EQ(shorter.writes.size(), 1u);
  const Bytes ro = Encoded("Ro");
  EXPECT_EQ(byte(shorter, 8), ro[0]);
  EXPECT_EQ(byte(shorter, 9), ro[1]);
  EXPECT_EQ(byte(shorter, 10), 0x41);
  // The name the record already holds, padding and all, writes nothing.
  EXPECT_TRUE(plan("SurName", kSet, "Neri", 0, find(5)).writes.empty());

  // An unknown code is overwritten by a named one.
  EXPECT_EQ(plan("Nationality", kSet, "BRUNEI", 0, find(7)).writes.size(), 1u);
}

TEST(BulkCodeTables, EveryCodeComesBackUnderItsName) {
  // The planner writes only the edited field's byte: the other codes of a record, encoded
  // again, must give the bytes they came from, and an unknown code must not be encoded at all.
  for (const models::CodeTable* table :
       {&models::Positions, &models::PlayerTypes, &models::Nations, &models::SkinType,
        &models::HairType, &models::FootPreference}) {
    for (int code = 0; code < 256; ++code) {
      const std::string* name = table->Lookup(static_cast<std::uint8_t>(code));
      if (name == nullptr) continue;
      EXPECT_EQ(table->Search(*name), code) << *name;
    }
    EXPECT_FALSE(table->Search(models::kUnknownCode));
  }
}

}  // namespace
